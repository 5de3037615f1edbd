// A date field whose text is not a day within its bounds stops the save with a message and
// sends nothing, in promotions and purchases alike (where the message names the field, which
// is marked wrong); a date typed year first or with a day or month of one digit is read as
// typed; the promotions list shows its dates day-month-year.
// Against the real core (ending with the rows of pos.db) and on the demonstration storage.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { fechaDia } from '../../../src/reglas/fechas';
import { abrirPagina, lanzarNavegador, Nucleo, type PaginaAbierta } from '../../apoyo/navegador';
import { abrirDesdeInicio, ingresar, pedidosDe } from '../../apoyo/productos';
import { esperarError, esperarExito, fechaEnDias, volverAlInicio } from '../../apoyo/trastienda';

const hoy = fechaEnDias(0);

for (const modo of ['nucleo', 'demo'] as const) {
  const conNucleo = modo === 'nucleo';
  // On the demonstration its own products.
  const producto = conNucleo ? { buscar: 'naranja', nombre: 'Jugo naranja 200 ml', codigo: '100' } : { buscar: 'leche', nombre: 'Leche entera 1 L', codigo: '1002' };

  describe(conNucleo ? 'dates refused or read, against the real core' : 'dates refused or read, on the demonstration storage', () => {
    const nucleo = new Nucleo();
    let navegador: Browser;
    let abierta: PaginaAbierta;
    let pagina: Page;

    beforeAll(async () => {
      await nucleo.iniciar();
      if (conNucleo) {
        const r = await nucleo.pedir('crear_producto', {
          terminal: 'CAJA01',
          producto: { id: '0190b7a0-0000-7000-8000-000000000001', codigo: producto.codigo, nombre: producto.nombre, precioUnitario: 700, stockInicial: 20, creadoEn: new Date().toISOString() },
        });
        expect(r.err).toBeUndefined();
      }
      navegador = await lanzarNavegador();
      abierta = await abrirPagina(navegador, { conPuente: conNucleo, ancho: 1024, alto: 768 });
      pagina = abierta.pagina;
      pagina.setDefaultTimeout(8000);
    });

    afterAll(async () => {
      await navegador?.close();
      nucleo.detener();
    });

    // Typed key by key, as a cashier does, over whatever the field held.
    async function teclear(campo: ReturnType<Page['getByLabel']>, texto: string) {
      await campo.fill('');
      await campo.pressSequentially(texto);
    }

    it('promotions: a day the calendar lacks stops the save, new or edited; ISO and 1/6/2030 are read; the list is day-month-year', async () => {
      await ingresar(abierta, nucleo, conNucleo);
      await abrirDesdeInicio(pagina, 'p', 'PROMOCIONES');
      const editor = pagina.getByRole('form', { name: 'Promoción' });
      const desde = editor.getByLabel('Desde (opcional)');
      const hasta = editor.getByLabel('Hasta (opcional)');
      const guardadas = () => pedidosDe(abierta, 'guardar_promocion').length;

      await pagina.getByRole('button', { name: 'Nueva promoción' }).click();
      await editor.getByLabel('Nombre', { exact: true }).fill('Jugo del mes');
      await editor.getByLabel('Precio de la promoción').fill('300');
      const grupo = editor.getByRole('group', { name: 'Grupo 1' });
      await grupo.getByLabel('Nombre del grupo 1').fill('Jugo');
      await grupo.getByLabel('Agregar producto al grupo 1').fill(producto.buscar);
      await grupo.getByRole('list', { name: 'Resultados del grupo 1' }).getByRole('button', { name: new RegExp(`^${producto.nombre}`) }).click();

      // Each refused as typed, by Enter and by the button; the field keeps the text.
      for (const [texto, guardar] of [
        ['31-06-2030', 'Enter'],
        ['2030-02-31', 'boton'],
        ['29-02-2031', 'Enter'],
      ] as const) {
        await teclear(hasta, texto);
        expect(await hasta.getAttribute('aria-invalid')).toBe('true');
        if (guardar === 'Enter') await hasta.press('Enter');
        else await editor.getByRole('button', { name: 'Guardar promoción' }).click();
        await esperarError(pagina, 'Fecha inválida');
        expect(await hasta.inputValue(), texto).toBe(texto);
        await hasta.blur();
        expect(await hasta.inputValue(), `${texto} once left`).toBe(texto);
      }
      expect(guardadas()).toBe(0);

      // Year first and one-digit day and month, key by key: read as typed, shown day-month-year once left.
      await teclear(desde, '1/6/2030');
      expect(await desde.inputValue()).toBe('1/6/2030');
      await teclear(hasta, '2030-12-31');
      expect(await hasta.inputValue()).toBe('2030-12-31');
      expect(await hasta.getAttribute('aria-invalid')).toBeNull();
      await hasta.blur();
      expect([await desde.inputValue(), await hasta.inputValue()]).toEqual(['01-06-2030', '31-12-2030']);
      await hasta.press('Enter');
      await esperarExito(pagina, 'Jugo del mes guardada.');
      const detalle = pagina.locator('.promocion__detalle').first();
      await expect.poll(() => detalle.innerText()).toMatch(/· desde 01-06-2030 hasta 31-12-2030$/);
      if (conNucleo) {
        expect(pedidosDe(abierta, 'guardar_promocion').map((p) => p.args.promocion)).toMatchObject([{ desde: '2030-06-01', hasta: '2030-12-31' }]);
      }

      // Editing the stored end to a day February lacks: refused, the stored promotion as it was.
      await pagina.getByRole('button', { name: 'Editar Jugo del mes' }).click();
      expect(await hasta.inputValue()).toBe('31-12-2030');
      await teclear(hasta, '30-02-2031');
      await hasta.press('Enter');
      await esperarError(pagina, 'Fecha inválida');
      expect(guardadas()).toBe(conNucleo ? 1 : 0);
      await pagina.keyboard.press('Escape');
      await expect.poll(() => detalle.innerText()).toMatch(/hasta 31-12-2030$/);
      if (conNucleo) {
        expect(nucleo.consultar('SELECT nombre, precio, desde, hasta FROM promociones')).toEqual([
          { nombre: 'Jugo del mes', precio: 300, desde: '2030-06-01', hasta: '2030-12-31' },
        ]);
      }
      await volverAlInicio(pagina);
    });

    it('purchases: a document date or a due date not a day within its bounds stops F12 with its message and records nothing', async () => {
      await abrirDesdeInicio(pagina, '7', 'COMPRAS');
      const campo = (nombre: string) => pagina.getByLabel(nombre, { exact: true });
      await campo('Nuevo proveedor').fill('Distribuidora Sur');
      await campo('Nuevo proveedor').press('Enter');
      await expect.poll(() => campo('Proveedor').locator('option:checked').innerText()).toBe('Distribuidora Sur');
      const buscador = campo('Agregar producto (código, lector o descripción)');
      await buscador.fill(producto.codigo);
      await buscador.press('Enter');
      await campo(`Costo de ${producto.nombre}`).fill('450');
      const fecha = campo('Fecha');
      const vence = campo('Vence el');

      // [document date, due date, refusal, the field it names]; "" leaves the field as the row
      // before left it.
      const casos: [string, string, string, 'fecha' | 'vence'][] = [
        // No due date in force yet: the one typed is what is refused, not its absence.
        ['', '31-06-2030', 'Fecha de vencimiento inválida', 'vence'],
        ['', fechaDia(fechaEnDias(-1)), 'El pago no puede vencer antes de la fecha del documento.', 'vence'],
        ['30-02-2026', fechaDia(fechaEnDias(30)), 'Fecha del documento inválida', 'fecha'],
        [fechaDia(fechaEnDias(1)), '', 'La fecha del documento no puede ser posterior a hoy.', 'fecha'],
        // A due date in force, then one the calendar lacks.
        [fechaDia(hoy), '31-06-2030', 'Fecha de vencimiento inválida', 'vence'],
        [fechaDia(fechaEnDias(-10)), fechaDia(fechaEnDias(-11)), 'El pago no puede vencer antes de la fecha del documento.', 'vence'],
      ];
      const error = pagina.locator('.aviso--error[role="alert"]');
      for (const [textoFecha, textoVence, rechazo, nombrado] of casos) {
        if (textoFecha) await teclear(fecha, textoFecha);
        if (textoVence) await teclear(vence, textoVence);
        await pagina.keyboard.press('F12');
        await esperarError(pagina, rechazo);
        if (textoFecha) expect(await fecha.inputValue()).toBe(textoFecha);
        if (textoVence) expect(await vence.inputValue()).toBe(textoVence);
        // The field it names is marked wrong, to a screen reader and to the eye (the error's
        // red border); the other date field is not.
        const [campoNombrado, otro] = nombrado === 'fecha' ? [fecha, vence] : [vence, fecha];
        const idError = await error.getAttribute('id');
        expect(idError, rechazo).toBeTruthy();
        expect(
          await campoNombrado.evaluate((e) => [e.getAttribute('aria-invalid'), e.getAttribute('aria-describedby'), getComputedStyle(e).borderColor]),
          rechazo,
        ).toEqual(['true', idError, 'rgb(180, 35, 24)']);
        expect(await otro.getAttribute('aria-describedby'), rechazo).toBeNull();
      }
      // Put right, the field is no longer marked, and its message goes with it.
      await teclear(vence, fechaDia(fechaEnDias(30)));
      expect(await vence.evaluate((e) => [e.getAttribute('aria-invalid'), e.getAttribute('aria-describedby')])).toEqual([null, null]);
      await expect.poll(() => error.count()).toBe(0);
      expect(pedidosDe(abierta, 'registrar_compra')).toEqual([]);
      if (conNucleo) expect(nucleo.consultar('SELECT COUNT(*) AS n FROM compras')).toEqual([{ n: 0 }]);
      expect(await pagina.getByText('Aún no hay compras registradas.').count()).toBe(1);

      // Year first for the document, one-digit day and month for the due date: recorded as typed.
      const ayer = fechaEnDias(-1);
      await teclear(fecha, ayer);
      await teclear(vence, '1/6/2030');
      await pagina.keyboard.press('F12');
      await expect.poll(() => pagina.locator('.aviso--exito').first().innerText()).toMatch(/^Compra registrada por /);
      // The list is read again after the notice.
      await expect.poll(() => pagina.getByText('Aún no hay compras registradas.').count()).toBe(0);
      if (!conNucleo) return;
      expect(pedidosDe(abierta, 'registrar_compra').map((p) => p.args.compra)).toMatchObject([{ fechaDocumento: ayer, venceEn: '2030-06-01' }]);
      expect(nucleo.consultar('SELECT fecha_documento, vence_en FROM compras')).toEqual([{ fecha_documento: ayer, vence_en: '2030-06-01' }]);
    });
  });
}
