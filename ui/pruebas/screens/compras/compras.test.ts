// Purchases, supplier payments and petty cash in Chromium: against the real core (products
// made through it in the setup), and the same flows on the demonstration storage.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { avisoMargenBajo, margenSobreCosto } from '../../../src/reglas/compras';
import { fechaDia } from '../../../src/reglas/fechas';
import { fechaLocal, reglasRegionales } from '../../../src/reglas/regionales';
import { abrirPagina, capturar, lanzarNavegador, Nucleo, sinFallasGraves, type PaginaAbierta } from '../../apoyo/navegador';
import {
  abrirDesdeInicio,
  crearProductoEnNucleo,
  entrarComoAdministrador,
  enviados,
  esperarError,
  esperarExito,
  esperarTitulo,
  eventosEnviados,
  fechaEnDias,
  monto,
  titulo,
  volverAlInicio,
} from '../../apoyo/trastienda';

interface Articulo {
  nombre: string;
  codigo: string;
  precio: number;
}

// Net of VAT: a factura's sum is its net.
const ivaDe = (neto: number) => Math.floor((neto * 1900 + 5000) / 10000);

for (const modo of ['nucleo', 'demo'] as const) {
  const conNucleo = modo === 'nucleo';
  const prefijo = conNucleo ? '' : 'demo-';

  describe(conNucleo ? 'purchases and payments against the real core' : 'purchases and payments on the demonstration storage', () => {
    const nucleo = new Nucleo();
    let navegador: Browser;
    let abierta: PaginaAbierta;
    let pagina: Page;
    // Two products by the unit; against the core also one by weight.
    let a: Articulo;
    let b: Articulo;
    let queso: Articulo | null = null;
    const hoy = fechaLocal(new Date());
    let totalFactura = 0; // of the first purchase

    beforeAll(async () => {
      await nucleo.iniciar();
      if (conNucleo) {
        const p = await crearProductoEnNucleo(nucleo, { codigo: '2001', nombre: 'Leche entera 1 L', precioUnitario: 1190, stockInicial: 10 });
        const q = await crearProductoEnNucleo(nucleo, { codigo: '2003', nombre: 'Pan de molde', precioUnitario: 2290, stockInicial: 5 });
        const k = await crearProductoEnNucleo(nucleo, { codigo: '2002', nombre: 'Queso gauda', precioUnitario: 9990, stockInicial: 0, unidad: 'kg' });
        a = { nombre: p.nombre, codigo: p.codigo, precio: p.precioUnitario };
        b = { nombre: q.nombre, codigo: q.codigo, precio: q.precioUnitario };
        queso = { nombre: k.nombre, codigo: k.codigo, precio: k.precioUnitario };
      } else {
        a = { nombre: 'Leche entera 1 L', codigo: '1002', precio: 1150 };
        b = { nombre: 'Aceite vegetal 1 L', codigo: '1004', precio: 2990 };
      }
      navegador = await lanzarNavegador();
      abierta = await abrirPagina(navegador, { conPuente: conNucleo });
      pagina = abierta.pagina;
      pagina.setDefaultTimeout(5000);
      await pagina.goto(nucleo.direccion);
      await entrarComoAdministrador(pagina);
    });

    afterAll(async () => {
      await navegador?.close();
      nucleo.detener();
    });

    const campo = (nombre: string) => pagina.getByLabel(nombre, { exact: true });
    const fila = (nombre: string) => pagina.locator('.tabla--lineas tbody tr', { hasText: nombre });
    // Each cell's text, a field's value first, white space folded.
    const celdas = (nombre: string) =>
      fila(nombre)
        .locator('td')
        .evaluateAll((tds) =>
          tds.map((td) => `${td.querySelector('input')?.value ?? ''}${(td as HTMLElement).innerText}`.replace(/\s+/g, ' ').trim()),
        );
    const registrarCompra = () => pagina.keyboard.press('F12');

    async function agregarPorCodigo(codigo: string) {
      const buscador = campo('Agregar producto (código, lector o descripción)');
      await buscador.fill(codigo);
      await buscador.press('Enter');
      await expect.poll(() => buscador.inputValue()).toBe('');
    }

    async function agregarBuscando(texto: string, p: Articulo) {
      await campo('Agregar producto (código, lector o descripción)').fill(texto);
      const resultados = pagina.getByRole('list', { name: 'Resultados' });
      await resultados.getByRole('button', { name: `${p.nombre} ${p.codigo}` }).click();
      await expect.poll(() => resultados.count()).toBe(0);
    }

    async function escribirLinea(p: Articulo, cantidad: string, costo: string) {
      await campo(`Cantidad de ${p.nombre}`).fill(cantidad);
      await campo(`Costo de ${p.nombre}`).fill(costo);
    }

    it('types a purchase line by line with its totals and margins and records it on credit', async () => {
      await abrirDesdeInicio(pagina, '7', 'COMPRAS');
      expect(await pagina.getByText('Aún no hay compras registradas.').count()).toBe(1);
      expect(await campo('Fecha').inputValue()).toBe(fechaDia(hoy));
      // No later day than today: marked, and kept as typed once left.
      await campo('Fecha').fill(fechaDia(fechaEnDias(1)));
      expect(await campo('Fecha').getAttribute('aria-invalid')).toBe('true');
      await campo('Fecha').blur();
      expect(await campo('Fecha').inputValue()).toBe(fechaDia(fechaEnDias(1)));
      await campo('Fecha').fill(fechaDia(hoy));
      await sinFallasGraves(pagina, 'compras vacía');
      await capturar(pagina, `${prefijo}compras-vacia`);

      // The page's checks, in their order; nothing reaches the storage.
      await registrarCompra();
      await esperarError(pagina, 'Elige el proveedor.');

      const nuevo = campo('Nuevo proveedor');
      expect(await nuevo.getAttribute('placeholder')).toBe('Nombre');
      await nuevo.fill(' A ');
      await pagina.getByRole('button', { name: 'Agregar', exact: true }).click();
      await esperarError(pagina, 'Escribe el nombre del proveedor');
      expect(await nuevo.inputValue()).toBe(' A ');
      await nuevo.fill('Distribuidora Sur');
      await nuevo.press('Enter');
      await expect.poll(() => nuevo.inputValue()).toBe('');
      await expect.poll(() => pagina.locator('.aviso--error').count()).toBe(0);
      const proveedor = campo('Proveedor');
      expect(await proveedor.locator('option:checked').innerText()).toBe('Distribuidora Sur');
      expect(await proveedor.locator('option').allInnerTexts()).toEqual(['Elige…', 'Distribuidora Sur']);

      await registrarCompra();
      await esperarError(pagina, 'Agrega al menos un producto.');

      // By code and Enter, by description and a click; a product already there adds nothing.
      await agregarPorCodigo(a.codigo);
      await agregarBuscando(b.nombre.slice(0, 6).toLowerCase(), b);
      await agregarPorCodigo(a.codigo);
      if (queso) await agregarBuscando('gauda', queso);
      await expect.poll(() => pagina.locator('.tabla--lineas tbody tr').count()).toBe(queso ? 3 : 2);
      expect(await celdas(a.nombre)).toEqual([`${a.nombre} venta ${monto(a.precio)}`, '1', '', '$0', '—', '✕']);
      expect(await pagina.locator('.tabla--lineas th').allInnerTexts()).toContain('Costo neto c/u');

      await registrarCompra();
      await esperarError(pagina, 'Cada producto necesita cantidad y costo.');

      // Letters never reach a money or unit-quantity field; kilos keep their comma.
      await campo(`Costo de ${a.nombre}`).pressSequentially('9a0$0');
      expect(await campo(`Costo de ${a.nombre}`).inputValue()).toBe('900');
      await escribirLinea(a, '12', '900');
      await escribirLinea(b, '6', '2000');
      let suma = 12 * 900 + 6 * 2000;
      if (queso) {
        await campo(`Cantidad de ${queso.nombre}`).fill('');
        await campo(`Cantidad de ${queso.nombre}`).pressSequentially('1,5x');
        await campo(`Costo de ${queso.nombre}`).fill('2000');
        expect(await campo(`Cantidad de ${queso.nombre}`).inputValue()).toBe('1,5');
        expect(await celdas(queso.nombre)).toEqual([
          `${queso.nombre} venta ${monto(queso.precio)}`,
          '1,5 kg',
          '2000 /kg',
          '$3.000',
          `${margenSobreCosto(queso.precio, 2000, reglasRegionales, hoy)} %`,
          '✕',
        ]);
        suma += 3000;
      }
      const margenA = margenSobreCosto(a.precio, 900, reglasRegionales, hoy)!;
      const margenB = margenSobreCosto(b.precio, 2000, reglasRegionales, hoy)!;
      expect((await celdas(a.nombre)).slice(3, 5)).toEqual(['$10.800', `${margenA} %`]);
      expect((await celdas(b.nombre)).slice(3, 5)).toEqual(['$12.000', `${margenB} %`]);
      const bajos = [[a.nombre, margenA], [b.nombre, margenB]].filter(([, m]) => (m as number) < 10).map(([n]) => n as string);
      const aviso = avisoMargenBajo(bajos);
      expect(aviso).not.toBeNull(); // the products are chosen so that some line is low
      expect(await pagina.locator('.aviso--info').innerText()).toBe(aviso);
      expect(await pagina.locator('.margen--bajo').count()).toBe(bajos.length);

      const totales = () => pagina.locator('.totales').innerText();
      const iva = ivaDe(suma);
      expect(await totales()).toBe(`Neto\n${monto(suma)}\nIVA (crédito fiscal)\n${monto(iva)}\nTotal\n${monto(suma + iva)}`);
      // On a receipt the costs are as paid: the sum is the total, VAT inside.
      await campo('Tipo').selectOption('boleta');
      const neto = Math.floor((suma * 20000 + 11900) / 23800);
      await expect.poll(totales).toBe(`Neto\n${monto(neto)}\nIVA (incluido, sin crédito)\n${monto(suma - neto)}\nTotal\n${monto(suma)}`);
      expect(await pagina.locator('.tabla--lineas th').allInnerTexts()).toContain('Costo pagado c/u');
      await campo('Tipo').selectOption('factura');

      // Before 2003-10-01 there is no VAT rule: the screen says so and registers nothing.
      await campo('Fecha').fill('30-09-2003');
      await expect
        .poll(() => pagina.locator('.compras__pago .aviso--error').first().innerText())
        .toBe('No hay regla de IVA vigente para CL el 2003-09-30. Cambia la fecha del documento.');
      expect((await celdas(a.nombre))[4]).toBe('—');
      await campo('Vence el').fill(fechaDia(fechaEnDias(2)));
      await registrarCompra();
      await esperarError(pagina, 'No hay regla de IVA vigente para CL el 2003-09-30');
      await campo('Fecha').fill(fechaDia(hoy));
      await campo('Vence el').fill('');

      await registrarCompra();
      await esperarError(pagina, 'Indica cuándo vence el pago al proveedor.');
      expect(enviados(abierta, 'registrar_compra')).toHaveLength(0);
      // Not before the document's date.
      await campo('Vence el').fill(fechaDia(fechaEnDias(-1)));
      expect(await campo('Vence el').getAttribute('aria-invalid')).toBe('true');
      await campo('Vence el').fill(fechaDia(fechaEnDias(2)));
      await campo('N° de documento').fill(' F-1001 ');
      await sinFallasGraves(pagina, 'compras');
      await capturar(pagina, `${prefijo}compras`);

      totalFactura = suma + iva;
      await pagina.getByRole('button', { name: 'F12 Registrar compra' }).click();
      await esperarExito(pagina, `Compra registrada por ${monto(suma + iva)}.`);
      expect(await pagina.locator('.tabla--lineas').count()).toBe(0);
      expect(await campo('N° de documento').inputValue()).toBe('');
      expect(await proveedor.locator('option:checked').innerText()).toBe('Distribuidora Sur');
      expect(await campo('Vence el').inputValue()).toBe(fechaDia(fechaEnDias(2)));
      const ultimas = pagina.getByRole('region', { name: 'Últimas compras' });
      await expect.poll(() => ultimas.locator('li').allInnerTexts()).toEqual([
        `Distribuidora Sur\nFactura F-1001 · a crédito\n${monto(suma + iva)}`,
      ]);

      if (!conNucleo) return;
      const [compra] = enviados(abierta, 'registrar_compra').map((x) => x.compra as Record<string, unknown>);
      expect(compra).toMatchObject({
        terminal: 'CAJA01',
        tipoDocumento: 'factura',
        folioDocumento: 'F-1001',
        fechaDocumento: hoy,
        pago: 'credito',
        venceEn: fechaEnDias(2),
        totales: { neto: suma, iva, total: suma + iva },
      });
      expect(compra.lineas).toMatchObject([
        { cantidad: 12, costoUnitario: 900, lote: 'sin lote', ubicacion: 'bodega principal' },
        { cantidad: 6, costoUnitario: 2000 },
        { cantidad: 1500, costoUnitario: 2000 },
      ]);
      expect(nucleo.consultar('SELECT tipo_documento, folio_documento, neto, iva, total, pago, vence_en FROM compras')).toEqual([
        { tipo_documento: 'factura', folio_documento: 'F-1001', neto: suma, iva, total: suma + iva, pago: 'credito', vence_en: fechaEnDias(2) },
      ]);
      expect(
        nucleo.consultar(
          'SELECT p.codigo, l.cantidad, l.costo_total, p.costo_referencia FROM compra_lineas l JOIN productos p ON p.id = l.producto_id ORDER BY p.codigo',
        ),
      ).toEqual([
        { codigo: '2001', cantidad: 12, costo_total: 10800, costo_referencia: 900 },
        { codigo: '2002', cantidad: 1500, costo_total: 3000, costo_referencia: 2000 },
        { codigo: '2003', cantidad: 6, costo_total: 12000, costo_referencia: 2000 },
      ]);
      expect((await nucleo.pedir('buscar_por_codigo', { codigo: '2002' })).ok).toMatchObject([{ stock: 1500 }]);
    });

    it('pays a purchase from the till and leaves an older one overdue', async () => {
      // From the till: no due date is asked and none is sent.
      await campo('Tipo').selectOption('boleta');
      await pagina.getByRole('radio', { name: 'Pagada con dinero de la caja' }).check();
      expect(await campo('Vence el').isVisible()).toBe(false);
      await agregarPorCodigo(a.codigo);
      await escribirLinea(a, '2', '1000');
      await campo('N° de documento').fill('B-55');
      await registrarCompra();
      await esperarExito(pagina, 'Compra registrada por $2.000: salió de la caja y quedó en el arqueo.');

      // A dispatch note of 20 days ago, due 5 days ago.
      await campo('Tipo').selectOption('guia');
      await campo('Fecha').fill(fechaDia(fechaEnDias(-20)));
      await pagina.getByRole('radio', { name: 'A crédito (se paga después)' }).check();
      await campo('Vence el').fill(fechaDia(fechaEnDias(-5)));
      await agregarPorCodigo(b.codigo);
      await escribirLinea(b, '1', '1500');
      await campo('N° de documento').fill('G-7');
      await registrarCompra();
      await esperarExito(pagina, 'Compra registrada por $1.785.');
      const ultimas = pagina.getByRole('region', { name: 'Últimas compras' }).locator('li');
      await expect.poll(() => ultimas.count()).toBe(3);
      expect((await ultimas.allInnerTexts()).slice(0, 2)).toEqual([
        'Distribuidora Sur\nGuía de despacho G-7 · a crédito\n$1.785',
        'Distribuidora Sur\nBoleta B-55 · pagada con la caja\n$2.000',
      ]);

      if (conNucleo) {
        await expect
          .poll(() => eventosEnviados(abierta, 'compras.'))
          .toEqual([
            ['compras.abierta', {}],
            ['compras.registrada', { documento: 'factura', pago: 'credito' }],
            ['compras.aviso_margen', {}],
            ['compras.registrada', { documento: 'boleta', pago: 'caja' }],
            ['compras.aviso_margen', {}], // 1000 as paid against 1190: no margin at all
            ['compras.registrada', { documento: 'guia', pago: 'credito' }],
          ]);
        expect(nucleo.consultar("SELECT tipo, monto, motivo FROM movimientos_caja ORDER BY creado_en")).toEqual([
          { tipo: 'salida', monto: 2000, motivo: 'Compra a Distribuidora Sur (boleta B-55)' },
        ]);
        expect(nucleo.consultar("SELECT vence_en, fecha_documento FROM compras WHERE tipo_documento <> 'factura' ORDER BY creada_en")).toEqual([
          { vence_en: null, fecha_documento: hoy },
          { vence_en: fechaEnDias(-5), fecha_documento: fechaEnDias(-20) },
        ]);
      }

      // Esc goes back at once.
      await volverAlInicio(pagina);
    });

    it('pays a supplier twice, once from the till, and keeps petty cash', async () => {
      await abrirDesdeInicio(pagina, '9', 'PAGOS Y CAJA CHICA');
      const porPagar = pagina.getByRole('region', { name: 'Por pagar a proveedores' });
      const deudas = porPagar.locator('li.deuda');
      await expect.poll(() => deudas.count()).toBe(2);
      const deudaFactura = totalFactura;
      expect(await porPagar.locator('.pagos__resumen').innerText()).toBe(`${monto(deudaFactura + 1785)} en 2 compras 1 vencidas`);
      // The overdue note first: debts go by due date.
      expect(await deudas.allInnerTexts()).toEqual([
        'Distribuidora Sur\nguia G-7 · saldo $1.785 de $1.785\nvencida hace 5 días\nPagar',
        `Distribuidora Sur\nfactura F-1001 · saldo ${monto(deudaFactura)} de ${monto(deudaFactura)}\nvence en 2 días\nPagar`,
      ]);
      expect(await deudas.nth(0).locator('.insignia--error').count()).toBe(1);
      expect(await deudas.nth(1).locator('.insignia--alerta').count()).toBe(1);

      // The form opens with the whole balance and "transferencia"; Esc closes it, not the screen.
      await deudas.nth(1).getByRole('button', { name: /^Pagar/ }).click();
      const montoPago = campo('Monto a pagar');
      await expect.poll(() => pagina.evaluate(() => document.activeElement?.closest('label')?.innerText)).toBe('Monto a pagar');
      expect(await montoPago.inputValue()).toBe(String(deudaFactura));
      expect(await campo('Pagar con').inputValue()).toBe('transferencia');
      await pagina.keyboard.press('Escape');
      await expect.poll(() => montoPago.count()).toBe(0);
      expect(await titulo(pagina)).toBe('PAGOS Y CAJA CHICA');

      await deudas.nth(1).getByRole('button', { name: /^Pagar/ }).click();
      await montoPago.fill('');
      await pagina.getByRole('button', { name: 'Confirmar pago' }).click();
      await esperarError(pagina, 'El monto debe ser mayor que cero');
      await montoPago.fill(String(deudaFactura + 1));
      await montoPago.press('Enter');
      await esperarError(pagina, `El pago supera el saldo (${deudaFactura})`);
      expect(await montoPago.count()).toBe(1);
      await sinFallasGraves(pagina, 'pagos');
      await capturar(pagina, `${prefijo}pagos`);

      await montoPago.fill('10000');
      await pagina.getByRole('button', { name: 'Confirmar pago' }).click();
      await esperarExito(pagina, 'Pago a Distribuidora Sur por $10.000 registrado.');
      expect(await pagina.locator('.aviso--error').count()).toBe(0);
      await expect.poll(() => deudas.nth(1).innerText()).toContain(`saldo ${monto(deudaFactura - 10000)} de ${monto(deudaFactura)}`);

      await deudas.nth(1).getByRole('button', { name: /^Pagar/ }).click();
      expect(await montoPago.inputValue()).toBe(String(deudaFactura - 10000));
      await campo('Pagar con').selectOption('caja');
      await pagina.getByRole('button', { name: 'Confirmar pago' }).click();
      await esperarExito(pagina, `Pago a Distribuidora Sur por ${monto(deudaFactura - 10000)} registrado.`);
      await expect.poll(() => deudas.count()).toBe(1);
      expect(await porPagar.locator('.pagos__resumen').innerText()).toBe('$1.785 en 1 compras 1 vencidas');

      // Petty cash: an expense above the balance is refused; money in, an expense, a top-up.
      const cajaChica = pagina.getByRole('region', { name: 'Caja chica' });
      expect(await cajaChica.locator('.caja-chica__saldo').innerText()).toBe('Saldo $0');
      expect(await pagina.getByRole('radio', { name: 'Registrar un gasto' }).isChecked()).toBe(true);
      expect(await campo('Categoría').inputValue()).toBe('servicios');
      const operar = async (operacion: string, montoTexto: string, motivo: string, categoria?: string) => {
        await pagina.getByRole('radio', { name: operacion }).check();
        if (categoria) await campo('Categoría').selectOption(categoria);
        await campo('Monto').fill(montoTexto);
        await campo('Motivo').fill(motivo);
        await cajaChica.getByRole('button', { name: operacion }).click();
      };
      await operar('Registrar un gasto', '5000', 'Bolsas');
      await esperarError(pagina, 'La caja chica no tiene saldo suficiente');
      expect(await campo('Monto').inputValue()).toBe('5000');
      await operar('Ingresar dinero', '20000', 'Aporte del dueño');
      await esperarExito(pagina, 'Ingresar dinero: $20.000 registrado.');
      expect(await campo('Monto').inputValue()).toBe('');
      expect(await campo('Categoría').count()).toBe(0);
      await operar('Registrar un gasto', '8000', 'Cuenta de la luz', 'servicios');
      await esperarExito(pagina, 'Registrar un gasto: $8.000 registrado.');
      await operar('Reponer desde la caja', '5000', 'Fondo semanal');
      await esperarExito(pagina, 'Reponer desde la caja: $5.000 registrado.');
      await operar('Ingresar dinero', '', 'Nada');
      await esperarError(pagina, 'El monto debe ser mayor que cero');

      // The overdue note, partly from petty cash.
      await deudas.nth(0).getByRole('button', { name: /^Pagar/ }).click();
      await montoPago.fill('785');
      await campo('Pagar con').selectOption('caja_chica');
      await pagina.getByRole('button', { name: 'Confirmar pago' }).click();
      await esperarExito(pagina, 'Pago a Distribuidora Sur por $785 registrado.');
      await expect.poll(() => cajaChica.locator('.caja-chica__saldo').innerText()).toBe('Saldo $16.215');
      const motivoProveedor = conNucleo ? 'Pago a Distribuidora Sur (guia G-7)' : 'Pago a Distribuidora Sur';
      expect(await cajaChica.getByRole('list', { name: 'Últimos movimientos' }).locator('li').allInnerTexts()).toEqual([
        `${motivoProveedor}\nPago a proveedor\n−$785`,
        'Fondo semanal\nReposición\n+$5.000',
        'Cuenta de la luz\nLuz, agua, gas e internet\n−$8.000',
        'Aporte del dueño\nReposición\n+$20.000',
      ]);
      expect(await deudas.allInnerTexts()).toEqual(['Distribuidora Sur\nguia G-7 · saldo $1.000 de $1.785\nvencida hace 5 días\nPagar']);
      await sinFallasGraves(pagina, 'pagos con caja chica');
      await capturar(pagina, `${prefijo}pagos-caja-chica`);

      if (conNucleo) {
        expect(
          nucleo.consultar(
            'SELECT c.tipo_documento AS tipo, p.monto, p.origen FROM pagos_proveedor p JOIN compras c ON c.id = p.compra_id ORDER BY p.pagado_en, p.rowid',
          ),
        ).toEqual([
          { tipo: 'factura', monto: 10000, origen: 'transferencia' },
          { tipo: 'factura', monto: deudaFactura - 10000, origen: 'caja' },
          { tipo: 'guia', monto: 785, origen: 'caja_chica' },
        ]);
        expect(nucleo.consultar('SELECT tipo, monto, motivo FROM movimientos_caja ORDER BY creado_en, rowid')).toEqual([
          { tipo: 'salida', monto: 2000, motivo: 'Compra a Distribuidora Sur (boleta B-55)' },
          { tipo: 'salida', monto: deudaFactura - 10000, motivo: 'Pago a Distribuidora Sur (factura F-1001)' },
          { tipo: 'salida', monto: 5000, motivo: 'Reposición de caja chica: Fondo semanal' },
        ]);
        expect(nucleo.consultar('SELECT tipo, monto, categoria, motivo FROM caja_chica ORDER BY ocurrido_en, rowid')).toEqual([
          { tipo: 'ingreso', monto: 20000, categoria: 'reposicion', motivo: 'Aporte del dueño' },
          { tipo: 'egreso', monto: 8000, categoria: 'servicios', motivo: 'Cuenta de la luz' },
          { tipo: 'ingreso', monto: 5000, categoria: 'reposicion', motivo: 'Fondo semanal' },
          { tipo: 'egreso', monto: 785, categoria: 'proveedor', motivo: 'Pago a Distribuidora Sur (guia G-7)' },
        ]);
        await expect
          .poll(() => eventosEnviados(abierta, 'pagos.'))
          .toEqual([
            ['pagos.abierta', {}],
            ['pagos.proveedor_pagado', { origen: 'transferencia' }],
            ['pagos.proveedor_pagado', { origen: 'caja' }],
            ['pagos.caja_chica', { accion: 'ingreso_externo' }],
            ['pagos.caja_chica', { accion: 'gasto' }],
            ['pagos.caja_chica', { accion: 'reponer_desde_caja' }],
            ['pagos.proveedor_pagado', { origen: 'caja_chica' }],
          ]);
      }

      // The guide holds the screen's keys back: Esc skips it and stays.
      await pagina.keyboard.press('F1');
      const guia = pagina.getByRole('dialog', { name: 'Pagos y caja chica' });
      await guia.waitFor();
      await sinFallasGraves(pagina, 'guía de pagos');
      await pagina.keyboard.press('Escape');
      await expect.poll(() => guia.count()).toBe(0);
      expect(await titulo(pagina)).toBe('PAGOS Y CAJA CHICA');
      await volverAlInicio(pagina);
      await esperarTitulo(pagina, /Ana$/);
      expect(abierta.errores).toEqual([]);
    });
  });
}
