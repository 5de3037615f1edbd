// The sale screen's state changes without the page: the entry reader, adding and repricing
// lines, the line buttons, Esc, payment and what a sale can be confirmed with.

import { describe, expect, it } from 'vitest';

import {
  derivarCaja,
  estadoInicialCaja,
  leerEntradaCaja,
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

  // A scan while paying: the product goes in, the payment goes on in the way of paying, with
  // the customer and the amount typed; a code not found or a failed lookup stays there too.
  it.each([
    { medio: 'efectivo', pagaCon: '5000', conCliente: false },
    { medio: 'efectivo', pagaCon: '', conCliente: false },
    { medio: 'debito', pagaCon: '', conCliente: false },
    { medio: 'credito', pagaCon: '', conCliente: false },
    { medio: 'fiado', pagaCon: '', conCliente: true },
  ])('a scan while paying in $medio keeps the payment as chosen', ({ medio, pagaCon, conCliente }) => {
    let e = reducirCaja(base, { tipo: 'abrirPago', medio });
    e = reducirCaja(reducirCaja(e, { tipo: 'pagaCon', texto: pagaCon }), { tipo: 'cliente', cliente: conCliente ? cliente(0, 0) : null });
    const elegido = { enPago: true, medio, pagaCon, cliente: e.cliente };
    const tomar = (x: EstadoCaja) => ({ enPago: x.enPago, medio: x.medio, pagaCon: x.pagaCon, cliente: x.cliente });
    const conLeche = reducirCaja(e, agregar(leche, 1));
    expect(tomar(conLeche)).toEqual(elegido);
    expect(conLeche.carrito.map((l) => [l.productoId, l.cantidad])).toEqual([['p1', 2], ['p2', 1235]]);
    // The focus stays in the payment, the caret after what was typed.
    expect([conLeche.foco.campo, conLeche.foco.alFinal]).toEqual(['pagaCon', true]);
    const falta = reducirCaja(e, { tipo: 'noEncontrado', codigo: '7809999999999', puedeCrear: true });
    expect(tomar(falta)).toEqual(elegido);
    expect([falta.foco.campo, falta.aviso?.tipo]).toEqual(['pagaCon', 'error']);
    const fallo = reducirCaja(e, { tipo: 'aviso', aviso: { tipo: 'error', texto: 'x' }, foco: 'codigo', vaciarEntrada: true });
    expect([tomar(fallo), fallo.foco.campo]).toEqual([elegido, 'pagaCon']);
    // A code to choose from leaves the payment, keeping its way of paying and customer.
    const aElegir = reducirCaja(e, { tipo: 'salirPago', conservar: true });
    expect([aElegir.enPago, aElegir.medio, aElegir.cliente]).toEqual([false, medio, e.cliente]);
    expect(reducirCaja(aElegir, { tipo: 'abrirPago' }).medio).toBe(medio);
  });

  it('a sale cancelled forgets its customer and way of paying, as a sale recorded does', () => {
    let e = reducirCaja(base, { tipo: 'abrirPago', medio: 'fiado' });
    e = reducirCaja(e, { tipo: 'cliente', cliente: cliente(0, 0) });
    e = reducirCaja(e, { tipo: 'salirPago' });
    for (const _ of [1, 2]) e = reducirCaja(e, { tipo: 'escape' });
    expect([e.carrito.length, e.cliente, e.medio, e.pagaCon, e.buscaCliente]).toEqual([0, null, 'efectivo', '', '']);
    const otra = reducirCaja(reducirCaja(e, agregar(leche, 1)), { tipo: 'abrirPago', medio: 'fiado' });
    expect(derivarCaja(otra, reglasRegionales, instante).puedeConfirmar).toBe(false);
  });
});
