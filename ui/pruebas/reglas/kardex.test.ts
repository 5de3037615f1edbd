import { describe, expect, it } from 'vitest';

import { etiquetaMovimiento, fechaMovimiento, filaKardex, notaValorizadas } from '../../src/reglas/kardex';

describe('kardex rows', () => {
  it.each<[number, number | null, number | null]>([
    [-3, null, 3], // a sale goes out as a positive number
    [12, 12, null],
    [0, null, null],
  ])('a movement of %i: in %j, out %j', (cantidad, entra, sale) => {
    const f = filaKardex({ fecha: '2025-03-07T15:04:00.000Z', tipo: 'venta', documento: 'CAJA01-000001', cantidad, saldo: 9, costo: null });
    expect([f.entra, f.sale, f.saldo]).toEqual([entra, sale, 9]);
  });

  it.each<[string, string]>([
    ['venta', 'Venta'],
    ['devolucion', 'Devolución'],
    ['compra', 'Compra'],
    ['merma', 'Merma'],
    ['ajuste_inventario', 'Ajuste de inventario'],
    ['ajuste_inicial', 'Stock inicial'],
    ['migracion_inicial', 'Traído del sistema anterior'],
    ['otro_tipo', 'otro_tipo'],
    ['toString', 'toString'],
  ])('%s is labelled %s', (tipo, etiqueta) => {
    expect(etiquetaMovimiento(tipo)).toBe(etiqueta);
  });

  it('the epoch shows as a dash, other instants in local short date and time', () => {
    expect(fechaMovimiento('1970-01-01T00:00:00Z')).toBe('—');
    expect(fechaMovimiento('1970-01-01T00:00:00.000Z')).toBe('—');
    const instante = '2025-03-07T15:04:00.000Z';
    expect(fechaMovimiento(instante)).toBe(
      new Intl.DateTimeFormat('es-CL', { dateStyle: 'short', timeStyle: 'short' }).format(new Date(instante)),
    );
  });

  it.each<[number, number, string]>([
    [10, 4, ' (4 de 10 u. con costo)'],
    [10, 10, ''],
    [0, 0, ''],
    [-2, 0, ''],
  ])('stock %i with %i valued units: %j', (stock, unidadesValorizadas, nota) => {
    expect(notaValorizadas({ stock, unidadesValorizadas })).toBe(nota);
  });
});
