import { describe, expect, it } from 'vitest';

import { formatearMonto, reglasRegionales } from '../../src/reglas/regionales';
import { fechaHaceDias, leerConteo, textoCierreInventario, textoDiferencia } from '../../src/reglas/stock';

describe('leerConteo', () => {
  const porUnidad = 'Escribe lo contado como número entero';
  const porKilo = 'Escribe lo contado en kilos, por ejemplo 1,25';
  it.each([
    // Zero is a count when typed as zeros, in either unit.
    ['0', 'u', { cantidad: 0 }],
    ['00', 'u', { cantidad: 0 }],
    ['0,0', 'u', { cantidad: 0 }],
    ['0.', 'kg', { cantidad: 0 }],
    [' 12 ', 'u', { cantidad: 12 }],
    ['1,5', 'u', { error: porUnidad }],
    ['-2', 'u', { error: porUnidad }],
    ['1,25', 'kg', { cantidad: 1250 }],
    ['3', 'kg', { cantidad: 3000 }],
    ['1,2555', 'kg', { error: porKilo }],
    [',5', 'kg', { error: porKilo }],
  ])('%j by %s', (texto, unidad, esperado) => {
    expect(leerConteo(texto, unidad)).toEqual(esperado);
  });
});

describe('the count’s figures', () => {
  it.each([
    [2, 'u', '+2'],
    [-1, 'u', '-1'],
    [0, 'u', '0'],
    [1250, 'kg', '+1,25 kg'],
    [-500, 'kg', '-0,5 kg'],
  ])('difference %i %s', (d, unidad, texto) => {
    expect(textoDiferencia(d, unidad)).toBe(texto);
  });

  it('sums up a close in one sentence', () => {
    const monto = (n: number) => formatearMonto(n, reglasRegionales);
    const c = { contados: 3, conDiferencia: 2, unidadesFaltantes: 4, unidadesSobrantes: 1, valorFaltante: 3200, valorSobrante: 1150 };
    expect(textoCierreInventario(c, monto)).toBe(
      '3 productos contados, 2 con diferencia. Faltan 4 unidades ($3.200) y sobran 1 ($1.150).',
    );
  });

  it('goes back whole days of 24 hours to a local date', () => {
    const ahora = new Date(2025, 2, 31, 9, 30);
    expect(fechaHaceDias(ahora, 30)).toBe('2025-03-01');
    expect(fechaHaceDias(ahora, 28)).toBe('2025-03-03');
  });
});
