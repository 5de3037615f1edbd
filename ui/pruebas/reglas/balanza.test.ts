import { describe, expect, it } from 'vitest';

import { gramosDesdePrecio, leerCampoPeso, leerEtiquetaBalanza, pesoDesdeTrama, soloDigitos } from '../../src/reglas/balanza';
import type { ConfigEtiquetas } from '../../src/registros';

function config(cambios: Partial<ConfigEtiquetas>): ConfigEtiquetas {
  return {
    formato: 'BAL',
    largo: 13,
    prefijo: '2',
    largoCodigo: 6,
    largoCantidad: 5,
    largoValor: 0,
    largoTotal: 0,
    largoVendedor: 0,
    codigoProductoMonto: '',
    ...cambios,
  };
}

describe('campos', () => {
  it.each([
    ['0', true],
    ['0123456789', true],
    ['', false],
    [' 1', false],
    ['1a', false],
    ['١٢', false], // digits of another script are not ASCII digits
  ])('soloDigitos(%j) = %s', (texto, si) => {
    expect(soloDigitos(texto)).toBe(si);
  });

  it.each([
    ['01234', 2, 1234],
    ['012345', 3, 12345],
    ['123', 2, 12300], // grams right-padded with zeros
    ['0123456', 2, 1234], // digits after the grams are ignored
    ['12', 2, undefined],
    ['01a34', 2, undefined],
  ])('leerCampoPeso(%j, %i) = %s', (campo, k, gramos) => {
    expect(leerCampoPeso(campo, k)).toBe(gramos);
  });
});

describe('leerEtiquetaBalanza', () => {
  it.each([
    [
      'BAL: código y peso de 5 cifras con 2 de kilos',
      config({}),
      '2' + '000123' + '01234' + '5',
      { tipo: 'peso', codigoProducto: '000123', gramos: 1234 },
    ],
    ['BAL: un peso de 2 cifras no se lee', config({ largoCantidad: 2, largo: 10 }), '2' + '000123' + '01' + '5', undefined],
    ['BAL: código con letras', config({}), '2' + '00A123' + '01234' + '5', undefined],
    [
      'GENERICO: 3 cifras de kilos y un código cualquiera',
      config({ formato: 'GENERICO', prefijo: '', largoCodigo: 4, largoCantidad: 6, largo: 10 }),
      'AB-1' + '012345',
      { tipo: 'peso', codigoProducto: 'AB-1', gramos: 12345 },
    ],
    [
      'BALPRE: el total impreso',
      config({ formato: 'BALPRE', largoCodigo: 5, largoTotal: 6 }),
      '2' + '00123' + '001495' + '9',
      { tipo: 'precio', codigoProducto: '00123', total: 1495 },
    ],
    [
      'BALTOT: el monto desde el octavo carácter de la etiqueta',
      config({ formato: 'BALTOT', largoCodigo: 7, largoCantidad: 5, codigoProductoMonto: '999' }),
      '2123456' + '01990' + '7',
      { tipo: 'monto', codigoProducto: '999', monto: 1990 },
    ],
    [
      'BALVAL: el monto hasta el penúltimo carácter',
      config({ formato: 'BALVAL', largoCodigo: 7, largo: 15, codigoProductoMonto: '999' }),
      '2123456' + '0001990' + '7',
      { tipo: 'monto', codigoProducto: '999', monto: 1990 },
    ],
    ['con espacios alrededor', config({}), '  2000123012345\n', { tipo: 'peso', codigoProducto: '000123', gramos: 1234 }],
    ['un carácter de más no es etiqueta', config({}), '20001230123456', undefined],
    ['sin el prefijo no es etiqueta', config({}), '7000123012345', undefined],
    ['otro formato no lee etiquetas', config({ formato: 'EAN' }), '2000123012345', undefined],
  ])('%s', (_caso, ajustes, texto, lectura) => {
    expect(leerEtiquetaBalanza(texto, ajustes)).toEqual(lectura);
  });

  it('BALCU: peso para un producto por kilo y cantidad para uno por unidad, de la misma etiqueta', () => {
    const ajustes = config({ formato: 'BALCU', largo: 14, largoVendedor: 2, largoCodigo: 5, largoCantidad: 5 });
    const etiqueta = '2' + '07' + '00123' + '01500' + '8';
    expect(leerEtiquetaBalanza(etiqueta, ajustes)).toEqual({ tipo: 'peso', codigoProducto: '00123', gramos: 1500 });
    expect(leerEtiquetaBalanza(etiqueta, ajustes, (codigo) => codigo !== '00123')).toEqual({
      tipo: 'cantidad',
      codigoProducto: '00123',
      cantidad: 1500,
    });
    expect(leerEtiquetaBalanza('2' + '07' + '001X3' + '01500' + '8', ajustes)).toBeUndefined();
  });
});

describe('gramosDesdePrecio', () => {
  it.each([
    [1495, 2990, 500],
    [1000, 3000, 333],
    [1, 2000, 1], // 0.5 up
    [0, 2990, 0],
    [1495, 0, undefined],
    [1495, -10, undefined],
  ])('%i a %i el kilo = %s g', (total, precio, gramos) => {
    expect(gramosDesdePrecio(total, precio)).toBe(gramos);
  });
});

describe('pesoDesdeTrama', () => {
  it.each([
    // point-centred layout
    ['ST,GS,+  1.234kg\r\n', 2, 1234],
    ['.  12.345kg', 2, 12345], // a point first: the next one from the third character
    ['1.2345', 2, undefined], // the only point is the second character
    ['ST,GS,+  1234kg', 2, undefined],
    ['   0.5 kg', 2, undefined], // three decimals are expected: "0.5 k" is not a number
    ['  12.3456', 2, 12345], // six characters: two before the point and three after
    // marker layout
    ['@xx001.250\r', 1, 1250],
    ['\u0002B  002.500\r\n', 1, 2500],
    ['@ab01.2500', 1, undefined], // point at the third place
    ['@ab 01.250', 1, undefined],
    ['@ab001.25', 1, undefined], // fewer than 7 characters
    ['  001.250', 1, undefined], // no marker
    ['@xx001.250', undefined, 1250], // no style configured: the marker layout
    ['@xx001.250', 3, 1250],
  ])('%j con estilo %s = %s g', (texto, estilo, gramos) => {
    expect(pesoDesdeTrama(texto, estilo)).toBe(gramos);
  });
});
