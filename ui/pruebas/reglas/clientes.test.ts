import { describe, expect, it } from 'vitest';

import { digitoVerificadorRut, normalizarRut, soloCifras, totalAdeudado } from '../../src/reglas/clientes';

describe('the RUT and its check character', () => {
  it.each([
    ['12.345.678-5', '12345678-5'],
    ['12345678 5', '12345678-5'],
    ['12345678-5', '12345678-5'],
    [' 12345678-5 ', '12345678-5'],
    ['12345678-4', undefined], // wrong check digit
    ['10000013-k', '10000013-K'], // a lower-case k comes back upper case
    ['10000013K', '10000013-K'],
    ['10000013-1', undefined],
    ['1000013-0', '1000013-0'], // remainder 0 needs the check character 0
    ['1000013-1', undefined],
    ['1.000.013-k', undefined],
    ['01234567-4', '01234567-4'],
    ['00000001-9', '00000001-9'], // leading zeros stay
    ['123456-0', undefined], // six-digit body
    ['123456789-2', undefined], // nine-digit body
    ['1234567K-5', undefined],
    ['12.345.678-', undefined],
    ['', undefined],
    ['abc', undefined],
  ])('%j → %s', (texto, esperado) => {
    expect(normalizarRut(texto)).toBe(esperado);
  });

  it.each([
    ['12345678', '5'],
    ['10000013', 'K'],
    ['1000013', '0'],
    ['11111111', '1'],
    ['22222222', '2'],
    ['7654321', '6'],
    ['00000001', '9'],
  ])('check character of %s is %s', (cuerpo, digito) => {
    expect(digitoVerificadorRut(cuerpo)).toBe(digito);
  });
});

describe('money fields and the total owed', () => {
  it.each([
    ['12a3', '123'],
    ['$1.500', '1500'],
    ['-20', '20'],
    ['', ''],
  ])('%j keeps %j', (texto, esperado) => {
    expect(soloCifras(texto)).toBe(esperado);
  });

  it('adds what each listed customer owes; a balance in their favour counts 0', () => {
    expect(totalAdeudado([{ saldo: 7175 }, { saldo: -500 }, { saldo: 0 }, { saldo: 25 }])).toBe(7200);
    expect(totalAdeudado([])).toBe(0);
  });
});
