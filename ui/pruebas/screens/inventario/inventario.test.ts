// Shrinkage, the critical products, a stock count and the suggested orders in Chromium:
// against the real core (products and sales made through it in the setup), and the same
// flows on the demonstration storage, whose till has sold nothing.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import type { CierreInventario } from '../../../src/registros';
import { fechaDia } from '../../../src/reglas/fechas';
import { textoCierreInventario } from '../../../src/reglas/stock';
import { abrirPagina, capturar, lanzarNavegador, Nucleo, sinFallasGraves, type PaginaAbierta } from '../../apoyo/navegador';
import { leerAviso } from '../../apoyo/pagina';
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
  saludo,
  titulo,
  venderEnNucleo,
  volverAlInicio,
} from '../../apoyo/trastienda';

interface Articulo {
  nombre: string;
  codigo: string;
  unidad: string;
}

for (const modo of ['nucleo', 'demo'] as const) {
  const conNucleo = modo === 'nucleo';
  const prefijo = conNucleo ? '' : 'demo-';

  describe(conNucleo ? 'stock screens against the real core' : 'stock screens on the demonstration storage', () => {
    const nucleo = new Nucleo();
    let navegador: Browser;
    let abierta: PaginaAbierta;
    let pagina: Page;
    // Against the core: a cola and milk that sell most, cheese by weight, chewing gum with
    // no supplier. On the demonstration (which sells nothing here) its own products, and rice.
    const cola: Articulo = conNucleo
      ? { nombre: 'Bebida cola 1,5 L', codigo: '3001', unidad: 'u' }
      : { nombre: 'Bebida cola 1,5 L', codigo: '1001', unidad: 'u' };
    const leche: Articulo = conNucleo
      ? { nombre: 'Leche entera 1 L', codigo: '3002', unidad: 'u' }
      : { nombre: 'Leche entera 1 L', codigo: '1002', unidad: 'u' };
    const tercero: Articulo = conNucleo
      ? { nombre: 'Queso gauda', codigo: '3003', unidad: 'kg' }
      : { nombre: 'Arroz grado 1 1 kg', codigo: '1003', unidad: 'u' };

    beforeAll(async () => {
      await nucleo.iniciar();
      if (conNucleo) {
        const p1 = await crearProductoEnNucleo(nucleo, { codigo: '3001', nombre: cola.nombre, precioUnitario: 1890, stockInicial: 24 });
        const p2 = await crearProductoEnNucleo(nucleo, { codigo: '3002', nombre: leche.nombre, precioUnitario: 1150, stockInicial: 36 });
        await crearProductoEnNucleo(nucleo, { codigo: '3003', nombre: tercero.nombre, precioUnitario: 9990, stockInicial: 2000, unidad: 'kg' });
        const p4 = await crearProductoEnNucleo(nucleo, { codigo: '3004', nombre: 'Chicle', precioUnitario: 135, stockInicial: 30 });
        // $37.800 + $11.500 reach 80 % of $53.080: the cola and the milk are the best sellers.
        await venderEnNucleo(nucleo, [[p1, 20], [p2, 10], [p4, 28]]);
      }
      navegador = await lanzarNavegador();
      abierta = await abrirPagina(navegador, { conPuente: conNucleo });
      pagina = abierta.pagina;
      pagina.setDefaultTimeout(5000);
      await abierta.contexto.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: nucleo.direccion });
      await pagina.goto(nucleo.direccion);
      await entrarComoAdministrador(pagina);
    });

    afterAll(async () => {
      await navegador?.close();
      nucleo.detener();
    });

    const campo = (nombre: string) => pagina.getByLabel(nombre, { exact: true });
    const buscador = (etiqueta: string) => campo(etiqueta);

    // On the purchase and shrinkage screens the field empties; on the count it gives way to the question.
    async function porCodigo(etiqueta: string, codigo: string, seVacia = true) {
      await buscador(etiqueta).fill(codigo);
      await buscador(etiqueta).press('Enter');
      if (seVacia) await expect.poll(() => buscador(etiqueta).inputValue()).toBe('');
    }

    async function buscando(etiqueta: string, texto: string, p: Articulo) {
      await buscador(etiqueta).fill(texto);
      await pagina.getByRole('list', { name: 'Resultados' }).getByRole('button', { name: `${p.nombre} ${p.codigo}` }).click();
    }

    it('buys the cola and the milk from a supplier (their last cost and supplier)', async () => {
      await abrirDesdeInicio(pagina, '7', 'COMPRAS');
      await campo('Nuevo proveedor').fill('Distribuidora Sur');
      await campo('Nuevo proveedor').press('Enter');
      await expect.poll(() => campo('Nuevo proveedor').inputValue()).toBe('');
      const etiqueta = 'Agregar producto (código, lector o descripción)';
      await porCodigo(etiqueta, cola.codigo);
      await porCodigo(etiqueta, leche.codigo);
      await campo(`Cantidad de ${cola.nombre}`).fill('10');
      await campo(`Costo de ${cola.nombre}`).fill('1000');
      await campo(`Cantidad de ${leche.nombre}`).fill('12');
      await campo(`Costo de ${leche.nombre}`).fill('700');
      await campo('Vence el').fill(fechaDia(fechaEnDias(30)));
      await pagina.keyboard.press('F12');
      await esperarExito(pagina, 'Compra registrada por $21.896.');
      await volverAlInicio(pagina);
    });

    it('records shrinkage at cost, refusing what the page refuses', async () => {
      await abrirDesdeInicio(pagina, '0', 'MERMAS');
      expect(await pagina.getByText('Aún no hay mermas registradas.').count()).toBe(1);
      const etiqueta = 'Agregar producto (código, lector o descripción)';
      await expect.poll(() => pagina.evaluate(() => document.activeElement?.closest('label')?.innerText)).toBe(etiqueta);
      expect(await pagina.getByRole('radio', { name: 'Vencido' }).isChecked()).toBe(true);
      await sinFallasGraves(pagina, 'mermas vacía');
      await capturar(pagina, `${prefijo}mermas-vacia`);

      await pagina.keyboard.press('F12');
      await esperarError(pagina, 'Agrega los productos que se perdieron.');
      await porCodigo(etiqueta, leche.codigo);
      await buscando(etiqueta, tercero.nombre.split(' ')[0].toLowerCase(), tercero);
      await porCodigo(etiqueta, leche.codigo); // already listed: nothing added
      const filas = pagina.locator('.tabla--lineas tbody tr');
      await expect.poll(() => filas.count()).toBe(2);
      const cantidadTercero = campo(tercero.unidad === 'kg' ? `Kilos de ${tercero.nombre}` : `Cantidad de ${tercero.nombre}`);
      expect(await campo(`Cantidad de ${leche.nombre}`).inputValue()).toBe('1');
      expect(await filas.nth(0).innerText()).toContain(conNucleo ? '38' : '48');

      await cantidadTercero.fill('');
      await pagina.keyboard.press('F12');
      await esperarError(pagina, 'Cada producto necesita una cantidad.');
      await cantidadTercero.fill(tercero.unidad === 'kg' ? '0,25' : '1');
      await campo(`Cantidad de ${leche.nombre}`).fill('2');
      await pagina.getByRole('radio', { name: 'Dañado o roto' }).check();
      await campo('Nota (opcional)').fill('  Se cayó la caja ');
      await sinFallasGraves(pagina, 'mermas');
      await capturar(pagina, `${prefijo}mermas`);
      await pagina.getByRole('button', { name: 'F12 Registrar merma' }).click();
      // 2 × $700; the other was never bought, so it has no cost.
      await esperarExito(pagina, 'Merma registrada. Pérdida al costo: $1.400.');
      expect(await filas.count()).toBe(0);
      expect(await campo('Nota (opcional)').inputValue()).toBe('');
      expect(await pagina.getByRole('radio', { name: 'Dañado o roto' }).isChecked()).toBe(true);
      const unidades = tercero.unidad === 'kg' ? 252 : 3;
      await expect
        .poll(() => pagina.getByRole('region', { name: 'Últimas mermas' }).locator('li').allInnerTexts())
        .toEqual([`Dañado o roto\n2 productos · ${unidades} unidades\n$1.400`]);

      if (conNucleo) {
        const [merma] = enviados(abierta, 'registrar_merma').map((x) => x.merma as Record<string, unknown>);
        expect(merma).toMatchObject({ terminal: 'CAJA01', motivo: 'danado', nota: 'Se cayó la caja' });
        expect(merma.lineas).toMatchObject([
          { cantidad: 2, lote: 'sin lote', ubicacion: 'bodega principal' },
          { cantidad: 250, lote: 'sin lote', ubicacion: 'bodega principal' },
        ]);
        expect(nucleo.consultar('SELECT motivo, nota FROM mermas')).toEqual([{ motivo: 'danado', nota: 'Se cayó la caja' }]);
        expect(
          nucleo.consultar('SELECT p.codigo, l.cantidad, l.costo FROM merma_lineas l JOIN productos p ON p.id = l.producto_id ORDER BY p.codigo'),
        ).toEqual([
          { codigo: '3002', cantidad: 2, costo: 1400 },
          { codigo: '3003', cantidad: 250, costo: null },
        ]);
        await expect.poll(() => eventosEnviados(abierta, 'mermas.')).toEqual([
          ['mermas.abierta', {}],
          ['mermas.registrada', { motivo: 'danado' }],
        ]);
      }
      await volverAlInicio(pagina);
    });

    it('lists the critical products and counts them, then closes the count with its differences', async () => {
      await abrirDesdeInicio(pagina, 'i', 'INVENTARIO');
      expect(await pagina.locator('.pantalla__descripcion').innerText()).toBe('Cuenta lo que hay en el local');
      const criticos = pagina.getByRole('list', { name: 'Críticos' }).locator('li');
      // Against the core the best sellers come first; the demonstration has only what was lost.
      const esperados = conNucleo
        ? [
            `${cola.nombre}\nDe los que más vendes (80/20)`,
            `${leche.nombre}\nDe los que más vendes (80/20)`,
            `${tercero.nombre}\nSe ha perdido`,
          ]
        : [`${leche.nombre}\nSe ha perdido`, `${tercero.nombre}\nSe ha perdido`];
      await expect.poll(() => criticos.allInnerTexts()).toEqual(esperados);
      const contarCriticos = pagina.getByRole('button', { name: `Contar productos críticos (${esperados.length})` });
      await sinFallasGraves(pagina, 'inventario');
      await capturar(pagina, `${prefijo}inventario`);

      await contarCriticos.click();
      await expect.poll(() => pagina.locator('.pantalla__descripcion').innerText()).toBe('Toma de productos críticos en curso');
      const etiqueta = 'Escanea o busca el producto';
      await expect.poll(() => pagina.evaluate(() => document.activeElement?.closest('label')?.innerText)).toBe(etiqueta);
      const pendientes = pagina.locator('.inventario__pendiente');
      const faltan = pagina.locator('.inventario__pendientes h3');
      expect(await faltan.innerText()).toBe(`Faltan por contar (${esperados.length})`);
      expect(await pagina.getByText('Aún no cuentas ningún producto.').count()).toBe(1);

      const pregunta = (p: Articulo) => (p.unidad === 'kg' ? `¿Cuántos kilos de ${p.nombre} hay?` : `¿Cuántos ${p.nombre} hay?`);
      async function contar(p: Articulo, texto: string) {
        const cantidad = campo(pregunta(p));
        await expect.poll(() => pagina.evaluate(() => document.activeElement?.closest('label')?.innerText)).toBe(pregunta(p));
        await cantidad.fill(texto);
        await cantidad.press('Enter');
      }
      const contados = pagina.locator('.inventario__contado');

      // The cola: from the pending list against the core, with the finder on the demonstration.
      if (conNucleo) await pendientes.filter({ hasText: cola.nombre }).click();
      else await buscando(etiqueta, 'cola 1,5', cola);
      // An empty field saves nothing.
      await campo(pregunta(cola)).press('Enter');
      expect(enviados(abierta, 'contar_inventario')).toHaveLength(0);
      await contar(cola, '2');
      await expect.poll(() => contados.allInnerTexts()).toEqual([cola.nombre]);
      await expect.poll(() => pagina.evaluate(() => document.activeElement?.closest('label')?.innerText)).toBe(etiqueta);
      if (conNucleo) await expect.poll(() => faltan.innerText()).toBe('Faltan por contar (2)');

      // Esc drops the chosen product and stays.
      await pendientes.filter({ hasText: leche.nombre }).click();
      await campo(pregunta(leche)).waitFor();
      await pagina.keyboard.press('Escape');
      await expect.poll(() => campo(pregunta(leche)).count()).toBe(0);
      expect(await titulo(pagina)).toBe('INVENTARIO');

      // The milk by its code, exactly what the system holds: no difference.
      await porCodigo(etiqueta, leche.codigo, false);
      await contar(leche, conNucleo ? '36' : '46');
      await expect.poll(() => contados.count()).toBe(2);

      await pendientes.filter({ hasText: tercero.nombre }).click();
      if (tercero.unidad === 'kg') {
        await contar(tercero, '1,2555');
        await esperarError(pagina, 'Escribe lo contado en kilos, por ejemplo 1,25');
        await contar(tercero, '1,8');
      } else {
        await contar(tercero, '0,0'); // zeros are a count of 0; only digits stay in a unit field
      }
      await expect.poll(() => contados.count()).toBe(3);
      await expect.poll(() => pagina.locator('.aviso--error').count()).toBe(0);
      expect(await faltan.innerText()).toBe('Faltan por contar (0)');

      // Counted again from the table: the new count replaces the old one and goes first.
      await contados.filter({ hasText: cola.nombre }).click();
      await contar(cola, '3');
      const filas = () => pagina.locator('[data-tutorial="inventario-diferencias"] tbody tr').allInnerTexts();
      const conteoTercero = conNucleo ? `${tercero.nombre}\t1,8 kg\t1,75 kg\t+0,05 kg` : `${tercero.nombre}\t0\t17\t-17`;
      await expect
        .poll(filas)
        .toEqual([`${cola.nombre}\t3\t${conNucleo ? 14 : 34}\t${conNucleo ? -11 : -31}`, conteoTercero, `${leche.nombre}\t${conNucleo ? 36 : 46}\t${conNucleo ? 36 : 46}\t0`]);
      expect(await pagina.getByRole('heading', { name: 'Contados (3)' }).count()).toBe(1);
      await sinFallasGraves(pagina, 'inventario en curso');
      await capturar(pagina, `${prefijo}inventario-conteo`);

      // The close takes two presses; Esc leaves the confirmation and stays.
      const cerrar = pagina.getByRole('button', { name: 'Cerrar inventario' });
      await cerrar.click();
      const confirmar = pagina.getByRole('button', { name: 'Sí, cerrar y ajustar' });
      await confirmar.waitFor();
      expect(await pagina.locator('.aviso--info').innerText()).toBe(
        'Al cerrar, el stock de los productos contados se ajusta a lo que contaste. Presiona otra vez para confirmar.',
      );
      await capturar(pagina, `${prefijo}inventario-confirmar`);
      await pagina.keyboard.press('Escape');
      await cerrar.waitFor();
      expect(await titulo(pagina)).toBe('INVENTARIO');
      expect(enviados(abierta, 'cerrar_inventario')).toHaveLength(0);
      await cerrar.click();
      await confirmar.waitFor();
      await leerAviso(pagina);
      await confirmar.click();

      const resultado = pagina.getByRole('region', { name: 'Resultado del inventario' });
      await resultado.waitFor();
      await expect.poll(() => pagina.locator('.pantalla__descripcion').innerText()).toBe('Cuenta lo que hay en el local');
      let cierre: CierreInventario;
      if (conNucleo) {
        await expect.poll(() => abierta.pedidos.find((p) => p.cmd === 'cerrar_inventario')?.respuesta).toBeDefined();
        cierre = abierta.pedidos.find((p) => p.cmd === 'cerrar_inventario')!.respuesta!.ok as CierreInventario;
        expect(cierre).toMatchObject({ contados: 3, conDiferencia: 2, unidadesFaltantes: 11, unidadesSobrantes: 50 });
      } else {
        // The demonstration values each difference at the last cost: 31 colas at $1.000.
        cierre = { contados: 3, conDiferencia: 2, unidadesFaltantes: 48, unidadesSobrantes: 0, valorFaltante: 31000, valorSobrante: 0 };
      }
      expect(await resultado.innerText()).toBe(
        `Inventario cerrado\n\n${textoCierreInventario(cierre, monto)}\n\nEl stock ya quedó ajustado y los faltantes se descuentan de tus ganancias.`,
      );
      await sinFallasGraves(pagina, 'inventario cerrado');
      await capturar(pagina, `${prefijo}inventario-cerrado`);

      if (conNucleo) {
        expect(
          nucleo.consultar(
            'SELECT p.codigo, c.stock_al_contar, c.contado FROM inventario_conteos c JOIN productos p ON p.id = c.producto_id ORDER BY p.codigo',
          ),
        ).toEqual([
          { codigo: '3001', stock_al_contar: 14, contado: 3 },
          { codigo: '3002', stock_al_contar: 36, contado: 36 },
          { codigo: '3003', stock_al_contar: 1750, contado: 1800 },
        ]);
        expect(
          nucleo.consultar(
            "SELECT p.codigo, m.cantidad FROM movimientos_stock m JOIN productos p ON p.id = m.producto_id WHERE m.tipo = 'ajuste_inventario' ORDER BY p.codigo",
          ),
        ).toEqual([
          { codigo: '3001', cantidad: -11 },
          { codigo: '3003', cantidad: 50 },
        ]);
        expect(nucleo.consultar('SELECT alcance, cerrado_en IS NOT NULL AS cerrado FROM inventarios')).toEqual([
          { alcance: 'criticos', cerrado: 1 },
        ]);
        expect((await nucleo.pedir('buscar_por_codigo', { codigo: '3001' })).ok).toMatchObject([{ stock: 3 }]);
        await expect.poll(() => eventosEnviados(abierta, 'inventario.')).toEqual([
          ['inventario.abierto', {}],
          ['inventario.iniciado', { alcance: 'criticos' }],
          ['inventario.cerrado', { con_diferencia: 2 }],
        ]);
      }
    });

    it('a general count has no pending list and lives in the core while the screen is left', async () => {
      await pagina.getByRole('button', { name: 'Empezar inventario general' }).click();
      await expect.poll(() => pagina.locator('.pantalla__descripcion').innerText()).toBe('Toma general en curso');
      expect(await pagina.getByRole('region', { name: 'Resultado del inventario' }).count()).toBe(0);
      expect(await pagina.locator('.inventario__pendientes').count()).toBe(0);
      await porCodigo('Escanea o busca el producto', leche.codigo, false);
      await campo(`¿Cuántos ${leche.nombre} hay?`).fill('0');
      await campo(`¿Cuántos ${leche.nombre} hay?`).press('Enter');
      await expect.poll(() => pagina.locator('.inventario__contado').count()).toBe(1);

      await volverAlInicio(pagina);
      await abrirDesdeInicio(pagina, 'i', 'INVENTARIO');
      await expect.poll(() => pagina.locator('.pantalla__descripcion').innerText()).toBe('Toma general en curso');
      await expect.poll(() => pagina.locator('.inventario__contado').allInnerTexts()).toEqual([leche.nombre]);
      // A second count cannot start while this one is open: the core says so (another till).
      if (conNucleo) {
        const r = await nucleo.pedir('iniciar_inventario', { terminal: 'CAJA02', alcance: 'general' });
        expect(r.err).toBe('Ya hay una toma de inventario abierta: termínala primero');
      }
      await pagina.getByRole('button', { name: 'Cerrar inventario' }).click();
      await pagina.getByRole('button', { name: 'Sí, cerrar y ajustar' }).waitFor();
      await leerAviso(pagina);
      await pagina.getByRole('button', { name: 'Sí, cerrar y ajustar' }).click();
      await expect
        .poll(() => pagina.getByRole('region', { name: 'Resultado del inventario' }).locator('p').first().innerText())
        .toMatch(/^1 productos contados, 1 con diferencia\. Faltan (36|46) unidades/);
      await volverAlInicio(pagina);
    });

    it('suggests what to order per supplier, changes a supplier’s days and copies the order', async () => {
      await abrirDesdeInicio(pagina, 's', 'PEDIDOS SUGERIDOS');
      expect(await pagina.getByRole('button', { name: 'F1 ¿Cómo se calcula?' }).count()).toBe(1);
      if (!conNucleo) {
        // Nothing sold on the demonstration: nothing to order.
        await expect
          .poll(() => pagina.locator('.aviso--info').innerText())
          .toBe('No hay nada que pedir por ahora: con tus ventas recientes, el stock alcanza.');
        await sinFallasGraves(pagina, 'sugeridos vacía');
        await capturar(pagina, 'demo-sugeridos');
        await volverAlInicio(pagina);
        return;
      }
      const sur = pagina.getByRole('region', { name: 'Pedido para Distribuidora Sur' });
      const sinProveedor = pagina.getByRole('region', { name: 'Pedido para Sin proveedor conocido' });
      await sur.waitFor();
      expect(await pagina.locator('.sugeridos__grupo h2').allInnerTexts()).toEqual(['Distribuidora Sur', 'Sin proveedor conocido']);
      // 20 colas in 28 days with 3 left, 10 milks with none left (the general count), 28
      // chewing gums with 2 left and no purchase.
      const lineas = (grupo: typeof sur) =>
        grupo
          .locator('tbody tr')
          .evaluateAll((trs) =>
            trs.map((tr) =>
              [...tr.querySelectorAll('td')].map((td) => `${td.querySelector('input')?.value ?? ''}${td.innerText}`.replace(/\s+/g, ' ').trim()),
            ),
          );
      expect(await lineas(sur)).toEqual([
        [`${cola.nombre} Vendes 0,7 al día. Con 2 días de entrega y 7 de cobertura necesitas 7 más 1 de seguridad; tienes 3: pide 5.`, '3', '5'],
        [`${leche.nombre} Vendes 0,4 al día. Con 2 días de entrega y 7 de cobertura necesitas 4 más 1 de seguridad; tienes 0: pide 5.`, '0', '5'],
      ]);
      expect(await lineas(sinProveedor)).toEqual([
        ['Chicle Vendes 1,0 al día. Con 2 días de entrega y 7 de cobertura necesitas 9 más 1 de seguridad; tienes 2: pide 8.', '2', '8'],
      ]);
      expect(await sinProveedor.innerText()).toContain(
        'Estos productos no tienen compras registradas: se calculan con 2 días de entrega y 7 de cobertura.',
      );
      expect(await sur.locator('.sugeridos__costo').innerText()).toBe('Costo estimado: $8.500 (al último costo)');
      expect(await sinProveedor.locator('.sugeridos__costo').count()).toBe(0);
      await sinFallasGraves(pagina, 'sugeridos');
      await capturar(pagina, 'sugeridos');

      await campo(`Pedir de ${cola.nombre}`).fill('6x');
      expect(await campo(`Pedir de ${cola.nombre}`).inputValue()).toBe('6');
      expect(await sur.locator('.sugeridos__costo').innerText()).toBe('Costo estimado: $9.500 (al último costo)');
      const portapapeles = () => pagina.evaluate(() => navigator.clipboard.readText());
      await sur.getByRole('button', { name: 'Copiar pedido para enviar' }).click();
      await esperarExito(pagina, 'Pedido para Distribuidora Sur copiado: pégalo en WhatsApp o en un correo.');
      expect(await portapapeles()).toBe(`Hola Distribuidora Sur, te escribo de Mi almacén. Quisiera pedir:\n- 6 × ${cola.nombre} (3001)\n- 5 × ${leche.nombre} (3002)\nGracias.`);
      await campo('Pedir de Chicle').fill('');
      await sinProveedor.getByRole('button', { name: 'Copiar pedido para enviar' }).click();
      await esperarExito(pagina, 'Pedido para Sin proveedor conocido copiado: pégalo en WhatsApp o en un correo.');
      expect(await portapapeles()).toBe('Hola Sin proveedor conocido, te escribo de Mi almacén. Quisiera pedir:\n\nGracias.');

      // Leaving a day field saves it with the other as received; refusals change nothing.
      const entrega = campo('Días de entrega');
      const cobertura = campo('Días que debe durar');
      const guia = pagina.getByRole('button', { name: 'F1 ¿Cómo se calcula?' });
      for (const [texto, error] of [
        ['-1', 'Plazo de 0 o más días y cobertura de al menos 1 día'],
        ['abc', 'invalid args `plazoEntrega` for command `ajustar_proveedor`: invalid type: null, expected i64'],
      ]) {
        await entrega.fill(texto);
        await guia.focus();
        await esperarError(pagina, error);
      }
      expect(nucleo.consultar('SELECT plazo_entrega, dias_cobertura FROM proveedores')).toEqual([{ plazo_entrega: 2, dias_cobertura: 7 }]);
      await entrega.fill('0');
      await guia.focus();
      // Same-day delivery, no safety stock: 0,7 × 7 = 5 colas and 0,4 × 7 = 2,5 → 3 milks; every
      // quantity goes back to its suggestion.
      await expect.poll(() => campo(`Pedir de ${cola.nombre}`).inputValue()).toBe('2');
      expect(await campo(`Pedir de ${leche.nombre}`).inputValue()).toBe('3');
      expect(await campo('Pedir de Chicle').inputValue()).toBe('8');
      expect(await entrega.inputValue()).toBe('0');
      expect(nucleo.consultar('SELECT plazo_entrega, dias_cobertura FROM proveedores')).toEqual([{ plazo_entrega: 0, dias_cobertura: 7 }]);
      await expect.poll(() => pagina.locator('.aviso--error').count()).toBe(0);
      // Leaving the other field unchanged saves the same values and asks again.
      const pedidos = enviados(abierta, 'pedidos_sugeridos').length;
      await cobertura.focus();
      await guia.focus();
      await expect.poll(() => enviados(abierta, 'pedidos_sugeridos').length).toBe(pedidos + 1);
      expect(enviados(abierta, 'ajustar_proveedor').slice(-2)).toEqual([
        { proveedorId: expect.any(String), plazoEntrega: 0, diasCobertura: 7 },
        { proveedorId: expect.any(String), plazoEntrega: 0, diasCobertura: 7 },
      ]);
      expect(enviados(abierta, 'pedidos_sugeridos')[0]).toEqual({ desde: fechaEnDias(-28) });

      await expect.poll(() => eventosEnviados(abierta, 'sugeridos.')).toEqual([
        ['sugeridos.abierta', {}],
        ['sugeridos.pedido_copiado', {}],
        ['sugeridos.pedido_copiado', {}],
      ]);
      await volverAlInicio(pagina);
      await esperarTitulo(pagina, saludo);
      expect(abierta.errores).toEqual([]);
    });
  });
}
