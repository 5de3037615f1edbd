import { describe, expect, it } from 'vitest';

import {
  avisoMargenBajo,
  diasHasta,
  etiquetaCategoriaCajaChica,
  margenBajo,
  margenSobreCosto,
  totalesCompra,
  vencimiento,
  type LineaCosteada,
} from '../../src/reglas/compras';
import { reglasRegionales as reglas } from '../../src/reglas/regionales';
import { leerMonto, limpiarCantidad, limpiarMonto } from '../../src/reglas/tecleo';

const hoy = '2025-06-10';
const u = (cantidad: number, costoUnitario: number): LineaCosteada => ({ cantidad, costoUnitario });
const kg = (gramos: number, costoUnitario: number): LineaCosteada => ({ cantidad: gramos, costoUnitario, unidad: 'kg' });

describe('totalesCompra', () => {
  it.each([
    // Net costs with a tax credit; costs as paid, VAT included, on the others.
    ['factura', [u(10, 1000)], { neto: 10000, iva: 1900, total: 11900 }],
    ['guia', [u(4, 2500)], { neto: 10000, iva: 1900, total: 11900 }],
    ['boleta', [u(1, 11900)], { neto: 10000, iva: 1900, total: 11900 }],
    ['sin_documento', [u(7, 1700)], { neto: 10000, iva: 1900, total: 11900 }],
    // 1,5 kilos at 2000 per kilo is 3000; on a factura 570 of VAT.
    ['factura', [kg(1500, 2000)], { neto: 3000, iva: 570, total: 3570 }],
    // 125 g at 1990 the kilo is 248,75 → 249; with a unit line beside it.
    ['boleta', [kg(125, 1990), u(2, 500)], { neto: 1050, iva: 199, total: 1249 }],
    // Halves go up: 50 × 0,19 = 9,5 → 10.
    ['factura', [u(1, 50)], { neto: 50, iva: 10, total: 60 }],
    // 119 paid is 100 net exactly; 1 peso paid is 0,84 net → 1, so no VAT.
    ['boleta', [u(1, 119)], { neto: 100, iva: 19, total: 119 }],
    ['boleta', [u(1, 1)], { neto: 1, iva: 0, total: 1 }],
    // A line without a readable quantity or without a cost counts 0; a cost of 0 is a cost.
    ['factura', [u(0, 900), u(3, 0), u(2, 100)], { neto: 200, iva: 38, total: 238 }],
    ['factura', [], { neto: 0, iva: 0, total: 0 }],
  ] as const)('%s %j', (tipo, lineas, esperado) => {
    const t = totalesCompra(lineas, tipo, reglas, hoy);
    expect(t).toEqual(esperado);
    expect(t.neto + t.iva).toBe(t.total);
  });

  it('fails before 2003-10-01, when no VAT rule is in force', () => {
    expect(() => totalesCompra([u(1, 100)], 'factura', reglas, '2003-09-30')).toThrow(
      'No hay regla de IVA vigente para CL el 2003-09-30',
    );
    expect(totalesCompra([u(1, 100)], 'factura', reglas, '2003-10-01').total).toBe(119);
  });
});

describe('margenSobreCosto', () => {
  it.each([
    [1190, 800, 20],
    [1190, 950, 5],
    [1190, 1000, 0],
    [1190, 1190, -19],
    [1190, 0, 100],
    // 12,5 % exactly goes up to 13; -12,5 % goes up to -12.
    [1190, 875, 13],
    [1190, 1125, -12],
    // 9,6 % rounds to 10: not low; 9,4 % rounds to 9: low.
    [1190, 904, 10],
    [1190, 906, 9],
    // A price per kilo against a cost per kilo.
    [5950, 4000, 20],
  ])('price %i, cost %i → %i %%', (precio, costo, esperado) => {
    expect(margenSobreCosto(precio, costo, reglas, hoy)).toBe(esperado);
  });

  it('gives nothing without a price above zero or without a VAT rule', () => {
    expect(margenSobreCosto(0, 100, reglas, hoy)).toBeUndefined();
    expect(margenSobreCosto(-5, 100, reglas, hoy)).toBeUndefined();
    expect(margenSobreCosto(1190, 800, reglas, '2001-01-01')).toBeUndefined();
  });

  it('is low below 10 %, never without a margin', () => {
    expect([9, 10, -3, undefined].map(margenBajo)).toEqual([true, false, true, false]);
  });

  it('warns naming the low products, in the plural from two', () => {
    expect(avisoMargenBajo([])).toBeNull();
    expect(avisoMargenBajo(['Leche'])).toBe(
      'Ojo: Leche queda con margen bajo el 10 %. Revisa el precio de venta (F8 en la caja).',
    );
    expect(avisoMargenBajo(['Leche', 'Pan'])).toBe(
      'Ojo: Leche, Pan quedan con margen bajo el 10 %. Revisa el precio de venta (F8 en la caja).',
    );
  });
});

describe('diasHasta and the due-date badge', () => {
  it.each([
    ['2025-06-10', 0, 'alerta', 'vence en 0 días'],
    ['2025-06-13', 3, 'alerta', 'vence en 3 días'],
    ['2025-06-14', 4, 'texto', 'vence en 4 días'],
    ['2025-06-09', -1, 'error', 'vencida hace 1 días'],
    ['2025-05-10', -31, 'error', 'vencida hace 31 días'],
    // Across a month, a year and a leap day.
    ['2025-07-01', 21, 'texto', 'vence en 21 días'],
    ['2026-06-10', 365, 'texto', 'vence en 365 días'],
  ])('due %s', (venceEn, dias, tipo, texto) => {
    expect(diasHasta(venceEn, hoy)).toBe(dias);
    expect(vencimiento(venceEn, hoy)).toEqual({ tipo, texto });
  });

  it('counts whole days whatever the local time zone does at midnight', () => {
    // Chile's winter change falls on the first Sunday of April: still one day.
    expect(diasHasta('2024-04-07', '2024-04-06')).toBe(1);
    expect(diasHasta('2024-03-01', '2024-02-28')).toBe(2);
  });

  it('without a due date there are no days and the debt is never past', () => {
    expect(diasHasta(null, hoy)).toBeUndefined();
    expect(vencimiento(null, hoy)).toEqual({ tipo: 'texto', texto: 'sin vencimiento' });
  });
});

describe('petty-cash categories', () => {
  it.each([
    ['servicios', 'Luz, agua, gas e internet'],
    ['otros', 'Otros gastos'],
    ['proveedor', 'Pago a proveedor'],
    ['reposicion', 'Reposición'],
  ])('%s', (categoria, etiqueta) => {
    expect(etiquetaCategoriaCajaChica(categoria)).toBe(etiqueta);
  });
});

describe('typed money and quantities', () => {
  it.each([
    ['1.990', 'u', '1990', '1990'],
    ['$ 2.500,50', 'u', '250050', '250050'],
    ['1,5 kg', 'kg', '15', '1,5'],
    ['abc', 'kg', '', ''],
  ])('%j by %s', (texto, unidad, monto, cantidad) => {
    expect(limpiarMonto(texto)).toBe(monto);
    expect(limpiarCantidad(texto, unidad)).toBe(cantidad);
  });

  it('an empty money field counts 0', () => {
    expect(leerMonto('')).toBe(0);
    expect(leerMonto('0450')).toBe(450);
  });
});
