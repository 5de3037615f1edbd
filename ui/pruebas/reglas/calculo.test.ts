import { describe, expect, it } from 'vitest';

import {
  aplicarDescuento,
  armarDevolucion,
  armarVenta,
  brutoLinea,
  calcularTotales,
  calcularVuelto,
  cantidadDevolvible,
  dentroDelLimite,
  etiquetaIva,
  mejorPrecio,
  montoDescuento,
  pareceNombre,
  redondearPago,
  reglaPrecioAplica,
  subtotalDevuelto,
  subtotalLinea,
  unidadesDeVenta,
  type LineaCarrito,
} from '../../src/reglas/calculo';
import { rechazoDevolucion, rechazoVenta } from '../apoyo/chequeo-nucleo';
import { reglasRegionales as reglas, type ReglasRegionales } from '../../src/reglas/regionales';
import type { PrecioEspecial, Venta, VentaDevolvible } from '../../src/registros';

function linea(productoId: string, precioUnitario: number, cantidad: number, extra: Partial<LineaCarrito> = {}) {
  const l: LineaCarrito = { productoId, codigo: `C-${productoId}`, nombre: `Producto ${productoId}`, precioUnitario, cantidad };
  return { ...l, ...extra };
}

function secuencia(prefijo: string): () => string {
  let n = 0;
  return () => `${prefijo}${++n}`;
}

// Local instants: the rules read the local clock, so tests build them in local time.
const viernes = (h: number, m: number, s = 0) => new Date(2025, 2, 7, h, m, s); // Friday 7 March 2025
const sabado = (h: number, m: number) => new Date(2025, 2, 8, h, m);
const domingo = (h: number, m: number) => new Date(2025, 2, 9, h, m);

describe('importes de línea', () => {
  it.each([
    [linea('a', 1490, 1235, { unidad: 'kg' }), 1840], // 1840.15
    [linea('a', 1000, 1, { unidad: 'kg' }), 1],
    [linea('a', 1500, 1, { unidad: 'kg' }), 2], // 1.5 up
    [linea('a', 990, 3), 2970],
  ])('bruto de %j = %i', (l, bruto) => {
    expect(brutoLinea(l)).toBe(bruto);
  });

  it('el subtotal es el bruto menos el descuento, que puede dejarlo en 0', () => {
    expect(subtotalLinea(linea('a', 1990, 2, { descuento: 500 }))).toBe(3480);
    expect(subtotalLinea(linea('a', 1990, 2, { descuento: 3980 }))).toBe(0);
    expect(subtotalLinea(linea('a', 1990, 2))).toBe(3980);
  });

  it.each([
    [{ cantidad: 0 }, 'Cantidad inválida: 0'],
    [{ cantidad: -2 }, 'Cantidad inválida: -2'],
    [{ cantidad: 1.5 }, 'Cantidad inválida: 1.5'],
    [{ descuento: -1 }, 'Descuento inválido en Producto a'],
    [{ descuento: 0.5 }, 'Descuento inválido en Producto a'],
    [{ descuento: 1001 }, 'Descuento inválido en Producto a'],
  ])('rechaza %j', (cambio, texto) => {
    expect(() => subtotalLinea({ ...linea('a', 1000, 1), ...cambio })).toThrow(texto);
  });
});

describe('precios especiales', () => {
  const porCantidad = (desdeCantidad: number | null, precio: number, id = `q${precio}`): PrecioEspecial => ({
    id,
    tipo: 'cantidad',
    desdeCantidad,
    precio,
  });
  const porHorario = (dias: number[] | null, horaDesde: string | null, horaHasta: string | null): PrecioEspecial => ({
    id: 'h',
    tipo: 'horario',
    dias,
    horaDesde,
    horaHasta,
    precio: 500,
  });

  it('por cantidad: desde 3 unidades a 900 sobre una lista de 1000', () => {
    const reglasQ = [porCantidad(3, 900)];
    expect(mejorPrecio(1000, reglasQ, 2, viernes(10, 0))).toEqual({ precio: 1000, regla: null });
    expect(mejorPrecio(1000, reglasQ, 3, viernes(10, 0))).toEqual({ precio: 900, regla: reglasQ[0] });
    expect(reglaPrecioAplica(porCantidad(null, 1), 99, viernes(10, 0))).toBe(false);
  });

  it('gana el precio más bajo; a igual precio, la regla anterior; igual a la lista nunca', () => {
    const dos = [porCantidad(1, 850), porCantidad(2, 800)];
    expect(mejorPrecio(1000, dos, 5, viernes(10, 0)).precio).toBe(800);
    const empate = [porCantidad(1, 800, 'primera'), porCantidad(2, 800, 'segunda')];
    expect(mejorPrecio(1000, empate, 5, viernes(10, 0)).regla?.id).toBe('primera');
    expect(mejorPrecio(1000, [porCantidad(1, 1000)], 5, viernes(10, 0)).regla).toBeNull();
    expect(mejorPrecio(1000, undefined, 5, viernes(10, 0))).toEqual({ precio: 1000, regla: null });
  });

  it('un producto por peso cuenta kilos enteros: la regla desde 2 aplica desde 2000 g', () => {
    expect(unidadesDeVenta(1999, 'kg')).toBe(1);
    expect(unidadesDeVenta(2000, 'kg')).toBe(2);
    expect(unidadesDeVenta(7, undefined)).toBe(7);
    expect(mejorPrecio(5000, [porCantidad(2, 4500)], unidadesDeVenta(1999, 'kg'), viernes(10, 0)).precio).toBe(5000);
  });

  const viernesNoche = porHorario([5], '22:00', '02:00');
  const manana = porHorario([1, 2, 3, 4, 5], '08:00', '12:00');
  it.each([
    ['viernes 22:00–02:00, viernes 23:30', viernesNoche, viernes(23, 30), true],
    ['viernes 22:00–02:00, viernes 22:00', viernesNoche, viernes(22, 0), true],
    ['viernes 22:00–02:00, viernes 21:59', viernesNoche, viernes(21, 59), false],
    ['viernes 22:00–02:00, sábado 01:59', viernesNoche, sabado(1, 59), true],
    ['viernes 22:00–02:00, sábado 02:00', viernesNoche, sabado(2, 0), false],
    ['viernes 22:00–02:00, sábado 23:00', viernesNoche, sabado(23, 0), false],
    ['viernes 22:00–02:00, viernes 01:00', viernesNoche, viernes(1, 0), false],
    ['jueves y viernes 22:00–02:00, viernes 01:00', porHorario([4, 5], '22:00', '02:00'), viernes(1, 0), true],
    ['sábado 22:00–02:00, domingo 01:00', porHorario([6], '22:00', '02:00'), domingo(1, 0), true],
    ['sábado 22:00–02:00, domingo 23:00', porHorario([6], '22:00', '02:00'), domingo(23, 0), false],
    ['08:00–12:00, 08:00', manana, viernes(8, 0), true],
    ['08:00–12:00, 11:59:59 (segundos ignorados)', manana, viernes(11, 59, 59), true],
    ['08:00–12:00, 12:00', manana, viernes(12, 0), false],
    ['08:00–12:00, domingo 09:00', manana, domingo(9, 0), false],
    ['desde = hasta nunca', porHorario([5], '10:00', '10:00'), viernes(10, 0), false],
    ['sin días', porHorario([], '00:00', '23:59'), viernes(10, 0), false],
    ['días ausentes', porHorario(null, '00:00', '23:59'), viernes(10, 0), false],
    ['sin hora de término', porHorario([5], '00:00', null), viernes(10, 0), false],
    ['hora sin minutos cuenta 0', porHorario([5], '9', '10'), viernes(9, 30), true],
  ])('%s', (_caso, regla, instante, aplica) => {
    expect(reglaPrecioAplica(regla, 1, instante)).toBe(aplica);
  });
});

describe('descuentos manuales', () => {
  it.each([
    [1000, 'porcentaje', 10, 100],
    [999, 'porcentaje', 12.5, 125], // 124.875
    [1990, 'porcentaje', 15, 299], // 298.5 up
    [5000, 'porcentaje', 1.13, 57], // 56.5 exactly: the typed decimal, not its binary neighbour
    [1000, 'porcentaje', 100, 1000],
    [1000, 'porcentaje', 0, 0],
    [1000, 'monto', 150.5, 151],
    [1000, 'monto', 1500, 1000],
    [1000, 'monto', Infinity, 1000],
  ] as const)('%i, %s %d → %i', (base, tipo, valor, monto) => {
    expect(montoDescuento(base, tipo, valor)).toBe(monto);
  });

  it.each([
    ['monto', -1, 'El descuento debe ser positivo'],
    ['porcentaje', Number.NaN, 'El descuento debe ser positivo'],
    ['monto', '5' as unknown as number, 'El descuento debe ser positivo'],
    ['porcentaje', 150, 'El porcentaje no puede pasar de 100'],
    ['porcentaje', 100.01, 'El porcentaje no puede pasar de 100'],
  ] as const)('rechaza %s %s', (tipo, valor, texto) => {
    expect(() => montoDescuento(1000, tipo, valor)).toThrow(texto);
  });

  it('a una línea: reemplaza su descuento y deja las demás', () => {
    const carro = [linea('a', 1000, 2, { descuento: 50 }), linea('b', 500, 1, { descuento: 20 })];
    const antes = structuredClone(carro);
    const r = aplicarDescuento(carro, 'a', 'monto', 2500);
    expect(r.map((l) => l.descuento)).toEqual([2000, 20]);
    expect(subtotalLinea(r[0])).toBe(0);
    expect(carro).toEqual(antes);
    expect(() => aplicarDescuento(carro, 'a', 'porcentaje', 150)).toThrow('El porcentaje no puede pasar de 100');
  });

  it.each([
    ['10 % sobre 1000, 2000 y 3000', [1000, 2000, 3000], 'porcentaje', 10, [100, 200, 300]],
    ['100 pesos sobre tres de 1000: el resto a la primera', [1000, 1000, 1000], 'monto', 100, [34, 33, 33]],
    ['el resto va a la primera de las más grandes', [500, 1000, 1000], 'monto', 101, [20, 41, 40]],
    ['una parte de 0 se escribe 0', [1, 1000], 'monto', 10, [0, 10]],
    // 3, 2 and 2 share 6 as 2, 1, 1; the rest of 2 does not fit in the 3 (room 1): the
    // next largest line takes what is left.
    ['el resto que no cabe pasa a las siguientes', [3, 2, 2], 'monto', 6, [3, 2, 1]],
    ['todo el total', [3, 2, 2], 'porcentaje', 100, [3, 2, 2]],
  ] as const)('a toda la venta: %s', (_caso, precios, tipo, valor, descuentos) => {
    const carro = precios.map((p, i) => linea(`p${i}`, p, 1, { descuento: 1 })); // replaced
    const r = aplicarDescuento(carro, 'toda', tipo, valor);
    expect(r.map((l) => l.descuento)).toEqual(descuentos);
    for (const l of r) expect(() => subtotalLinea(l)).not.toThrow();
  });

  it('a toda la venta de base 0 no cambia las líneas, pero rechaza un valor malo', () => {
    const carro = [linea('a', 0, 2)];
    expect(aplicarDescuento(carro, 'toda', 'monto', 100)).toEqual(carro);
    expect(() => aplicarDescuento(carro, 'toda', 'monto', -1)).toThrow('El descuento debe ser positivo');
  });

  it('cualquier descuento casi total reparte sin pasar el bruto de una línea', () => {
    const precios = [7, 5, 5, 3, 3, 1, 1, 1];
    const carro = precios.map((p, i) => linea(`p${i}`, p, 1 + (i % 2)));
    const base = carro.reduce((s, l) => s + brutoLinea(l), 0);
    for (let d = 0; d <= base; d++) {
      const r = aplicarDescuento(carro, 'toda', 'monto', d);
      expect(r.reduce((s, l) => s + (l.descuento ?? 0), 0)).toBe(d);
      for (const l of r) expect(l.descuento).toBeLessThanOrEqual(brutoLinea(l));
    }
  });
});

describe('totales e IVA', () => {
  const fecha = '2025-03-07';
  it.each([
    [[1190], 1000, 190],
    [[1000], 840, 160], // 840.34
    [[0], 0, 0],
    [[595, 595], 1000, 190],
    [[1], 1, 0], // 0.84 → 1
  ])('líneas %j: neto %i, iva %i', (subtotales, neto, iva) => {
    const t = calcularTotales(subtotales.map((s, i) => linea(`p${i}`, s, 1)), reglas, fecha);
    expect(t).toEqual({ total: neto + iva, neto, iva, tasaIvaPb: 1900 });
  });

  it('rechaza un día sin regla de IVA, precios sin impuesto y una línea mala', () => {
    const l = [linea('a', 1000, 1)];
    expect(() => calcularTotales(l, reglas, '2003-09-30')).toThrow('No hay regla de IVA vigente para CL el 2003-09-30');
    const sinImpuesto: ReglasRegionales = { ...reglas, iva: [{ ...reglas.iva[0], preciosIncluyenImpuesto: false }] };
    expect(() => calcularTotales(l, sinImpuesto, fecha)).toThrow('Solo se soportan precios con impuesto incluido');
    expect(() => calcularTotales([linea('a', 1000, 0)], reglas, fecha)).toThrow('Cantidad inválida: 0');
  });
});

describe('redondeo del efectivo y vuelto', () => {
  it.each([
    [1005, 'efectivo', 1000, -5],
    [1006, 'efectivo', 1010, 4],
    [1235, 'efectivo', 1230, -5],
    [1236, 'efectivo', 1240, 4],
    [1230, 'efectivo', 1230, 0],
    [1001, 'efectivo', 1000, -1],
    [1009, 'efectivo', 1010, 1],
    [3, 'efectivo', 0, -3],
    [1005, 'debito', 1005, 0],
    [1005, 'credito', 1005, 0],
    [1005, 'fiado', 1005, 0],
  ])('%i en %s cobra %i', (total, medio, cobrado, ajuste) => {
    expect(redondearPago(total, medio, reglas, '2025-03-07')).toEqual({
      medio,
      totalDocumento: total,
      ajusteRedondeo: ajuste,
      totalCobrado: cobrado,
    });
  });

  it('antes de la ley no redondea; otra regla lleva su múltiplo y su corte', () => {
    expect(redondearPago(1005, 'efectivo', reglas, '2017-10-31').totalCobrado).toBe(1005);
    const cincuenta: ReglasRegionales = { ...reglas, redondeo: [{ ...reglas.redondeo[0], multiplo: 50 }] };
    expect(redondearPago(1025, 'efectivo', cincuenta, '2025-01-01').totalCobrado).toBe(1000);
    expect(redondearPago(1026, 'efectivo', cincuenta, '2025-01-01').totalCobrado).toBe(1050);
  });

  it('el vuelto es lo recibido menos lo cobrado; lo que no alcanza se rechaza', () => {
    expect(calcularVuelto({ totalCobrado: 3990 }, 5000)).toBe(1010);
    expect(calcularVuelto({ totalCobrado: 3990 }, 3990)).toBe(0);
    expect(() => calcularVuelto({ totalCobrado: 3990 }, 3989)).toThrow('El monto recibido no alcanza para pagar');
  });
});

describe('armarVenta', () => {
  const instante = new Date('2025-03-07T15:04:05.678Z');
  const carro = [
    linea('pan', 1490, 1235, { unidad: 'kg', nombre: 'Pan amasado' }),
    linea('leche', 1000, 2, { descuento: 0 }),
    linea('cafe', 3990, 1, { descuento: 500 }),
  ];

  it('arma el registro completo de una venta en efectivo', () => {
    const venta = armarVenta('CAJA01', carro, 'efectivo', 10000, reglas, instante, undefined, secuencia('id-'));
    // 1840 + 2000 + 3490 = 7330; neto 6160 (6159.66), iva 1170.
    expect(venta).toEqual({
      id: 'id-1',
      terminal: 'CAJA01',
      creadaEn: '2025-03-07T15:04:05.678Z',
      pais: 'CL',
      totales: { total: 7330, neto: 6160, iva: 1170, tasaIvaPb: 1900 },
      lineas: [
        {
          id: 'id-2',
          productoId: 'pan',
          codigo: 'C-pan',
          nombre: 'Pan amasado',
          precioUnitario: 1490,
          cantidad: 1235,
          subtotal: 1840,
          lote: 'sin lote',
          ubicacion: 'bodega principal',
          unidad: 'kg',
        },
        {
          id: 'id-3',
          productoId: 'leche',
          codigo: 'C-leche',
          nombre: 'Producto leche',
          precioUnitario: 1000,
          cantidad: 2,
          subtotal: 2000,
          lote: 'sin lote',
          ubicacion: 'bodega principal',
        },
        {
          id: 'id-4',
          productoId: 'cafe',
          codigo: 'C-cafe',
          nombre: 'Producto cafe',
          precioUnitario: 3990,
          cantidad: 1,
          subtotal: 3490,
          descuento: 500,
          lote: 'sin lote',
          ubicacion: 'bodega principal',
        },
      ],
      pagos: [
        {
          id: 'id-5',
          medio: 'efectivo',
          totalDocumento: 7330,
          ajusteRedondeo: 0,
          totalCobrado: 7330,
          montoRecibido: 10000,
          vuelto: 2670,
        },
      ],
    });
    expect(Object.keys(venta)).not.toContain('clienteId');
    expect(rechazoVenta(venta)).toBeNull();
  });

  it.each([
    ['efectivo sin monto recibido', 'efectivo', undefined, 3995, { totalCobrado: 3990, montoRecibido: 3990, vuelto: 0 }],
    ['efectivo con monto en blanco', 'efectivo', null, 3996, { totalCobrado: 4000, montoRecibido: 4000, vuelto: 0 }],
    ['efectivo de 5000 sobre 3990', 'efectivo', 5000, 3994, { totalCobrado: 3990, montoRecibido: 5000, vuelto: 1010 }],
    ['débito ignora lo recibido', 'debito', 5000, 3995, { totalCobrado: 3995, montoRecibido: 3995, vuelto: 0 }],
  ] as const)('%s', (_caso, medio, recibido, precio, esperado) => {
    const venta = armarVenta('CAJA01', [linea('a', precio, 1)], medio, recibido, reglas, instante);
    expect(venta.pagos).toHaveLength(1);
    expect(venta.pagos[0]).toMatchObject(esperado);
    expect(rechazoVenta(venta)).toBeNull();
  });

  it('una venta fiada lleva el cliente', () => {
    const venta = armarVenta('CAJA01', [linea('a', 1005, 1)], 'fiado', undefined, reglas, instante, 'cli-1');
    expect(venta.clienteId).toBe('cli-1');
    expect(venta.pagos[0]).toMatchObject({ totalCobrado: 1005, ajusteRedondeo: 0 });
    expect(rechazoVenta(venta)).toBeNull();
  });

  it('identificadores nuevos de versión 7, distintos en cada registro', () => {
    const venta = armarVenta('CAJA01', carro, 'debito', undefined, reglas, instante);
    const ids = [venta.id, ...venta.lineas.map((l) => l.id), venta.pagos[0].id];
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it('rechaza una venta vacía, un pago que no alcanza y una línea mala', () => {
    expect(() => armarVenta('CAJA01', [], 'efectivo', 0, reglas, instante)).toThrow('La venta no tiene productos');
    expect(() => armarVenta('CAJA01', [linea('a', 1000, 1)], 'efectivo', 999, reglas, instante)).toThrow(
      'El monto recibido no alcanza para pagar',
    );
    expect(() => armarVenta('CAJA01', [linea('a', 1000, 1, { descuento: 1001 })], 'debito', 0, reglas, instante)).toThrow(
      'Descuento inválido en Producto a',
    );
  });
});

// What obtener_venta would answer for a sale, with what earlier returns took back.
function devolvible(venta: Venta, devueltas: Record<string, number> = {}, reembolsado = 0): VentaDevolvible {
  return {
    id: venta.id,
    folio: 'CAJA01-000007',
    tipo: 'venta',
    creadaEn: venta.creadaEn,
    total: venta.totales.total,
    totalCobrado: venta.pagos.reduce((s, p) => s + p.totalCobrado, 0),
    reembolsado,
    lineas: venta.lineas.map((l) => ({
      id: l.id,
      productoId: l.productoId,
      codigo: l.codigo,
      nombre: l.nombre,
      precioUnitario: l.precioUnitario,
      cantidad: l.cantidad,
      subtotal: l.subtotal,
      devuelta: devueltas[l.id] ?? 0,
      unidad: l.unidad ?? 'u',
    })),
    pagos: venta.pagos.map((p) => ({ medio: p.medio, totalCobrado: p.totalCobrado })),
  };
}

describe('devoluciones', () => {
  const instante = new Date('2025-03-08T12:00:00.000Z');
  const vender = (carro: LineaCarrito[], medio = 'efectivo') =>
    armarVenta('CAJA01', carro, medio, undefined, reglas, new Date('2025-03-07T12:00:00.000Z'), undefined, secuencia('v'));
  const devolver = (origen: VentaDevolvible, cantidades: Record<string, number>) =>
    armarDevolucion({ origen, cantidades, terminal: 'CAJA01', reglas, instante, generarId: secuencia('d') });

  it('una devolución parcial en efectivo de 506 reembolsa 510; la del resto, lo que queda', () => {
    // 506 + 500 = 1006, collected 1010.
    const venta = vender([linea('a', 506, 1), linea('b', 500, 1)]);
    const primera = devolver(devolvible(venta), { v2: 1 });
    expect(primera).toEqual({
      id: 'd2',
      ventaOrigenId: 'v1',
      terminal: 'CAJA01',
      creadaEn: '2025-03-08T12:00:00.000Z',
      pais: 'CL',
      totales: { total: 506, neto: 425, iva: 81, tasaIvaPb: 1900 },
      lineas: [{ id: 'd1', lineaOrigenId: 'v2', cantidad: 1, subtotal: 506 }],
      pago: { id: 'd3', medio: 'efectivo', totalDocumento: 506, ajusteRedondeo: 4, totalCobrado: 510 },
    });
    expect(rechazoDevolucion(primera, devolvible(venta))).toBeNull();

    const despues = devolvible(venta, { v2: 1 }, 510);
    const resto = devolver(despues, { v3: 1 });
    expect(resto.pago).toMatchObject({ totalDocumento: 500, ajusteRedondeo: 0, totalCobrado: 500 });
    expect(rechazoDevolucion(resto, despues)).toBeNull();
  });

  it('la devolución que completa la venta reembolsa exactamente lo cobrado menos lo reembolsado', () => {
    const venta = vender([linea('a', 1003, 3), linea('b', 2, 1)]); // 3011, collected 3010
    const despues = devolvible(venta, { v2: 1 }, 1000);
    const d = devolver(despues, { v2: 2, v3: 1 });
    expect(d.totales.total).toBe(2008);
    expect(d.pago).toMatchObject({ totalDocumento: 2008, ajusteRedondeo: 2, totalCobrado: 2010 });
    expect(rechazoDevolucion(d, despues)).toBeNull();
  });

  it('una línea ya devuelta entera cuenta como completa', () => {
    const venta = vender([linea('a', 1003, 1), linea('b', 7, 1)]); // 1010
    const despues = devolvible(venta, { v2: 1 }, 1000);
    expect(devolver(despues, { v3: 1 }).pago.totalCobrado).toBe(10);
  });

  it('devuelve la parte del subtotal con sus descuentos, también de una línea por peso', () => {
    const venta = vender([linea('a', 1000, 3, { descuento: 100 }), linea('queso', 8990, 333, { unidad: 'kg' })]);
    const origen = devolvible(venta);
    expect(origen.lineas.map(cantidadDevolvible)).toEqual([3, 333]);
    expect(subtotalDevuelto(origen.lineas[0], 1)).toBe(967); // 2900 / 3 = 966.67
    expect(subtotalDevuelto(origen.lineas[1], 111)).toBe(998); // 2994 × 111 / 333 = 998
    const d = devolver(origen, { v2: 2, v3: 111 });
    expect(d.lineas.map((l) => l.subtotal)).toEqual([1933, 998]);
    expect(rechazoDevolucion(d, origen)).toBeNull();
  });

  it('el redondeo de una parcial nunca pide más de lo que queda por reembolsar', () => {
    // 506 + 506 + 1 = 1013, collected 1010; the first partial return already took 510.
    const venta = vender([linea('a', 506, 1), linea('b', 506, 1), linea('c', 1, 1)]);
    const despues = devolvible(venta, { v2: 1 }, 510);
    const d = devolver(despues, { v3: 1 });
    expect(d.pago).toMatchObject({ totalDocumento: 506, ajusteRedondeo: -6, totalCobrado: 500 });
    expect(rechazoDevolucion(d, despues)).toBeNull();
  });

  it('lineas de subtotal 0 que no completan la venta dan un reembolso de 0, que el núcleo rechaza', () => {
    const venta = vender([linea('a', 1000, 1), linea('regalo', 500, 1, { descuento: 500 })]);
    const d = devolver(devolvible(venta), { v3: 1 });
    expect(d.pago.totalCobrado).toBe(0);
    expect(rechazoDevolucion(d, devolvible(venta))).toBe('El reembolso supera lo que queda por devolver de la venta');
  });

  it('un reembolso con débito no se redondea', () => {
    const venta = vender([linea('a', 506, 2)], 'debito');
    expect(devolver(devolvible(venta), { v2: 1 }).pago).toMatchObject({ medio: 'debito', totalCobrado: 506 });
  });

  it.each([
    ['una devolución', (o: VentaDevolvible) => ({ ...o, tipo: 'devolucion' }), { v2: 1 }, 'Solo se pueden devolver ventas'],
    [
      'dos pagos',
      (o: VentaDevolvible) => ({ ...o, pagos: [...o.pagos, ...o.pagos] }),
      { v2: 1 },
      'Esta venta tiene varios pagos: la devolución aún no la soporta',
    ],
    ['nada elegido', (o: VentaDevolvible) => o, { v2: 0, otra: 3 }, 'Elige al menos un producto para devolver'],
    ['más de lo devolvible', (o: VentaDevolvible) => o, { v2: 3 }, 'De «Producto a» se pueden devolver 2'],
    ['cantidad no entera', (o: VentaDevolvible) => o, { v2: 1.5 }, 'De «Producto a» se pueden devolver 2'],
    [
      'ya devuelta en parte',
      (o: VentaDevolvible) => ({ ...o, lineas: [{ ...o.lineas[0], devuelta: 1 }] }),
      { v2: 2 },
      'De «Producto a» se pueden devolver 1',
    ],
  ])('rechaza %s', (_caso, cambiar, cantidades, texto) => {
    const origen = cambiar(devolvible(vender([linea('a', 1000, 2)])));
    expect(() => devolver(origen, cantidades)).toThrow(texto);
  });
});

describe('reglas pequeñas', () => {
  it.each([
    [{ limiteCredito: 0, saldo: 999999 }, 1, true],
    [{ limiteCredito: 10000, saldo: 9000 }, 1000, true],
    [{ limiteCredito: 10000, saldo: 9000 }, 1001, false],
  ])('dentroDelLimite(%j, %i) = %s', (cliente, monto, si) => {
    expect(dentroDelLimite(cliente, monto)).toBe(si);
  });

  it.each([
    ['pan', true],
    ['  té ', true],
    ['Ñu', true],
    ['日本', true],
    ['7801234567890', false],
    ['3*7801234', false],
    ['2*pan', false],
    ['a', false],
    ['  ', false],
    ['A1', true],
  ])('pareceNombre(%j) = %s', (texto, si) => {
    expect(pareceNombre(texto)).toBe(si);
  });

  it.each([
    [1900, '19 %'],
    [1950, '19.5 %'],
    [0, '0 %'],
    [1, '0.01 %'],
  ])('etiquetaIva(%i) = %s', (tasa, texto) => {
    expect(etiquetaIva(tasa)).toBe(texto);
  });
});
