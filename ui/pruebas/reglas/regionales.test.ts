import { describe, expect, it } from 'vitest';

import {
  crearGeneradorIds,
  etiquetaMedio,
  fechaLocal,
  formatearCantidad,
  formatearMonto,
  leerCantidad,
  montoLinea,
  nuevoId,
  reglasRegionales,
  reglaVigente,
  type ReglaRedondeo,
} from '../../src/reglas/regionales';

describe('reglaVigente', () => {
  it('elige la regla de redondeo por fecha, con el día de término fuera', () => {
    expect(reglaVigente(reglasRegionales.redondeo, '2017-10-31')).toBeUndefined();
    expect(reglaVigente(reglasRegionales.redondeo, '2017-11-01')?.multiplo).toBe(10);
    expect(reglaVigente(reglasRegionales.iva, '2025-03-07')?.tasaPb).toBe(1900);

    const base = { bajaHasta: 5, medios: ['efectivo'], fuente: 'x' };
    const reglas: ReglaRedondeo[] = [
      { ...base, multiplo: 10, vigenteDesde: '2020-01-01', vigenteHasta: '2021-01-01' },
      { ...base, multiplo: 50, vigenteDesde: '2021-01-01' },
    ];
    expect(reglaVigente(reglas, '2020-12-31')?.multiplo).toBe(10);
    expect(reglaVigente(reglas, '2021-01-01')?.multiplo).toBe(50);
  });

  it('rechaza reglas superpuestas con su número y la fecha', () => {
    const r = reglasRegionales.iva[0];
    expect(() => reglaVigente([r, { ...r, tasaPb: 1000 }, r], '2024-05-05')).toThrow(
      'Hay 3 reglas vigentes superpuestas para 2024-05-05',
    );
  });
});

describe('textos de dinero y cantidad', () => {
  it.each([
    [1890, '$1.890'],
    [0, '$0'],
    [-1890, '$-1.890'],
    [123, '$123'],
    [1234567, '$1.234.567'],
  ])('formatearMonto(%i) = %s', (monto, texto) => {
    expect(formatearMonto(monto, reglasRegionales)).toBe(texto);
  });

  it.each([
    [1500, 'kg', '1,5 kg'],
    [250, 'kg', '0,25 kg'],
    [2000, 'kg', '2 kg'],
    [1000, 'kg', '1 kg'],
    [1, 'kg', '0,001 kg'],
    [1234567, 'kg', '1.234,567 kg'],
    [1234, 'u', '1.234'],
    [3, undefined, '3'],
  ])('formatearCantidad(%i, %s) = %s', (cantidad, unidad, texto) => {
    expect(formatearCantidad(cantidad, unidad)).toBe(texto);
  });

  it('muestra cada medio de pago con su etiqueta, y otro por su código', () => {
    expect(['efectivo', 'debito', 'credito', 'fiado', 'cheque', 'toString'].map(etiquetaMedio)).toEqual([
      'Efectivo',
      'RedCompra',
      'Tarjeta de crédito',
      'Fiado',
      'cheque',
      'toString',
    ]);
  });
});

describe('leerCantidad', () => {
  it.each([
    // by the unit
    ['0', 'u', undefined],
    ['1,5', 'u', undefined],
    ['-2', 'u', undefined],
    ['', 'u', undefined],
    [' 007 ', 'u', 7],
    ['12', undefined, 12],
    // by weight
    ['1,5', 'kg', 1500],
    ['0.25', 'kg', 250],
    ['2', 'kg', 2000],
    ['3', 'kg', 3000],
    ['0,125', 'kg', 125],
    ['1,2345', 'kg', undefined],
    ['0,000', 'kg', undefined],
    [',5', 'kg', undefined],
    ['1,', 'kg', undefined],
    ['+1', 'kg', undefined],
    ['1 5', 'kg', undefined],
    [' 1.5 ', 'kg', 1500],
  ])('%j en %s da %s', (texto, unidad, cantidad) => {
    expect(leerCantidad(texto, unidad)).toBe(cantidad);
  });
});

describe('montoLinea', () => {
  it.each([
    [2400, 1250, 'kg', 3000],
    [1990, 125, 'kg', 249], // 248.75
    [2990, 250, 'kg', 748], // 747.5 up
    [1500, 1, 'kg', 2], // 1.5 up
    [1000, 1, 'kg', 1],
    [1990, 3, 'u', 5970],
    [1990, 3, undefined, 5970],
  ])('%i × %i %s = %i', (precio, cantidad, unidad, monto) => {
    expect(montoLinea(precio, cantidad, unidad)).toBe(monto);
  });

  it('es exacto aunque precio × gramos pase de 2^53', () => {
    // 9_016_206_454_754_499 / 1000 ends in .499; in floating point the product reads ...500.
    expect(montoLinea(9_007_199_255_499, 1001, 'kg')).toBe(9_016_206_454_754);
  });
});

describe('fechaLocal', () => {
  it('da el día local en cuatro y dos cifras', () => {
    expect(fechaLocal(new Date(2025, 0, 5, 23, 59))).toBe('2025-01-05');
    expect(fechaLocal(new Date(2025, 11, 31, 0, 0))).toBe('2025-12-31');
  });
});

describe('nuevoId', () => {
  const formaV7 = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

  it('da UUID versión 7 que se ordenan como se hicieron, también en el mismo milisegundo', () => {
    const ids = Array.from({ length: 2000 }, () => nuevoId());
    for (const id of ids) expect(id).toMatch(formaV7);
    expect(new Set(ids).size).toBe(ids.length);
    expect([...ids].sort()).toEqual(ids);
  });

  it('lleva el milisegundo en los primeros 48 bits y sigue ordenando si el reloj retrocede', () => {
    let ahora = 0x0195_7a3b_c000;
    const siguiente = crearGeneradorIds(() => ahora);
    const a = siguiente();
    expect(a.replace(/-/g, '').slice(0, 12)).toBe('01957a3bc000');
    const b = siguiente();
    ahora -= 5000;
    const c = siguiente();
    expect(a < b && b < c).toBe(true);
  });
});
