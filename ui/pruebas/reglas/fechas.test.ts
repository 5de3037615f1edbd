// Dates as the page shows and takes them, day-month-year, and back to YYYY-MM-DD.

import { describe, expect, it } from 'vitest';

import {
  falloFecha,
  fechaDia,
  leerFechaDia,
  tecleoFecha,
  tecleoHora,
  textoDeValor,
  valorDeTexto,
} from '../../src/reglas/fechas';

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
    ['16-12-26', undefined],
    ['', undefined],
    // A day or month of one digit before a separator, and the year first.
    ['1-12-2026', '2026-12-01'],
    ['1/6/2030', '2030-06-01'],
    ['2030-12-31', '2030-12-31'],
    ['2030/6/1', '2030-06-01'],
    ['2030-02-31', undefined],
    ['31-06-2030', undefined],
    ['30-02-2031', undefined],
    ['123-4-2030', undefined],
    ['0001-01-01', undefined],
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
    ['16/12/2026', '16/12/2026'],
    ['161220269', '16-12-2026'],
    ['16-', '16-'],
    ['16-122026', '16-12-2026'],
    ['ab', ''],
    ['-16', '16'],
    // Typed with separators, the groups stay as typed.
    ['1/', '1/'],
    ['1/6', '1/6'],
    ['1/6/2030', '1/6/2030'],
    ['1/6/20301', '1/6/2030'],
    // The year first: a 19 or 20 waits for the fourth digit before taking a dash.
    ['20', '20'],
    ['203', '203'],
    ['2030', '2030'],
    ['2030-', '2030-'],
    ['2030-1', '2030-1'],
    ['2030-123', '2030-12-3'],
    ['20301231', '2030-12-31'],
    ['2030-12-31', '2030-12-31'],
    ['2012', '20-12'],
    ['19122026', '19-12-2026'],
  ])('typing %j keeps %j', (tecleado, queda) => {
    expect(tecleoFecha(tecleado)).toBe(queda);
  });

  // Each key as a browser delivers it: the field's text so far plus the key, through the mask.
  it.each([
    ['2030-12-31', '2030-12-31'],
    ['1/6/2030', '1/6/2030'],
    ['16122026', '16-12-2026'],
    ['16-12-2026', '16-12-2026'],
    ['20122026', '20-12-2026'],
    ['31.06.2030', '31.06.2030'],
  ])('typed key by key, %j ends as %j', (teclas, queda) => {
    let texto = '';
    for (const tecla of teclas) texto = tecleoFecha(texto + tecla);
    expect(texto).toBe(queda);
  });

  it.each([
    ['16-12-2026', '2026-12-16', '16-12-2026'],
    ['1/6/2030', '2030-06-01', '01-06-2030'],
    ['2030-12-31', '2030-12-31', '31-12-2030'],
    ['31-06-2030', '31-06-2030', '31-06-2030'],
    ['2030-02-31', '2030-02-31', '2030-02-31'],
    ['16-1', '16-1', '16-1'],
    ['  ', '', ''],
  ])('a field holding %j gives its screen %j and shows %j once left', (texto, valor, mostrado) => {
    expect(valorDeTexto(texto)).toBe(valor);
    expect(textoDeValor(valorDeTexto(texto))).toBe(mostrado);
  });

  const limites = { min: '2026-12-10', max: '2026-12-16', antesDelMin: 'Muy temprano.', despuesDelMax: 'Muy tarde.' };
  it.each([
    ['', null],
    ['2026-12-10', null],
    ['2026-12-16', null],
    ['2026-12-09', 'Muy temprano.'],
    ['2026-12-17', 'Muy tarde.'],
    ['31-06-2030', 'Fecha inválida'],
    ['2026-02-30', 'Fecha inválida'],
    ['16-1', 'Fecha inválida'],
  ])('falloFecha(%j) within 10 to 16 December is %j', (valor, fallo) => {
    expect(falloFecha(valor, limites)).toBe(fallo);
  });

  it('a bound without its own text refuses with "Fecha inválida", and a bound that is not a day is none', () => {
    expect(falloFecha('2026-12-17', { max: '2026-12-16' })).toBe('Fecha inválida');
    expect(falloFecha('2026-12-17', { min: '16-1' })).toBeNull();
  });

  it("a form's own text for a date that is not a day stands for its bounds' missing texts too", () => {
    const propios = { max: '2026-12-16', invalida: 'Fecha del documento inválida' };
    expect(falloFecha('31-06-2030', propios)).toBe('Fecha del documento inválida');
    expect(falloFecha('2026-12-17', propios)).toBe('Fecha del documento inválida');
    expect(falloFecha('2026-12-17', { ...propios, despuesDelMax: 'Muy tarde.' })).toBe('Muy tarde.');
    expect(falloFecha('2026-12-16', propios)).toBeNull();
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

});
