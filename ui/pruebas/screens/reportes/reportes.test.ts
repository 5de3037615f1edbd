// The daily report and the profit report in Chromium against the real core: a day of sales in
// several hours with a return, shrinkage, a petty-cash expense and a count that came up short,
// all made through the core, and a day before to compare with. Every figure on screen is the
// core's reply (asked again here with the same arguments the page sent), and the running
// shares, averages, changes, margins and bar lengths are worked out by hand from the data.
// Then the same two screens on the demonstration storage, where the day has no sales.


import type { Browser, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import type { Ganancias, Producto, ResumenDia } from '../../../src/registros';
import { fechaDia } from '../../../src/reglas/fechas';
import { fechaLocal } from '../../../src/reglas/regionales';
import { sumarDias } from '../../../src/reglas/reportes';
import { paginaDemoConVentas, type PaginaDePrueba } from '../../apoyo/cuenta';
import { abrirPagina, capturar, lanzarNavegador, Nucleo, sinFallasGraves, type PaginaAbierta } from '../../apoyo/navegador';
import { dinero, entrarComoAdministrador, esperarTitulo, eventos, Tienda } from '../../apoyo/reportes';

const ahora = new Date();
// A local instant `dias` days from today.
const a = (dias: number, hora: number, minuto = 0) =>
  new Date(ahora.getFullYear(), ahora.getMonth(), ahora.getDate() + dias, hora, minuto);
const hoy = fechaLocal(ahora);
const ayer = fechaLocal(a(-1, 12));

function tarjeta(pagina: Page, titulo: string): Locator {
  return pagina.locator('.resumen__tarjeta', { has: pagina.locator('.resumen__titulo', { hasText: new RegExp(`^${titulo}$`) }) });
}

async function lineas(l: Locator): Promise<string[]> {
  return (await l.locator('p').allInnerTexts()).map((t) => t.trim());
}

async function anchos(seccion: Locator): Promise<number[]> {
  return seccion.locator('.barra__relleno').evaluateAll((els) => els.map((e) => parseFloat((e as HTMLElement).style.width)));
}

async function filasTabla(tabla: Locator): Promise<string[][]> {
  return tabla.locator('tbody tr').evaluateAll((trs) =>
    trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => (td as HTMLElement).innerText.replace(/\s+/g, ' ').trim())),
  );
}

// The screen's own requests of `cmd`: those sent after its opening event (home asks the
// same reports for its summary).
function pedidosDe(abierta: PaginaAbierta, apertura: string, cmd: string): unknown[] {
  const aperturas = abierta.pedidos.map((x, i) =>
    x.cmd === 'registrar_evento' && (x.args.evento as { nombre: string }).nombre === apertura ? i : -1,
  );
  const i = Math.max(...aperturas);
  return abierta.pedidos.slice(i + 1).filter((x) => x.cmd === cmd).map((x) => x.args);
}

const enPorCiento = (m: number | undefined) => (m === undefined ? '—' : `${m} %`);

describe('the reports against the real core', () => {
  const nucleo = new Nucleo();
  const tienda = new Tienda(nucleo);
  let navegador: Browser;
  let abierta: PaginaAbierta;
  let pagina: Page;
  const p: Record<string, Producto> = {};

  beforeAll(async () => {
    await nucleo.iniciar();
    const lacteos = await tienda.categoria('Lácteos', 'Abarrotes');
    p.pan = await tienda.producto('2001', 'Pan amasado', 2490, 'kg');
    p.leche = await tienda.producto('7801', 'Leche entera 1 L', 1150, 'u', lacteos);
    p.arroz = await tienda.producto('7802', 'Arroz grado 1', 1490);
    p.chicle = await tienda.producto('7803', 'Chicle', 135); // never bought: no cost
    const sur = await tienda.proveedor('Distribuidora Sur');
    await tienda.compra(sur, [[p.pan, 10000, 1200], [p.leche, 50, 700], [p.arroz, 30, 900]], a(-1, 8));

    await tienda.venta([[p.leche, 4], [p.arroz, 2]], 'efectivo', a(-1, 11)); // yesterday: 7580
    await tienda.venta([[p.pan, 500], [p.leche, 2]], 'efectivo', a(0, 9, 10)); // 1245 + 2300, charged 3540
    await tienda.venta([[p.arroz, 3]], 'debito', a(0, 9, 40)); // 4470
    await tienda.venta([[p.leche, 1], [p.chicle, 4]], 'efectivo', a(0, 12, 15)); // 1690
    const tarde = await tienda.venta([[p.arroz, 1], [p.leche, 3]], 'credito', a(0, 18, 30)); // 4940
    expect(await tienda.devolucion(tarde.id, 1, 1, a(0, 18, 50))).toBe(1150);
    expect(await tienda.merma(p.arroz, 2, a(0, 15))).toBe(1800);
    await tienda.cajaChica('ingreso_externo', 20000, 'Aporte del dueño');
    await tienda.cajaChica('gasto', 3500, 'Bolsas y boletas', 'otros');
    // 50 bought, 10 sold, 1 returned: 41 expected, 40 found.
    expect(await tienda.tomaConFaltante(p.leche, 40)).toMatchObject({ valorFaltante: 700 });

    navegador = await lanzarNavegador();
    abierta = await abrirPagina(navegador, { conPuente: true });
    pagina = abierta.pagina;
    await pagina.goto(nucleo.direccion);
    await entrarComoAdministrador(pagina);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  it('the day: the core’s figures, the average, the media, the hour bars and the running shares', async () => {
    await pagina.keyboard.press('3');
    await esperarTitulo(pagina, 'VENTAS POR DÍA');
    const campo = pagina.getByLabel('Día del reporte');
    expect(await campo.inputValue()).toBe(fechaDia(hoy));
    await tarjeta(pagina, 'Total vendido').waitFor();
    const r = (await nucleo.pedir('resumen_dia', { fecha: hoy })).ok as ResumenDia;
    expect(pedidosDe(abierta, 'reporte_dia.abierto', 'resumen_dia')).toEqual([{ fecha: hoy }]);

    // The data, by hand: four sales and a return of 1150.
    expect(r).toMatchObject({ ventas: 4, devoluciones: 1, total: 3545 + 4470 + 1690 + 4940 - 1150 });
    expect(await lineas(tarjeta(pagina, 'Total vendido'))).toEqual([
      'Total vendido',
      dinero(13495),
      `Neto ${dinero(r.neto)} · IVA ${dinero(r.iva)}`,
    ]);
    expect(await lineas(tarjeta(pagina, 'Ventas'))).toEqual(['Ventas', '4']);
    expect(await lineas(tarjeta(pagina, 'Devoluciones'))).toEqual(['Devoluciones', '1']);
    expect(await lineas(tarjeta(pagina, 'Promedio por venta'))).toEqual(['Promedio por venta', dinero(3374)]); // 3373.75

    // Cash as collected (3545 charged 3540), the credit sale less its refund.
    const medios = pagina.getByRole('region', { name: 'Por forma de pago' });
    expect(r.porMedio).toEqual([
      { medio: 'credito', total: 3790 },
      { medio: 'debito', total: 4470 },
      { medio: 'efectivo', total: 5230 },
    ]);
    expect((await medios.locator('li').allInnerTexts()).map((t) => t.replace(/\s+/g, ' '))).toEqual([
      `Tarjeta de crédito ${dinero(3790)}`,
      `RedCompra ${dinero(4470)}`,
      `Efectivo ${dinero(5230)}`,
    ]);

    const horas = pagina.getByRole('region', { name: 'Por hora' });
    expect(r.porHora).toEqual([
      { hora: 9, total: 8015 },
      { hora: 12, total: 1690 },
      { hora: 18, total: 3790 },
    ]);
    expect((await horas.locator('li').allInnerTexts()).map((t) => t.replace(/\s+/g, ' '))).toEqual([
      `09:00 ${dinero(8015)}`,
      `12:00 ${dinero(1690)}`,
      `18:00 ${dinero(3790)}`,
    ]);
    const barras = await anchos(horas);
    expect(barras[0]).toBe(100);
    expect(barras[1]).toBeCloseTo((1690 * 100) / 8015, 3);
    expect(barras[2]).toBeCloseTo((3790 * 100) / 8015, 3);

    // Rice 5960, milk 5750 (its return taken off), bread 500 g for 1245, gum 540.
    const tabla = pagina.getByRole('table', { name: 'Productos más vendidos' });
    expect(r.productos.map((x) => [x.codigo, x.cantidad, x.total])).toEqual([
      ['7802', 4, 5960],
      ['7801', 5, 5750],
      ['2001', 500, 1245],
      ['7803', 4, 540],
    ]);
    expect(await filasTabla(tabla)).toEqual([
      ['Arroz grado 1 7802', '4', dinero(5960), '44 %'],
      ['Leche entera 1 L 7801', '5', dinero(5750), '87 %'],
      ['Pan amasado 2001', '500', dinero(1245), '96 %'],
      ['Chicle 7803', '4', dinero(540), '100 %'],
    ]);
    expect(await tabla.locator('tbody tr.reporte__fila--destacada').count()).toBe(1);
    expect(await tabla.locator('th', { hasText: 'Acumulado' }).getAttribute('title')).toBe(
      'Porcentaje del total que suman los productos hasta esta fila',
    );
    await sinFallasGraves(pagina, 'ventas del día');
    await capturar(pagina, 'reporte-dia');
  });

  it('choosing yesterday reloads the report; emptying the field changes nothing', async () => {
    const campo = pagina.getByLabel('Día del reporte');
    // No day after today: typed, it asks for nothing, and leaving the field shows the day again.
    const antes = abierta.pedidos.length;
    await campo.fill(fechaDia(sumarDias(hoy, 1)));
    expect(await campo.getAttribute('aria-invalid')).toBe('true');
    await campo.blur();
    expect(await campo.inputValue()).toBe(fechaDia(hoy));
    expect(abierta.pedidos.slice(antes).filter((x) => x.cmd === 'resumen_dia')).toEqual([]);
    await campo.fill(fechaDia(ayer));
    await expect.poll(() => lineas(tarjeta(pagina, 'Total vendido'))).toContain(dinero(7580));
    expect(abierta.pedidos.filter((x) => x.cmd === 'resumen_dia').at(-1)!.args).toEqual({ fecha: ayer });
    expect(await lineas(tarjeta(pagina, 'Devoluciones'))).toEqual(['Devoluciones', '0']);
    const pedidos = abierta.pedidos.length;
    await campo.fill('');
    expect(await campo.inputValue()).toBe(fechaDia(ayer));
    expect(abierta.pedidos.slice(pedidos).filter((x) => x.cmd === 'resumen_dia')).toEqual([]);

    await pagina.keyboard.press('F1');
    const guia = pagina.getByRole('dialog', { name: '¿Cómo me fue hoy?' });
    await guia.waitFor();
    await pagina.keyboard.press('Escape');
    await expect.poll(() => guia.count()).toBe(0);
    expect(await pagina.getByRole('button', { name: 'Volver a la caja' }).count()).toBe(1);
    await pagina.keyboard.press('Escape');
    await esperarTitulo(pagina, /, Ana$/);
  });

  it('the profit of today against yesterday: cards, margins, the day bar, the product and category tables', async () => {
    await pagina.keyboard.press('8');
    await esperarTitulo(pagina, 'GANANCIAS');
    await tarjeta(pagina, 'Utilidad').waitFor();
    expect(pedidosDe(abierta, 'ganancias.abierta', 'ganancias')).toEqual([
      { desde: hoy, hasta: hoy },
      { desde: ayer, hasta: ayer },
    ]);
    expect(await pagina.getByRole('radio', { name: 'Hoy' }).isChecked()).toBe(true);
    const g = (await nucleo.pedir('ganancias', { desde: hoy, hasta: hoy })).ok as Ganancias;
    const antes = (await nucleo.pedir('ganancias', { desde: ayer, hasta: ayer })).ok as Ganancias;

    // By hand: the shrinkage cost 2 × 900, the expense 3500, one litre of milk short at 700;
    // the gum has no cost; yesterday's 4 milk and 2 rice cost 4600.
    expect(g).toMatchObject({ ventas: 4, total: 13495, gastos: 3500, mermas: 1800, faltantes: 700, lineasSinCosto: 1, netoSinCosto: 454 });
    expect(g.costo).toBe(600 + 2 * 700 + 700 + 3 * 900 + 900 + 3 * 700 - 700);
    expect(antes).toMatchObject({ ventas: 1, total: 7580, costo: 4 * 700 + 2 * 900, lineasSinCosto: 0 });

    const cambio = (x: number, y: number) => Math.round(((x - y) / Math.abs(y)) * 100);
    const flecha = (x: number, y: number) => (cambio(x, y) >= 0 ? `▲ ${cambio(x, y)}` : `▼ ${-cambio(x, y)}`);
    expect(await lineas(tarjeta(pagina, 'Utilidad'))).toEqual([
      'Utilidad',
      dinero(g.utilidad),
      `${flecha(g.utilidad, antes.utilidad)} % vs ayer`,
    ]);
    expect(await lineas(tarjeta(pagina, 'Vendido \\(con IVA\\)'))).toEqual([
      'Vendido (con IVA)',
      dinero(13495),
      `▲ ${Math.round((5915 / 7580) * 100)} % vs ayer`,
    ]);
    expect(await tarjeta(pagina, 'Utilidad').locator('.comparacion--sube').count()).toBe(1);
    expect(await lineas(tarjeta(pagina, 'Margen'))).toEqual([
      'Margen',
      `${Math.round((g.utilidad * 100) / g.neto)} %`,
      'sobre la venta neta',
    ]);
    expect(await lineas(tarjeta(pagina, 'Después de gastos y pérdidas'))).toEqual([
      'Después de gastos y pérdidas',
      dinero(g.utilidad - 3500 - 1800 - 700),
      `gastos ${dinero(3500)} · mermas ${dinero(1800)} · faltantes ${dinero(700)}`,
    ]);
    expect(await lineas(tarjeta(pagina, 'Ventas'))).toEqual(['Ventas', '4', `costo de lo vendido ${dinero(g.costo)}`]);
    expect(await pagina.locator('.aviso--info').innerText()).toBe(
      `${dinero(454)} en ventas netas no entran a la utilidad porque esos productos aún no tienen costo: registra sus compras (F6) para ver la ganancia real.`,
    );

    const dias = pagina.getByRole('region', { name: 'Utilidad por día' });
    expect(g.porDia.map((d) => d.fecha)).toEqual([hoy]);
    expect((await dias.locator('li').allInnerTexts()).map((t) => t.replace(/\s+/g, ' '))).toEqual([
      `${hoy.slice(8, 10)}-${hoy.slice(5, 7)} ${dinero(g.utilidad)}`,
    ]);
    expect(await anchos(dias)).toEqual([100]);

    // The core's order for the first table; the bread's 500 grams lead the best sellers.
    const ganan = pagina.getByRole('table', { name: 'Los que más ganan' });
    const vendidos = pagina.getByRole('table', { name: 'Los más vendidos' });
    const fila = (x: Ganancias['productos'][number]) => [
      `${x.nombre} ${x.codigo}`,
      String(x.cantidad),
      dinero(x.utilidad),
      enPorCiento(Math.round((x.utilidad * 100) / x.neto)),
    ];
    expect(g.productos.map((x) => [x.codigo, x.cantidad])).toEqual(
      expect.arrayContaining([['2001', 500], ['7801', 5], ['7802', 4]]),
    );
    expect(await filasTabla(ganan)).toEqual(g.productos.slice(0, 5).map(fila));
    expect((await filasTabla(vendidos)).map((f) => f[0])).toEqual(['Pan amasado 2001', 'Leche entera 1 L 7801', 'Arroz grado 1 7802']);

    const categorias = pagina.getByRole('table', { name: 'Utilidad por categoría' });
    expect(g.porCategoria.map((c) => [c.categoria, c.departamento])).toEqual(
      expect.arrayContaining([['Lácteos', 'Abarrotes'], ['Sin categoría', null]]),
    );
    expect(await filasTabla(categorias)).toEqual(
      g.porCategoria.map((c) => [
        `${c.categoria}${c.departamento ? ` ${c.departamento}` : ''}`,
        dinero(c.utilidad),
        enPorCiento(c.neto > 0 ? Math.round((c.utilidad * 100) / c.neto) : undefined),
      ]),
    );
    await sinFallasGraves(pagina, 'ganancias');
    await capturar(pagina, 'ganancias');
  });

  it('this week and this month ask both halves of the comparison and show the core’s figures for them', async () => {
    const lunes = fechaLocal(a(-((ahora.getDay() + 6) % 7), 12));
    const semanaPasada = (d: string) => fechaLocal(new Date(new Date(`${d}T12:00:00`).getTime() - 7 * 86400000));
    const casos = [
      ['Esta semana', 'la semana pasada a esta altura', { desde: lunes, hasta: hoy }, { desde: semanaPasada(lunes), hasta: semanaPasada(hoy) }],
      ['Este mes', 'el mes pasado a esta altura', { desde: `${hoy.slice(0, 8)}01`, hasta: hoy }, undefined],
    ] as const;
    for (const [boton, texto, rango, anterior] of casos) {
      const antes = abierta.pedidos.length;
      await pagina.getByRole('radio', { name: boton }).check();
      await expect.poll(() => lineas(tarjeta(pagina, 'Utilidad'))).toContainEqual(expect.stringContaining(texto));
      // The label may change before both halves were asked (and seen here) on a loaded machine.
      await expect.poll(() => abierta.pedidos.slice(antes).filter((x) => x.cmd === 'ganancias' && x.respuesta).length).toBeGreaterThanOrEqual(2);
      const pedidos = abierta.pedidos.slice(antes).filter((x) => x.cmd === 'ganancias').map((x) => x.args);
      expect(pedidos[0]).toEqual(rango);
      if (anterior) expect(pedidos[1]).toEqual(anterior);
      const g = (await nucleo.pedir('ganancias', pedidos[0])).ok as Ganancias;
      const previo = (await nucleo.pedir('ganancias', pedidos[1])).ok as Ganancias;
      const linea = previo.utilidad === 0 ? `sin datos de ${texto}` : new RegExp(`^[▲▼] \\d+ % vs ${texto}$`);
      await expect.poll(async () => (await lineas(tarjeta(pagina, 'Utilidad')))[1]).toBe(dinero(g.utilidad));
      expect((await lineas(tarjeta(pagina, 'Utilidad')))[2]).toMatch(linea);
      // Yesterday's profit is in the week or the month when yesterday is.
      const dias = pagina.getByRole('region', { name: 'Utilidad por día' });
      const escala = Math.max(1, ...g.porDia.map((d) => Math.abs(d.utilidad)));
      const esperados = g.porDia.map((d) => (Math.abs(d.utilidad) * 100) / escala);
      const vistos = await anchos(dias);
      expect(vistos).toHaveLength(esperados.length);
      vistos.forEach((v, i) => expect(v).toBeCloseTo(esperados[i], 3));
    }
    await capturar(pagina, 'ganancias-mes');
    expect(eventos(abierta.pedidos).filter((e) => e.startsWith('reporte_dia') || e.startsWith('ganancias'))).toEqual([
      'reporte_dia.abierto',
      'ganancias.abierta',
    ]);
    expect(abierta.errores).toEqual([]);
  });
});

describe('the reports on the demonstration storage', () => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let pagina: Page;

  beforeAll(async () => {
    await nucleo.iniciar();
    navegador = await lanzarNavegador();
    pagina = (await abrirPagina(navegador, { conPuente: false })).pagina;
    await pagina.goto(nucleo.direccion);
    await entrarComoAdministrador(pagina);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  it('a day without sales and a period without costs read as empty, never as an error', async () => {
    await pagina.keyboard.press('3');
    await esperarTitulo(pagina, 'VENTAS POR DÍA');
    await tarjeta(pagina, 'Total vendido').waitFor();
    expect(await lineas(tarjeta(pagina, 'Promedio por venta'))).toEqual(['Promedio por venta', dinero(0)]);
    expect(await pagina.getByText('Sin ventas este día.').count()).toBe(1);
    expect(await pagina.getByRole('alert').count()).toBe(0);
    await capturar(pagina, 'demo-reporte-dia');
    await pagina.keyboard.press('Escape');

    await pagina.keyboard.press('8');
    await esperarTitulo(pagina, 'GANANCIAS');
    await tarjeta(pagina, 'Utilidad').waitFor();
    expect(await lineas(tarjeta(pagina, 'Utilidad'))).toEqual(['Utilidad', dinero(0), 'sin datos de ayer']);
    expect(await lineas(tarjeta(pagina, 'Margen'))).toEqual(['Margen', '—', 'sobre la venta neta']);
    expect(await lineas(tarjeta(pagina, 'Después de gastos y pérdidas'))).toEqual([
      'Después de gastos y pérdidas',
      dinero(0),
      `gastos ${dinero(0)} · mermas ${dinero(0)}`,
    ]);
    expect(await pagina.getByText('Sin ventas con costo en este período.').count()).toBe(1);
    expect(await pagina.getByText('Sin datos.').count()).toBe(2);
    expect(await pagina.getByRole('table', { name: 'Utilidad por categoría' }).count()).toBe(0);
    await pagina.getByRole('radio', { name: 'Este mes' }).check();
    await expect.poll(() => lineas(tarjeta(pagina, 'Utilidad'))).toContain('sin datos de el mes pasado a esta altura');
    await sinFallasGraves(pagina, 'demo ganancias');
    await capturar(pagina, 'demo-ganancias');
  });
});

describe('the reports on a demonstration that has a day of sales', () => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let pagina: Page;
  let banco: PaginaDePrueba;

  beforeAll(async () => {
    await nucleo.iniciar();
    banco = await paginaDemoConVentas(nucleo.direccion);
    navegador = await lanzarNavegador();
    pagina = (await abrirPagina(navegador, { conPuente: false })).pagina;
    await pagina.goto(banco.url);
    await entrarComoAdministrador(pagina);
  });

  afterAll(async () => {
    await navegador?.close();
    await banco?.detener();
    nucleo.detener();
  });

  it('the day: its documents by local hour, an hour of returns with an empty bar, the running shares', async () => {
    await pagina.keyboard.press('3');
    await esperarTitulo(pagina, 'VENTAS POR DÍA');
    await tarjeta(pagina, 'Total vendido').waitFor();
    // 4320 at 9, 3450 on credit at 12, 1890 at 18 returned at 19.
    expect((await lineas(tarjeta(pagina, 'Total vendido')))[1]).toBe(dinero(7770));
    expect(await lineas(tarjeta(pagina, 'Promedio por venta'))).toEqual(['Promedio por venta', dinero(2590)]);
    const medios = pagina.getByRole('region', { name: 'Por forma de pago' });
    expect((await medios.locator('li').allInnerTexts()).map((t) => t.replace(/\s+/g, ' '))).toEqual([
      `RedCompra ${dinero(0)}`,
      `Efectivo ${dinero(4320)}`,
      `Fiado ${dinero(3450)}`,
    ]);
    const horas = pagina.getByRole('region', { name: 'Por hora' });
    const barras = await anchos(horas);
    expect(barras.map((b) => Math.round(b * 100) / 100)).toEqual([100, 79.86, 43.75, 0]);
    expect(await filasTabla(pagina.getByRole('table', { name: 'Productos más vendidos' }))).toEqual([
      ['Bebida cola 1,5 L 1001', '2', dinero(3780), '49 %'],
      ['Leche entera 1 L 1002', '3', dinero(3450), '93 %'],
      ['Chicle 1007', '4', dinero(540), '100 %'],
    ]);
    await capturar(pagina, 'demo-reporte-dia-ventas');
    await pagina.keyboard.press('Escape');
  });

  it('the profit: without purchase costs the lines stay out of the profit; the total compares with yesterday', async () => {
    await pagina.keyboard.press('8');
    await esperarTitulo(pagina, 'GANANCIAS');
    await tarjeta(pagina, 'Utilidad').waitFor();
    expect(await lineas(tarjeta(pagina, 'Vendido \\(con IVA\\)'))).toEqual(['Vendido (con IVA)', dinero(7770), '▲ 238 % vs ayer']);
    expect(await lineas(tarjeta(pagina, 'Utilidad'))).toEqual(['Utilidad', dinero(0), 'sin datos de ayer']);
    expect(await lineas(tarjeta(pagina, 'Ventas'))).toEqual(['Ventas', '3', `costo de lo vendido ${dinero(0)}`]);
    // Nets of 3176 + 454 + 2899 + 1588 − 1588.
    expect(await pagina.locator('.aviso--info').innerText()).toMatch(new RegExp(`^${dinero(6529).replace('$', '\\$')} en ventas netas no entran`));
    await sinFallasGraves(pagina, 'demo ganancias con ventas');
  });
});
