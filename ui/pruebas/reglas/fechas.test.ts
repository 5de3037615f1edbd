// Dates as the page shows and takes them, day-month-year, and back to YYYY-MM-DD.

import { describe, expect, it } from 'vitest';

import { dentroDeRango, fechaDia, leerFechaDia, tecleoFecha, tecleoHora } from '../../src/reglas/fechas';

describe('day-month-year dates', () => {
  it.each([
    ['2026-12-16', '16-12-2026'],
    ['2024-02-29', '29-02-2024'],
    ['', ''],
    ['16-12-2026', ''],
  ])('fechaDia(%j) is %j', (iso, texto) => {
    expect(fechaDia(iso)).toBe(texto);
  });

  it.each([
    ['16-12-2026', '2026-12-16'],
    [' 16/12/2026 ', '2026-12-16'],
    ['16.12.2026', '2026-12-16'],
    ['29-02-2024', '2024-02-29'],
    ['29-02-2026', undefined],
    ['31-04-2026', undefined],
    ['00-12-2026', undefined],
    ['16-13-2026', undefined],
    ['12/16/2026', undefined],
    ['2026-12-16', undefined],
    ['16-12-26', undefined],
    ['1-12-2026', undefined],
    ['', undefined],
  ])('leerFechaDia(%j) is %j', (texto, iso) => {
    expect(leerFechaDia(texto)).toBe(iso);
  });

  it.each([
    ['1', '1'],
    ['16', '16'],
    ['161', '16-1'],
    ['1612', '16-12'],
    ['16122', '16-12-2'],
    ['16122026', '16-12-2026'],
    ['16-12-2026', '16-12-2026'],
    ['16/12/2026', '16-12-2026'],
    ['161220269', '16-12-2026'],
    ['16-', '16'],
    ['ab', ''],
  ])('typing %j keeps %j', (tecleado, queda) => {
    expect(tecleoFecha(tecleado)).toBe(queda);
  });

  it.each([
    ['2', '2'],
    ['20', '20'],
    ['200', '20:0'],
    ['2000', '20:00'],
    ['20:00', '20:00'],
    ['20000', '20:00'],
    ['8 pm', '8'],
  ])('typing the time %j keeps %j', (tecleado, queda) => {
    expect(tecleoHora(tecleado)).toBe(queda);
  });

  it('bounds both ends included, each optional', () => {
    expect(dentroDeRango('2026-12-16', '2026-12-16', '2026-12-16')).toBe(true);
    expect(dentroDeRango('2026-12-17', undefined, '2026-12-16')).toBe(false);
    expect(dentroDeRango('2026-12-15', '2026-12-16')).toBe(false);
    expect(dentroDeRango('1999-01-01')).toBe(true);
  });
});
