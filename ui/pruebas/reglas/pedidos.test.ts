import { describe, expect, it } from 'vitest';

import { calcularSugerido, costoEstimado, decimalConComa, textoPedido } from '../../src/reglas/pedidos';

describe('calcularSugerido', () => {
  it.each([
    // 10 units in 28 days, 2 + 7 days: d 0,357…, base 3,21… (4), safety 1, ideal 5.
    [10, 5, 2, 7, { demandaDiaria: 0.36, stockIdeal: 5, sugerido: 0 }, 'Vendes 0,4 al día. Con 2 días de entrega y 7 de cobertura necesitas 4 más 1 de seguridad; tienes 5: pide 0.'],
    [10, 3, 2, 7, { demandaDiaria: 0.36, stockIdeal: 5, sugerido: 2 }, 'Vendes 0,4 al día. Con 2 días de entrega y 7 de cobertura necesitas 4 más 1 de seguridad; tienes 3: pide 2.'],
    // One a day: base 9, safety 1, ideal 10; a negative stock orders more.
    [28, 0, 2, 7, { demandaDiaria: 1, stockIdeal: 10, sugerido: 10 }, 'Vendes 1,0 al día. Con 2 días de entrega y 7 de cobertura necesitas 9 más 1 de seguridad; tienes 0: pide 10.'],
    [28, -4, 2, 7, { demandaDiaria: 1, stockIdeal: 10, sugerido: 14 }, 'Vendes 1,0 al día. Con 2 días de entrega y 7 de cobertura necesitas 9 más 1 de seguridad; tienes -4: pide 14.'],
    // Same-day delivery: no safety stock.
    [56, 1, 0, 3, { demandaDiaria: 2, stockIdeal: 6, sugerido: 5 }, 'Vendes 2,0 al día. Con 0 días de entrega y 3 de cobertura necesitas 6 más 0 de seguridad; tienes 1: pide 5.'],
    // 7 / 28 = 0,25 exactly: written 0,2 as the core writes it; 21 / 28 = 0,75 → 0,8.
    [7, 0, 2, 7, { demandaDiaria: 0.25, stockIdeal: 4, sugerido: 4 }, 'Vendes 0,2 al día. Con 2 días de entrega y 7 de cobertura necesitas 3 más 1 de seguridad; tienes 0: pide 4.'],
    [21, 0, 2, 7, { demandaDiaria: 0.75, stockIdeal: 8, sugerido: 8 }, 'Vendes 0,8 al día. Con 2 días de entrega y 7 de cobertura necesitas 7 más 1 de seguridad; tienes 0: pide 8.'],
    // A stock above the ideal orders nothing.
    [28, 50, 2, 7, { demandaDiaria: 1, stockIdeal: 10, sugerido: 0 }, 'Vendes 1,0 al día. Con 2 días de entrega y 7 de cobertura necesitas 9 más 1 de seguridad; tienes 50: pide 0.'],
  ])('%i sold, stock %i, %i + %i days', (unidades, stock, plazo, cobertura, cifras, explicacion) => {
    expect(calcularSugerido(unidades, stock, plazo, cobertura)).toEqual({ ...cifras, explicacion });
  });

  it.each([
    [0, '0,0'],
    [0.25, '0,2'],
    [1.25, '1,2'],
    [0.75, '0,8'],
    [2.5, '2,5'],
    [10 / 28, '0,4'],
    [0.05, '0,1'],
    [12.96, '13,0'],
  ])('decimalConComa(%d) = %s', (x, texto) => {
    expect(decimalConComa(x)).toBe(texto);
  });
});

describe('textoPedido', () => {
  it('lists the lines to order, one per line, leaving out quantities of 0', () => {
    const lineas = [
      { nombre: 'Leche entera 1 L', codigo: '1002', cantidad: 12 },
      { nombre: 'Chicle', codigo: '1007', cantidad: 0 },
      { nombre: 'Arroz grado 1 1 kg', codigo: '1003', cantidad: 5 },
    ];
    expect(textoPedido('Mi almacén', 'Distribuidora Sur', lineas)).toBe(
      'Hola Distribuidora Sur, te escribo de Mi almacén. Quisiera pedir:\n' +
        '- 12 × Leche entera 1 L (1002)\n' +
        '- 5 × Arroz grado 1 1 kg (1003)\n' +
        'Gracias.',
    );
  });

  it('with nothing to order leaves only two line breaks between the greeting and the thanks', () => {
    const texto = textoPedido('Mi almacén', 'Sin proveedor conocido', [{ nombre: 'Chicle', codigo: '1007', cantidad: 0 }]);
    expect(texto).toBe('Hola Sin proveedor conocido, te escribo de Mi almacén. Quisiera pedir:\n\nGracias.');
  });

  it('estimates a group at the last costs, a line without one counting 0', () => {
    expect(
      costoEstimado([
        { costoUnitario: 800, cantidad: 12 },
        { costoUnitario: null, cantidad: 3 },
        { costoUnitario: 1200, cantidad: 0 },
      ]),
    ).toBe(9600);
  });

  it('costs the grams of a product sold by weight at its price per kilo', () => {
    // 1500 g of cheese at $6.990 the kilo is $10.485, not 1500 kilos' worth.
    expect(costoEstimado([{ costoUnitario: 6990, cantidad: 1500, porKilo: true }, { costoUnitario: 800, cantidad: 2 }])).toBe(10485 + 1600);
  });
});
