import { describe, expect, it } from 'vitest';

import {
  barrasPorDia,
  barrasPorHora,
  diaMes,
  horaDelDia,
  margenPorcentual,
  masVendidos,
  periodoConAnterior,
  porcentajeAcumulado,
  promedioPorVenta,
  sumarDias,
  textoComparacion,
  variacionPorcentual,
} from '../../src/reglas/reportes';

const totales = (...t: number[]) => t.map((total) => ({ total }));

describe('running share of the day', () => {
  it.each([
    [[500, 300, 200], 1000, [50, 80, 100]],
    [[500, 300, 200], 0, [0, 0, 0]], // a whole of 0: every row 0 % (and highlighted)
    [[500, 300], -200, [0, 0]], // returns above sales
    [[1, 1, 1], 3, [33, 67, 100]],
    [[125], 1000, [13]], // 12.5 rounds up
    [[], 1000, []],
  ])('%j of %i', (items, entero, esperado) => {
    expect(porcentajeAcumulado(totales(...items), entero)).toEqual(esperado);
  });
});

describe('periods and the one before', () => {
  it.each([
    // [key, today, desde, hasta, anterior.desde, anterior.hasta]
    ['dia', '2025-03-01', '2025-03-01', '2025-03-01', '2025-02-28', '2025-02-28'],
    ['dia', '2025-01-01', '2025-01-01', '2025-01-01', '2024-12-31', '2024-12-31'],
    ['semana', '2025-03-10', '2025-03-10', '2025-03-10', '2025-03-03', '2025-03-03'], // a Monday
    ['semana', '2025-03-16', '2025-03-10', '2025-03-16', '2025-03-03', '2025-03-09'], // a Sunday
    ['semana', '2025-03-13', '2025-03-10', '2025-03-13', '2025-03-03', '2025-03-06'],
    ['semana', '2025-01-02', '2024-12-30', '2025-01-02', '2024-12-23', '2024-12-26'],
    ['mes', '2025-03-31', '2025-03-01', '2025-03-31', '2025-02-01', '2025-02-28'],
    ['mes', '2024-03-31', '2024-03-01', '2024-03-31', '2024-02-01', '2024-02-29'],
    ['mes', '2025-03-15', '2025-03-01', '2025-03-15', '2025-02-01', '2025-02-15'],
    ['mes', '2025-03-28', '2025-03-01', '2025-03-28', '2025-02-01', '2025-02-28'],
    ['mes', '2025-01-01', '2025-01-01', '2025-01-01', '2024-12-01', '2024-12-01'],
    ['mes', '2025-05-31', '2025-05-01', '2025-05-31', '2025-04-01', '2025-04-30'],
  ])('%s on %s', (clave, hoy, desde, hasta, aDesde, aHasta) => {
    expect(periodoConAnterior(clave, hoy)).toEqual({ desde, hasta, anterior: { desde: aDesde, hasta: aHasta } });
  });

  it.each([
    ['2025-02-28', 1, '2025-03-01'],
    ['2024-02-28', 1, '2024-02-29'],
    ['2025-01-01', -1, '2024-12-31'],
    ['2025-03-31', -31, '2025-02-28'],
    ['2025-03-09', 0, '2025-03-09'],
  ])('sumarDias(%s, %i) = %s', (fecha, n, esperado) => {
    expect(sumarDias(fecha, n)).toBe(esperado);
  });
});

describe('changes, margins and averages in whole per cent', () => {
  it.each([
    [0, 500, -100],
    [150, 100, 50],
    [100, -200, 150],
    [5, 0, undefined],
    [0, 0, undefined],
    [-300, -200, -50],
    [1125, 1000, 13], // 12.5 → 13
    [875, 1000, -12], // −12.5 → −12
  ])('variacionPorcentual(%i, %i) = %s', (actual, anterior, esperado) => {
    expect(variacionPorcentual(actual, anterior)).toBe(esperado);
  });

  it.each([
    [250, 1000, 25],
    [-10, 1000, -1],
    [100, 0, undefined],
    [100, -50, undefined],
    [1, 3, 33],
  ])('margenPorcentual(%i, %i) = %s', (utilidad, neto, esperado) => {
    expect(margenPorcentual(utilidad, neto)).toBe(esperado);
  });

  it.each([
    [10000, 3, 3333],
    [10001, 2, 5001], // 5000.5 up
    [-3001, 2, -1500], // −1500.5 toward +∞
    [500, 0, 0],
  ])('average of %i over %i sales is %i', (total, ventas, esperado) => {
    expect(promedioPorVenta(total, ventas)).toBe(esperado);
  });

  it.each([
    [1500, 1000, 'ayer', '▲ 50 % vs ayer', 'sube'],
    [1000, 1000, 'ayer', '▲ 0 % vs ayer', 'sube'],
    [500, 1000, 'la semana pasada a esta altura', '▼ 50 % vs la semana pasada a esta altura', 'baja'],
    [500, 0, 'el mes pasado a esta altura', 'sin datos de el mes pasado a esta altura', 'sin_datos'],
  ])('%i against %i: %s', (a, b, t, texto, tono) => {
    expect(textoComparacion(a, b, t)).toEqual({ texto, tono });
  });
});

describe('bars', () => {
  it.each([
    [[5000, 2500, -1000], [100, 50, 0]], // a negative hour draws nothing
    [[0, 0], [0, 0]], // scale at least 1
    [[-400], [0]],
    [[1, 3], [100 / 3, 100]],
  ])('by hour %j', (t, esperado) => {
    expect(barrasPorHora(t)).toEqual(esperado);
  });

  it.each([
    [[4000, -2000, 1000], [100, 50, 25]], // a loss draws as long as a gain of its size
    [[-800, 200], [100, 25]],
    [[0], [0]],
  ])('by day %j', (u, esperado) => {
    expect(barrasPorDia(u)).toEqual(esperado);
  });
});

describe('best sellers and labels', () => {
  it('takes the five highest quantities; equal ones keep the order received', () => {
    const p = (codigo: string, cantidad: number) => ({ codigo, cantidad });
    const lista = [p('a', 3), p('b', 1500), p('c', 3), p('d', 7), p('e', 3), p('f', 3), p('g', 1)];
    expect(masVendidos(lista).map((x) => x.codigo)).toEqual(['b', 'd', 'a', 'c', 'e']);
    expect(lista[0].codigo).toBe('a'); // the list received stays as it was
  });

  it('writes the day as DD-MM and the hour as HH:00', () => {
    expect(diaMes('2025-03-07')).toBe('07-03');
    expect(horaDelDia(9)).toBe('09:00');
    expect(horaDelDia(23)).toBe('23:00');
  });
});
