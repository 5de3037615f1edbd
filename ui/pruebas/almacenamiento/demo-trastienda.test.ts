// The demonstration's purchasing and stock: suppliers, purchases with their payables, petty
// cash, write-offs, counts, the critical products and the suggested orders.

import { describe, expect, it } from 'vitest';

import { AlmacenamientoDemo } from '../../src/almacenamiento/demo';
import type { Compra, Producto } from '../../src/registros';
import { armarVenta } from '../../src/reglas/calculo';
import { fechaLocal, reglasRegionales } from '../../src/reglas/regionales';

async function fallo(p: Promise<unknown>): Promise<string> {
  try {
    await p;
  } catch (e) {
    expect(e).toBeInstanceOf(Error);
    return (e as Error).message;
  }
  throw new Error('it did not fail');
}

const producto = (n: number, nombre: string, precioUnitario: number, stock: number, unidad = 'u'): Producto => ({
  id: `p-${n}`,
  codigo: String(100 + n),
  codigoBarras: null,
  nombre,
  precioUnitario,
  stock,
  unidad,
});

const leche = producto(1, 'Leche', 1190, 10);
const pan = producto(2, 'Pan', 2000, 0, 'kg');
const cafe = producto(3, 'Café', 5000, 4);
const te = producto(4, 'Té', 1500, 20);

let n = 0;
function compra(proveedorId: string, pago: 'caja' | 'credito', lineas: [Producto, number, number][], extra: Partial<Compra> = {}): Compra {
  n++;
  const total = lineas.reduce((s, [p, c, costo]) => s + (p.unidad === 'kg' ? Math.round((c * costo) / 1000) : c * costo), 0);
  return {
    id: `compra-${n}`,
    terminal: 'CAJA01',
    proveedorId,
    tipoDocumento: 'boleta',
    folioDocumento: null,
    fechaDocumento: '2025-06-01',
    pago,
    venceEn: null,
    creadaEn: '2025-06-01T12:00:00.000Z',
    totales: { neto: Math.round((total * 10000) / 11900), iva: total - Math.round((total * 10000) / 11900), total },
    lineas: lineas.map(([p, cantidad, costoUnitario], i) => ({
      id: `l-${n}-${i}`,
      productoId: p.id,
      cantidad,
      costoUnitario,
      lote: 'sin lote',
      ubicacion: 'bodega principal',
    })),
    ...extra,
  };
}

async function vender(demo: AlmacenamientoDemo, p: Producto, cantidad: number, instante = new Date()) {
  const venta = armarVenta(
    'CAJA01',
    [{ productoId: p.id, codigo: p.codigo, nombre: p.nombre, precioUnitario: p.precioUnitario, cantidad, ...(p.unidad === 'kg' ? { unidad: 'kg' as const } : {}) }],
    'debito',
    null,
    reglasRegionales,
    instante,
  );
  await demo.registrarVenta(venta);
}

const stock = async (demo: AlmacenamientoDemo, p: Producto) => (await demo.buscarPorCodigo(p.codigo))[0].stock;

describe('suppliers and purchases', () => {
  it('creates suppliers with their name trimmed, lists them by name, refuses a short name', async () => {
    const demo = new AlmacenamientoDemo([leche]);
    expect(await fallo(demo.crearProveedor('  A ', null))).toBe('Escribe el nombre del proveedor');
    expect(await demo.crearProveedor(' Zeta Ltda. ', null)).toEqual({ id: 'proveedor-1', nombre: 'Zeta Ltda.', rut: null });
    await demo.crearProveedor('Álamo', '76.123.456-7');
    expect(await demo.listarProveedores()).toEqual([
      { id: 'proveedor-2', nombre: 'Álamo', rut: '76.123.456-7' },
      { id: 'proveedor-1', nombre: 'Zeta Ltda.', rut: null },
    ]);
  });

  it('a purchase raises the stock, sets the last cost, and on credit leaves a payable; from the till a withdrawal', async () => {
    const demo = new AlmacenamientoDemo([leche, pan]);
    const sur = await demo.crearProveedor('Sur', null);
    await demo.registrarCompra(compra(sur.id, 'credito', [[leche, 6, 800], [pan, 1500, 1200]], { venceEn: '2025-07-01', folioDocumento: 'F-77' }));
    expect(await stock(demo, leche)).toBe(16);
    expect(await stock(demo, pan)).toBe(1500);
    expect(await demo.cuentasPorPagar()).toEqual([
      expect.objectContaining({ compraId: 'compra-1', proveedor: 'Sur', folioDocumento: 'F-77', total: 6600, pagado: 0, saldo: 6600, venceEn: '2025-07-01' }),
    ]);

    await demo.registrarCompra(compra(sur.id, 'caja', [[leche, 2, 850]]));
    expect(await demo.resumenTurno('CAJA01')).toMatchObject({ salidas: 1700 });
    expect(await demo.cuentasPorPagar()).toHaveLength(1);
    expect((await demo.comprasRecientes(10)).map((c) => [c.id, c.pago, c.total])).toEqual([
      ['compra-2', 'caja', 1700],
      ['compra-1', 'credito', 6600],
    ]);
    expect(await demo.comprasRecientes(1)).toHaveLength(1);
  });

  it.each([
    ['an unknown supplier', 'nadie', true, 'El proveedor no existe'],
    ['no lines', 'proveedor-1', false, 'La compra no tiene productos'],
  ])('refuses %s and changes nothing', async (_caso, proveedorId, conLineas, texto) => {
    const demo = new AlmacenamientoDemo([leche]);
    await demo.crearProveedor('Sur', null);
    const c = compra(proveedorId, 'credito', conLineas ? [[leche, 1, 500]] : []);
    expect(await fallo(demo.registrarCompra(c))).toBe(texto);
    expect(await stock(demo, leche)).toBe(10);
    expect(await demo.comprasRecientes(10)).toEqual([]);
  });

  it('a purchase of total 0 from the till keeps its stock movements and records nothing else', async () => {
    const demo = new AlmacenamientoDemo([leche]);
    const sur = await demo.crearProveedor('Sur', null);
    expect(await fallo(demo.registrarCompra(compra(sur.id, 'caja', [[leche, 3, 0]])))).toBe('El monto debe ser mayor que cero');
    expect(await stock(demo, leche)).toBe(13);
    expect(await demo.comprasRecientes(10)).toEqual([]);
  });
});

describe('payables and petty cash', () => {
  async function conDeudas() {
    const demo = new AlmacenamientoDemo([leche]);
    const sur = await demo.crearProveedor('Sur', null);
    await demo.registrarCompra(compra(sur.id, 'credito', [[leche, 1, 3000]])); // no due date
    await demo.registrarCompra(compra(sur.id, 'credito', [[leche, 1, 2000]], { venceEn: '2025-08-01' }));
    await demo.registrarCompra(compra(sur.id, 'credito', [[leche, 1, 1000]], { venceEn: '2025-07-01' }));
    return demo;
  }

  it('lists debts by due date, those without one last, and pays them down to nothing', async () => {
    const demo = await conDeudas();
    const [primera, segunda, tercera] = await demo.cuentasPorPagar();
    expect([primera.total, segunda.total, tercera.total]).toEqual([1000, 2000, 3000]);

    await demo.pagarProveedor('CAJA01', { id: 'pp-1', compraId: primera.compraId, monto: 400, origen: 'transferencia', nota: null });
    await demo.pagarProveedor('CAJA01', { id: 'pp-2', compraId: primera.compraId, monto: 600, origen: 'caja', nota: null });
    expect(await demo.resumenTurno('CAJA01')).toMatchObject({ salidas: 600 });
    expect((await demo.cuentasPorPagar()).map((c) => c.total)).toEqual([2000, 3000]);
    expect(
      await fallo(demo.pagarProveedor('CAJA01', { id: 'pp-3', compraId: primera.compraId, monto: 1, origen: 'caja', nota: null })),
    ).toBe('Esa compra no tiene saldo por pagar');
  });

  it.each([
    [0, 'transferencia', 'El monto debe ser mayor que cero'],
    [2001, 'transferencia', 'El pago supera el saldo (2000)'],
    [500, 'caja_chica', 'La caja chica no tiene saldo suficiente'],
    [500, 'cheque', 'Origen del pago desconocido'],
  ])('a payment of %i by %s is refused', async (monto, origen, texto) => {
    const demo = await conDeudas();
    const deuda = (await demo.cuentasPorPagar())[1];
    expect(await fallo(demo.pagarProveedor('CAJA01', { id: 'pp', compraId: deuda.compraId, monto, origen, nota: null }))).toBe(texto);
    expect((await demo.cuentasPorPagar())[1]).toEqual(deuda);
    expect(await demo.resumenTurno('CAJA01')).toBeNull();
  });

  it('keeps petty cash: a top-up from the till, money brought in, expenses and a supplier payment', async () => {
    const demo = await conDeudas();
    await demo.operarCajaChica('CAJA01', { id: 'o1', accion: 'reponer_desde_caja', monto: 20000, motivo: ' Fondo semanal ', categoria: null });
    expect(await demo.resumenTurno('CAJA01')).toMatchObject({ salidas: 20000 });
    await demo.operarCajaChica('CAJA01', { id: 'o2', accion: 'ingreso_externo', monto: 5000, motivo: 'Aporte del dueño', categoria: null });
    await demo.operarCajaChica('CAJA01', { id: 'o3', accion: 'gasto', monto: 8000, motivo: 'Cuenta de la luz', categoria: 'servicios' });
    const deuda = (await demo.cuentasPorPagar())[0];
    await demo.pagarProveedor('CAJA01', { id: 'pp', compraId: deuda.compraId, monto: 1000, origen: 'caja_chica', nota: null });

    const estado = await demo.estadoCajaChica(3);
    expect(estado.saldo).toBe(16000);
    expect(estado.movimientos.map(({ id, tipo, monto, categoria, motivo }) => [id, tipo, monto, categoria, motivo])).toEqual([
      ['cc-4', 'egreso', 1000, 'proveedor', 'Pago a Sur'],
      ['cc-3', 'egreso', 8000, 'servicios', 'Cuenta de la luz'],
      ['cc-2', 'ingreso', 5000, 'reposicion', 'Aporte del dueño'],
    ]);
    expect((await demo.estadoCajaChica(0)).movimientos).toEqual([]);
  });

  it.each([
    [{ accion: 'gasto', monto: 0, motivo: 'Pan', categoria: 'otros' }, 'El monto debe ser mayor que cero'],
    [{ accion: 'gasto', monto: 100, motivo: ' ab ', categoria: 'otros' }, 'Falta el motivo'],
    [{ accion: 'gasto', monto: 100, motivo: 'Bolsas', categoria: null }, 'Elige la categoría del gasto'],
    [{ accion: 'gasto', monto: 100, motivo: 'Bolsas', categoria: 'otros' }, 'La caja chica no tiene saldo suficiente'],
    [{ accion: 'reponer_desde_caja', monto: 0, motivo: 'Fondo', categoria: null }, 'El monto debe ser mayor que cero'],
  ])('petty cash refuses %j', async (op, texto) => {
    const demo = new AlmacenamientoDemo([leche]);
    expect(await fallo(demo.operarCajaChica('CAJA01', { id: 'o', ...op }))).toBe(texto);
    expect(await demo.estadoCajaChica(15)).toEqual({ saldo: 0, movimientos: [] });
    expect(await demo.resumenTurno('CAJA01')).toBeNull();
  });
});

describe('write-offs and counts', () => {
  it('a write-off takes stock out at the last cost, known costs only', async () => {
    const demo = new AlmacenamientoDemo([leche, pan, cafe]);
    const sur = await demo.crearProveedor('Sur', null);
    await demo.registrarCompra(compra(sur.id, 'credito', [[leche, 2, 800], [pan, 1000, 1999]]));
    const merma = {
      id: 'm1',
      terminal: 'CAJA01',
      motivo: 'vencido',
      nota: null,
      creadaEn: '2025-06-02T15:00:00.000Z',
      lineas: [
        { id: 'a', productoId: leche.id, cantidad: 3, lote: 'sin lote', ubicacion: 'bodega principal' },
        { id: 'b', productoId: pan.id, cantidad: 250, lote: 'sin lote', ubicacion: 'bodega principal' },
        { id: 'c', productoId: cafe.id, cantidad: 1, lote: 'sin lote', ubicacion: 'bodega principal' },
      ],
    };
    // 3 × 800 + 250 g at 1999 the kilo (499,75 → 500); the coffee was never bought.
    expect(await demo.registrarMerma(merma)).toBe(2900);
    expect([await stock(demo, leche), await stock(demo, pan), await stock(demo, cafe)]).toEqual([9, 750, 3]);
    expect(await demo.mermasRecientes(10)).toEqual([
      { id: 'm1', motivo: 'vencido', productos: 3, unidades: 254, costo: 2900, creadaEn: '2025-06-02T15:00:00.000Z' },
    ]);
    for (const lineas of [[], [{ ...merma.lineas[0], cantidad: 0 }]]) {
      expect(await fallo(demo.registrarMerma({ ...merma, id: 'm2', lineas }))).toBe('La merma necesita productos con cantidad');
    }
    expect(await demo.mermasRecientes(10)).toHaveLength(1);
  });

  it('runs a count: one at a time, a recount replaces, the close adjusts and values the differences', async () => {
    const demo = new AlmacenamientoDemo([leche, pan, cafe]);
    const sur = await demo.crearProveedor('Sur', null);
    await demo.registrarCompra(compra(sur.id, 'credito', [[leche, 2, 800], [pan, 1000, 1200]]));
    expect(await demo.inventarioAbierto()).toBeNull();
    const id = await demo.iniciarInventario('CAJA01', 'general');
    expect(await fallo(demo.iniciarInventario('CAJA01', 'criticos'))).toBe('Ya hay una toma de inventario abierta: termínala primero');

    await demo.contarInventario(id, leche.id, 15);
    await demo.contarInventario(id, pan.id, 1250);
    await demo.contarInventario(id, cafe.id, 4);
    await demo.contarInventario(id, leche.id, 9); // 12 in stock: 3 missing
    for (const [otroId, productoId, contado, texto] of [
      ['otro', leche.id, 1, 'La toma de inventario no está abierta'],
      [id, leche.id, -1, 'La cantidad contada no puede ser negativa'],
      [id, 'nada', 1, 'El producto no existe'],
    ] as const) {
      expect(await fallo(demo.contarInventario(otroId, productoId, contado))).toBe(texto);
    }
    const abierto = (await demo.inventarioAbierto())!;
    expect(abierto).toMatchObject({ id, alcance: 'general' });
    expect(abierto.conteos.map((c) => [c.nombre, c.stockAlContar, c.contado, c.unidad])).toEqual([
      ['Leche', 12, 9, 'u'],
      ['Café', 4, 4, 'u'],
      ['Pan', 1000, 1250, 'kg'],
    ]);

    expect(await fallo(demo.cerrarInventario('CAJA01', 'otro'))).toBe('La toma de inventario no está abierta');
    expect(await demo.cerrarInventario('CAJA01', id)).toEqual({
      contados: 3,
      conDiferencia: 2,
      unidadesFaltantes: 3,
      unidadesSobrantes: 250,
      valorFaltante: 2400,
      valorSobrante: 300,
    });
    expect([await stock(demo, leche), await stock(demo, pan), await stock(demo, cafe)]).toEqual([9, 1250, 4]);
    expect(await demo.inventarioAbierto()).toBeNull();
    expect(await fallo(demo.contarInventario(id, leche.id, 1))).toBe('La toma de inventario no está abierta');
  });
});

describe('critical products', () => {
  it('takes the best sellers up to 80 % of the amount, then what was lost, then negative stock', async () => {
    const productos = [producto(1, 'A', 1000, 100), producto(2, 'B', 1000, 100), producto(3, 'C', 1000, 100), producto(4, 'D', 1000, 100), producto(5, 'E', 1000, 100)];
    const [a, b, c, d, e] = productos;
    const demo = new AlmacenamientoDemo(productos);
    const hace40 = new Date(Date.now() - 40 * 86_400_000);
    await vender(demo, a, 50);
    await vender(demo, b, 30);
    await vender(demo, c, 15);
    await vender(demo, d, 5);
    await vender(demo, e, 90, hace40); // before the window
    // 50 + 30 = 80 of 100: the first two reach 80 %; C is next but no longer taken.
    await demo.registrarMerma({
      id: 'm',
      terminal: 'CAJA01',
      motivo: 'robo',
      nota: null,
      creadaEn: new Date().toISOString(),
      lineas: [
        { id: 'x', productoId: a.id, cantidad: 1, lote: 'sin lote', ubicacion: 'bodega principal' },
        { id: 'y', productoId: d.id, cantidad: 200, lote: 'sin lote', ubicacion: 'bodega principal' },
      ],
    });
    await vender(demo, c, 100, hace40); // C goes below 0 without a reason yet
    const desde = fechaLocal(new Date(Date.now() - 30 * 86_400_000));
    expect((await demo.productosCriticos(desde, 100)).map((p) => [p.nombre, p.razon, p.stock, p.unidad])).toEqual([
      ['A', 'clase_a', 49, 'u'],
      ['B', 'clase_a', 70, 'u'],
      ['D', 'mermas', -105, 'u'],
      ['C', 'stock_negativo', -15, 'u'],
    ]);
    expect(await demo.productosCriticos(desde, 2)).toHaveLength(2);
  });

  it('with no sales there is no best seller', async () => {
    const demo = new AlmacenamientoDemo([leche]);
    expect(await demo.productosCriticos('2000-01-01', 100)).toEqual([]);
  });
});

describe('suggested orders', () => {
  const desde = () => fechaLocal(new Date(Date.now() - 28 * 86_400_000));

  it('10 sold with no supplier: none at stock 5, 2 at stock 3', async () => {
    for (const [inicial, esperado] of [
      [15, []],
      [13, [{ nombre: 'Leche', stock: 3, sugerido: 2, stockIdeal: 5, demandaDiaria: 0.36 }]],
    ] as const) {
      const demo = new AlmacenamientoDemo([{ ...leche, stock: inicial }]);
      await vender(demo, leche, 10);
      const grupos = await demo.pedidosSugeridos(desde());
      expect(grupos.flatMap((g) => g.lineas.map((l) => ({ nombre: l.nombre, stock: l.stock, sugerido: l.sugerido, stockIdeal: l.stockIdeal, demandaDiaria: l.demandaDiaria })))).toEqual(esperado);
      if (esperado.length) {
        expect(grupos[0]).toMatchObject({ proveedorId: null, proveedor: 'Sin proveedor conocido', plazoEntrega: 2, diasCobertura: 7 });
        expect(grupos[0].lineas[0].explicacion).toBe(
          'Vendes 0,4 al día. Con 2 días de entrega y 7 de cobertura necesitas 4 más 1 de seguridad; tienes 3: pide 2.',
        );
      }
    }
  });

  it('groups by the last supplier with its days, which can be changed', async () => {
    const demo = new AlmacenamientoDemo([leche, cafe, te]);
    const sur = await demo.crearProveedor('Sur', null);
    const norte = await demo.crearProveedor('Norte', null);
    await demo.registrarCompra(compra(norte.id, 'credito', [[leche, 10, 700]]));
    await demo.registrarCompra(compra(sur.id, 'credito', [[leche, 10, 800], [cafe, 1, 3000]]));
    await vender(demo, te, 28);
    await vender(demo, leche, 56);
    await vender(demo, cafe, 28);
    const grupos = await demo.pedidosSugeridos(desde());
    expect(grupos.map((g) => [g.proveedor, g.plazoEntrega, g.diasCobertura, g.lineas.map((l) => [l.nombre, l.sugerido, l.costoUnitario])])).toEqual([
      ['Sin proveedor conocido', 2, 7, [['Té', 18, null]]],
      // Leche: 2 a day × 9 + 2 of safety = 20, with 30 − 56 = −26 in stock; Café: 10 with −23.
      ['Sur', 2, 7, [['Leche', 46, 800], ['Café', 33, 3000]]],
    ]);

    expect(await fallo(demo.ajustarProveedor(sur.id, -1, 7))).toBe('Plazo de 0 o más días y cobertura de al menos 1 día');
    expect(await fallo(demo.ajustarProveedor(sur.id, 2, 0))).toBe('Plazo de 0 o más días y cobertura de al menos 1 día');
    expect(await fallo(demo.ajustarProveedor(sur.id, Number.NaN, 7))).toBe('Plazo de 0 o más días y cobertura de al menos 1 día');
    expect(await fallo(demo.ajustarProveedor('nadie', 1, 7))).toBe('El proveedor no existe');
    await demo.ajustarProveedor(sur.id, 0, 14);
    const sur2 = (await demo.pedidosSugeridos(desde())).find((g) => g.proveedorId === sur.id)!;
    expect([sur2.plazoEntrega, sur2.diasCobertura, sur2.lineas.map((l) => l.sugerido)]).toEqual([0, 14, [54, 37]]);
  });
});
