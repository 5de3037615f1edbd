// The sale screen's state changes without the page: the entry reader, adding and repricing
// lines, the line buttons, Esc, payment and what a sale can be confirmed with.

import { describe, expect, it } from 'vitest';

import {
  derivarCaja,
  estadoInicialCaja,
  leerEntradaCaja,
  empiezaTanda,
  esEscaneo,
  lecturasDeEscaneo,
  leerEscaneoEnCantidad,
  reducirCaja,
  type AccionCaja,
  type EstadoCaja,
} from '../../src/reglas/caja';
import { reglasRegionales } from '../../src/reglas/regionales';
import type { Cliente, Producto } from '../../src/registros';

const instante = new Date('2025-03-10T14:30:00');
const leche: Producto = {
  id: 'p1',
  codigo: '9101',
  nombre: 'Leche',
  precioUnitario: 1090,
  stock: 10,
  unidad: 'u',
  preciosEspeciales: [{ id: 'e1', tipo: 'cantidad', desdeCantidad: 6, precio: 990 }],
};
const pan: Producto = { id: 'p2', codigo: '20', nombre: 'Pan', precioUnitario: 1990, stock: 5000, unidad: 'kg' };

function aplicar(...acciones: AccionCaja[]): EstadoCaja {
  return acciones.reduce(reducirCaja, estadoInicialCaja);
}
const agregar = (producto: Producto, cantidad: number): AccionCaja => ({ tipo: 'agregar', producto, cantidad, origen: 'codigo', instante });

describe('leerEntradaCaja', () => {
  it.each([
    ['7801234', { cantidad: null, codigo: '7801234' }],
    [' 3*9101 ', { cantidad: '3', codigo: '9101' }],
    ['0,250*20', { cantidad: '0,250', codigo: '20' }],
    ['1.5*20', { cantidad: '1.5', codigo: '20' }],
    ['*9101', { cantidad: '', codigo: '9101' }],
    ['0*9101', undefined],
    ['1,2345*20', undefined],
    ['3*', undefined],
    ['a b', undefined],
    ['3**9101', undefined],
    ['', undefined],
  ])('%j', (texto, esperado) => {
    expect(leerEntradaCaja(texto)).toEqual(esperado);
  });
});

describe('a code scanned into the quantity field', () => {
  it.each([
    // The scan replaced the selected "1": the quantity is that 1, the code all of the text.
    ['7802000000017', { antes: '1', conservado: '' }, { cantidad: '1', codigo: '7802000000017' }],
    // A code that begins like the quantity it replaced.
    ['1234567890128', { antes: '1', conservado: '' }, { cantidad: '1', codigo: '1234567890128' }],
    // The cashier typed 3, then scanned after it.
    ['37802000000017', { antes: '3', conservado: '3' }, { cantidad: '3', codigo: '7802000000017' }],
    // A weight typed, then the scan; a weighed product left empty has no quantity.
    ['0,578020000', { antes: '0,5', conservado: '0,5' }, { cantidad: '0,5', codigo: '78020000' }],
    ['78020000', { antes: '', conservado: '' }, { cantidad: '', codigo: '78020000' }],
    // An EAN-8 is the shortest scan; seven digits are a quantity.
    ['7802000', { antes: '1', conservado: '' }, undefined],
    ['37802000', { antes: '3', conservado: '3' }, undefined],
    ['12', { antes: '1', conservado: '1' }, undefined],
    ['1,5', null, undefined],
    // Nothing known of how it was typed: all of it is the code.
    ['78020000', null, { cantidad: '', codigo: '78020000' }],
  ])('%j after %j', (texto, tanda, esperado) => {
    expect(leerEscaneoEnCantidad(texto, tanda)).toEqual(esperado);
  });

  it('starts a new run of keys after a pause, unless the run before was a scanner held up by a busy machine', () => {
    expect(empiezaTanda(100, { teclas: 1, rapida: true })).toBe(false);
    // The cashier's 3, then the scan.
    expect(empiezaTanda(600, { teclas: 1, rapida: true })).toBe(true);
    // A cashier's 12, typed by hand.
    expect(empiezaTanda(600, { teclas: 2, rapida: false })).toBe(true);
    // A scanner's first digits, then a stall: the same scan.
    expect(empiezaTanda(600, { teclas: 5, rapida: true })).toBe(false);
  });
});

describe('the cart', () => {
  it('adds to an existing line, reprices it for the new quantity and drops its manual discount; the line keeps its place', () => {
    let e = aplicar(agregar(leche, 2), agregar(pan, 1235));
    e = reducirCaja(e, { tipo: 'descuento', alcance: 'p1', tipoDescuento: 'monto', valor: 100 });
    expect(e.carrito[0].descuento).toBe(100);
    e = reducirCaja(e, agregar(leche, 4));
    expect(e.carrito.map((l) => [l.productoId, l.cantidad, l.precioUnitario, l.descuento])).toEqual([
      ['p1', 6, 990, undefined],
      ['p2', 1235, 1990, undefined],
    ]);
    expect(e.carrito[1].unidad).toBe('kg');
    expect(e.ultimoTocado).toBe('p1');
  });

  it('line buttons: "−" below 1 removes, a weighed line only goes with "−", the price follows the quantity', () => {
    let e = aplicar(agregar(leche, 6), agregar(pan, 500));
    e = reducirCaja(e, { tipo: 'cambiarLinea', productoId: 'p1', paso: -1, instante });
    expect(e.carrito[0]).toMatchObject({ cantidad: 5, precioUnitario: 1090 });
    e = reducirCaja(e, { tipo: 'cambiarLinea', productoId: 'p2', paso: 1, instante });
    expect(e.carrito[1].cantidad).toBe(500);
    e = reducirCaja(e, { tipo: 'cambiarLinea', productoId: 'p2', paso: -1, instante });
    expect(e.carrito.map((l) => l.productoId)).toEqual(['p1']);
    e = reducirCaja(aplicar(agregar(leche, 1)), { tipo: 'cambiarLinea', productoId: 'p1', paso: -1, instante });
    expect(e.carrito).toEqual([]);
  });

  it('choosing a product shows its code and asks for "1", or for a weight', () => {
    const e = aplicar({ tipo: 'elegir', producto: leche, origen: 'busqueda' });
    expect([e.entrada, e.cantidad, e.origen, e.foco.campo]).toEqual(['9101', '1', 'busqueda', 'cantidad']);
    expect(aplicar({ tipo: 'elegir', producto: pan, origen: 'codigo' }).cantidad).toBe('');
    // Typing in the code field drops the choice; the quantity field keeps what its unit allows.
    expect(reducirCaja(e, { tipo: 'entrada', texto: '91' }).seleccionado).toBeNull();
    expect(reducirCaja(e, { tipo: 'cantidad', texto: '1,5a' }).cantidad).toBe('15');
    const p = aplicar({ tipo: 'elegir', producto: pan, origen: 'codigo' }, { tipo: 'cantidad', texto: '0,5 kg' });
    expect(p.cantidad).toBe('0,5');
  });

  it('Esc clears a choice, then arms the cancel, then empties the cart; an addition disarms it', () => {
    let e = aplicar(agregar(leche, 1), { tipo: 'elegir', producto: pan, origen: 'codigo' });
    e = reducirCaja(e, { tipo: 'escape' });
    expect([e.seleccionado, e.carrito.length, e.cancelarArmado]).toEqual([null, 1, false]);
    e = reducirCaja(e, { tipo: 'escape' });
    expect([e.cancelarArmado, e.aviso?.texto]).toEqual([true, 'Presiona Esc otra vez para cancelar la venta']);
    e = reducirCaja(reducirCaja(e, agregar(leche, 1)), { tipo: 'escape' });
    expect(e.carrito.length).toBe(1);
    e = reducirCaja(e, { tipo: 'escape' });
    expect([e.carrito.length, e.aviso?.texto]).toEqual([0, 'Venta cancelada']);
  });
});

describe('payment', () => {
  const cliente = (saldo: number, limiteCredito: number): Cliente => ({ id: 'c1', nombre: 'Ana', rut: null, telefono: null, limiteCredito, saldo });
  const base = aplicar(agregar(leche, 1), agregar(pan, 1235)); // 1.090 + 2.458 = 3.548

  it.each([
    ['efectivo', '', null, true, 0, 3550],
    ['efectivo', '3000', null, false, null, 3550],
    ['efectivo', '5000', null, true, 1450, 3550],
    ['debito', '', null, true, 0, 3548],
    ['fiado', '', null, false, null, 3548],
    ['fiado', '', cliente(0, 0), true, null, 3548],
    ['fiado', '', cliente(9000, 10000), false, null, 3548],
    ['fiado', '', cliente(6452, 10000), true, null, 3548],
  ] as const)('%s, paga con %j, cliente %j', (medio, pagaCon, c, puede, vuelto, cobrado) => {
    let e = reducirCaja(base, { tipo: 'abrirPago', medio });
    e = reducirCaja(reducirCaja(e, { tipo: 'pagaCon', texto: pagaCon }), { tipo: 'cliente', cliente: c });
    const d = derivarCaja(e, reglasRegionales, instante);
    expect([d.pago.totalCobrado, d.puedeConfirmar, d.vuelto]).toEqual([cobrado, puede, vuelto]);
  });

  it('payment needs a cart; leaving it goes back to cash; "Paga con" keeps only digits', () => {
    expect(reducirCaja(estadoInicialCaja, { tipo: 'abrirPago' }).enPago).toBe(false);
    let e = reducirCaja(base, { tipo: 'medio', medio: 'credito' });
    expect([e.enPago, e.medio]).toEqual([true, 'credito']);
    e = reducirCaja(e, { tipo: 'salirPago' });
    expect([e.enPago, e.medio]).toEqual([false, 'efectivo']);
    expect(reducirCaja(e, { tipo: 'pagaCon', texto: '$10.000' }).pagaCon).toBe('10000');
  });

  it('the customer search starts empty in each payment and is emptied by a customer chosen, leaving or a sale', () => {
    const buscando = reducirCaja(reducirCaja(base, { tipo: 'abrirPago', medio: 'fiado' }), { tipo: 'buscaCliente', texto: 'Ros' });
    expect(buscando.buscaCliente).toBe('Ros');
    expect(reducirCaja(buscando, { tipo: 'cliente', cliente: cliente(0, 0) }).buscaCliente).toBe('');
    expect(reducirCaja(buscando, { tipo: 'salirPago' }).buscaCliente).toBe('');
    expect(reducirCaja(buscando, { tipo: 'medio', medio: 'debito' }).buscaCliente).toBe('');
    const otraVez = reducirCaja(reducirCaja(buscando, { tipo: 'salirPago' }), { tipo: 'abrirPago', medio: 'fiado' });
    expect([otraVez.enPago, otraVez.buscaCliente]).toEqual([true, '']);
  });
});

describe('the readings of a scan at the end of a field', () => {
  it.each([
    // The scan replaced the selected 1: all of it the code first, then a hand-typed quantity.
    ['7802000000017', '1', false, [{ cantidad: '1', codigo: '7802000000017' }, { cantidad: '7', codigo: '802000000017' }, { cantidad: '78', codigo: '02000000017' }, { cantidad: '780', codigo: '2000000017' }]],
    // 3 typed, then the scan: the second reading is the right one.
    ['378020000', '1', false, [{ cantidad: '1', codigo: '378020000' }, { cantidad: '3', codigo: '78020000' }]],
    // A weight in front of the code; "0," is no quantity.
    ['0,578020000', '', true, [{ cantidad: '0,5', codigo: '78020000' }]],
    // A quantity of 0 is no reading; seven digits are no scan.
    ['078020000', '1', false, [{ cantidad: '1', codigo: '078020000' }]],
    ['7802000', '1', false, []],
    ['12', '1', false, []],
  ])('%j (before it, %j)', (texto, antes, porPeso, esperado) => {
    expect(lecturasDeEscaneo(texto, antes, porPeso)).toEqual(esperado);
  });

  it('takes eight digits or more where an amount goes as a scan', () => {
    expect(['7803000000116', '78030001', ' 78030001 '].map(esEscaneo)).toEqual([true, true, true]);
    expect(['', '1000', '9999999', '20000x', '1.000.000'].map(esEscaneo)).toEqual([false, false, false, false, false]);
  });
});
