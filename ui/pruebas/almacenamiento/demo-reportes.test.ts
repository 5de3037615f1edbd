// The two reports of the demonstration storage over its own documents: chosen by the local
// day of each document, returns negative, and the lines without a cost kept out of the profit.

import { describe, expect, it } from 'vitest';

import { AlmacenamientoDemo } from '../../src/almacenamiento/demo';
import type { Producto } from '../../src/registros';
import { armarDevolucion, armarVenta, type LineaCarrito } from '../../src/reglas/calculo';
import { fechaLocal, instanteUtc, reglasRegionales } from '../../src/reglas/regionales';

const linea = (p: Producto, cantidad: number): LineaCarrito => ({
  productoId: p.id,
  codigo: p.codigo,
  nombre: p.nombre,
  precioUnitario: p.precioUnitario,
  cantidad,
});

// Local instants of 7 March 2025, and one of the day before.
const a = (hora: number, minuto = 0, dia = 7) => new Date(2025, 2, dia, hora, minuto);

async function diaDeVentas() {
  const demo = new AlmacenamientoDemo();
  const [cola] = await demo.buscarPorCodigo('1001');
  const [leche] = await demo.buscarPorCodigo('1002');
  const [chicle] = await demo.buscarPorCodigo('1007');
  const vender = (lineas: LineaCarrito[], medio: string, instante: Date) =>
    demo.registrarVenta(armarVenta('CAJA01', lineas, medio, null, reglasRegionales, instante)).then(() => undefined);
  await vender([linea(cola, 2), linea(chicle, 4)], 'efectivo', a(9, 15)); // 3780 + 540 = 4320
  await vender([linea(leche, 3)], 'debito', a(9, 50)); // 3450
  const tarde = armarVenta('CAJA01', [linea(cola, 1)], 'credito', null, reglasRegionales, a(18, 5)); // 1890
  await demo.registrarVenta(tarde);
  await vender([linea(leche, 1)], 'efectivo', a(23, 59, 6)); // the day before
  const origen = (await demo.obtenerVenta(tarde.id))!;
  await demo.registrarDevolucion(
    armarDevolucion({ origen, cantidades: { [origen.lineas[0].id]: 1 }, terminal: 'CAJA01', reglas: reglasRegionales, instante: a(19, 0) }),
  );
  return demo;
}

describe('reports of the demonstration', () => {
  it('the day: counts, sums with the return negative, media, local hours and products', async () => {
    const demo = await diaDeVentas();
    const r = await demo.resumenDia('2025-03-07');
    expect(r).toMatchObject({ fecha: '2025-03-07', ventas: 3, devoluciones: 1, total: 4320 + 3450 });
    expect(r.neto + r.iva).toBe(r.total);
    expect(r.porMedio).toEqual([
      { medio: 'credito', total: 0 },
      { medio: 'debito', total: 3450 },
      { medio: 'efectivo', total: 4320 },
    ]);
    expect(r.porHora).toEqual([
      { hora: 9, total: 7770 },
      { hora: 18, total: 1890 },
      { hora: 19, total: -1890 },
    ]);
    // The cola's return cancels one of its three: 2 units for 3780.
    expect(r.productos).toEqual([
      { codigo: '1001', nombre: 'Bebida cola 1,5 L', cantidad: 2, total: 3780 },
      { codigo: '1002', nombre: 'Leche entera 1 L', cantidad: 3, total: 3450 },
      { codigo: '1007', nombre: 'Chicle', cantidad: 4, total: 540 },
    ]);
    expect(await demo.resumenDia('2025-03-08')).toMatchObject({ ventas: 0, total: 0, porMedio: [], porHora: [], productos: [] });
  });

  it('a product whose returns exceed its sales of the day is left out', async () => {
    const demo = new AlmacenamientoDemo();
    const [leche] = await demo.buscarPorCodigo('1002');
    const venta = armarVenta('CAJA01', [linea(leche, 2)], 'efectivo', null, reglasRegionales, a(20, 0, 6));
    await demo.registrarVenta(venta);
    const origen = (await demo.obtenerVenta(venta.id))!;
    await demo.registrarDevolucion(
      armarDevolucion({ origen, cantidades: { [origen.lineas[0].id]: 2 }, terminal: 'CAJA01', reglas: reglasRegionales, instante: a(10, 0) }),
    );
    const r = await demo.resumenDia('2025-03-07');
    expect(r).toMatchObject({ ventas: 0, devoluciones: 1, total: -2300, productos: [] });
  });

  it('the profit: the span of local days, and lines without a cost only counted apart', async () => {
    const demo = await diaDeVentas();
    const g = await demo.ganancias('2025-03-07', '2025-03-07');
    // Nothing was bought in the demonstration, so no line has a cost.
    expect(g).toMatchObject({
      desde: '2025-03-07',
      hasta: '2025-03-07',
      ventas: 3,
      total: 7770,
      neto: 0,
      costo: 0,
      utilidad: 0,
      lineasSinCosto: 5,
      gastos: 0,
      mermas: 0,
      faltantes: 0,
      porDia: [],
      productos: [],
      porCategoria: [],
    });
    // The nets of the lines, each rounded: 3176 + 454 + 2899 + 1588 − 1588.
    expect(g.netoSinCosto).toBe(3176 + 454 + 2899 + 1588 - 1588);
    const dos = await demo.ganancias('2025-03-06', '2025-03-07');
    expect(dos).toMatchObject({ ventas: 4, total: 7770 + 1150, lineasSinCosto: 6 });
  });
});

describe('profit of the demonstration with the back office', () => {
  it('groups by the current category and adds petty-cash expenses and shrinkage of the period', async () => {
    const demo = new AlmacenamientoDemo();
    const [cola] = await demo.buscarPorCodigo('1001');
    const ahora = new Date();
    const hoy = fechaLocal(ahora);
    await demo.guardarDepartamento('CAJA01', { id: 'dep-1', nombre: 'Bebidas' });
    await demo.guardarCategoria('CAJA01', { id: 'cat-1', nombre: 'Gaseosas', departamentoId: 'dep-1' });
    await demo.modificarProducto('CAJA01', cola.id, { ...cola, activo: true, categoriaId: 'cat-1' });
    const proveedor = await demo.crearProveedor('Distribuidora Sur', null);
    await demo.registrarCompra({
      id: 'compra-1',
      terminal: 'CAJA01',
      proveedorId: proveedor.id,
      tipoDocumento: 'boleta',
      folioDocumento: null,
      fechaDocumento: hoy,
      pago: 'credito',
      venceEn: null,
      creadaEn: instanteUtc(ahora),
      totales: { neto: 8403, iva: 1597, total: 10000 },
      lineas: [{ id: 'cl-1', productoId: cola.id, cantidad: 10, costoUnitario: 1000, lote: 'sin lote', ubicacion: 'bodega principal' }],
    });
    await demo.registrarVenta(armarVenta('CAJA01', [linea(cola, 2)], 'debito', null, reglasRegionales, ahora));
    await demo.operarCajaChica('CAJA01', { id: 'cc-1', accion: 'ingreso_externo', monto: 10000, motivo: 'Fondo', categoria: null });
    await demo.operarCajaChica('CAJA01', { id: 'cc-2', accion: 'gasto', monto: 3000, motivo: 'Cuenta de luz', categoria: 'servicios' });
    // Paid to the supplier from petty cash: a purchase, not an expense.
    await demo.pagarProveedor('CAJA01', { id: 'pp-1', compraId: 'compra-1', monto: 2000, origen: 'caja_chica', nota: null });
    await demo.registrarMerma({
      id: 'merma-1',
      terminal: 'CAJA01',
      motivo: 'vencido',
      nota: null,
      creadaEn: instanteUtc(ahora),
      lineas: [{ id: 'ml-1', productoId: cola.id, cantidad: 1, lote: 'sin lote', ubicacion: 'bodega principal' }],
    });
    const g = await demo.ganancias(hoy, hoy);
    expect(g).toMatchObject({ ventas: 1, costo: 2000, gastos: 3000, mermas: 1000, faltantes: 0 });
    expect(g.porCategoria).toEqual([
      { categoria: 'Gaseosas', departamento: 'Bebidas', neto: g.neto, costo: 2000, utilidad: g.neto - 2000 },
    ]);
    const ayer = await demo.ganancias('2000-01-01', '2000-01-01');
    expect(ayer).toMatchObject({ gastos: 0, mermas: 0, faltantes: 0 });
  });
});
