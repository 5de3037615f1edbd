import { describe, expect, it } from 'vitest';

import {
  describirPrecioEspecial,
  esCodigoDelLocal,
  gtinValido,
  leerStockInicial,
  packsPosibles,
  vaAlCatalogoMaestro,
  validarComponentesPack,
  validarNombreCategoria,
  validarPrecioEspecial,
  validarProducto,
  type DatosProducto,
} from '../../src/reglas/productos';
import type { PrecioEspecial } from '../../src/registros';

const base: DatosProducto = {
  codigo: 'A-1',
  codigoBarras: null,
  nombre: 'Arroz grado 1',
  precioUnitario: 1490,
  categoriaId: null,
  unidad: 'u',
};

const kDigito = 'El código de barras no es válido (el último dígito no corresponde). Revisa que esté bien escrito.';
const kCodigo = 'El código interno lleva hasta 20 letras o números, sin espacios.';

describe('validarProducto', () => {
  it.each<[string, Partial<DatosProducto>, string | undefined]>([
    ['a valid product', {}, undefined],
    ['description of 1 character', { nombre: 'A' }, 'Escribe la descripción del producto.'],
    ['description of 1 character inside spaces', { nombre: '  A  ' }, 'Escribe la descripción del producto.'],
    ['description of exactly 2', { nombre: 'Té' }, undefined],
    ['description of exactly 80', { nombre: 'x'.repeat(80) }, undefined],
    ['description of 80 with spaces around', { nombre: `  ${'x'.repeat(80)}  ` }, undefined],
    ['description of 81', { nombre: 'x'.repeat(81) }, 'La descripción es muy larga (máximo 80).'],
    ['code empty', { codigo: '   ' }, 'Falta el código interno.'],
    ['code with a space', { codigo: 'A 1' }, kCodigo],
    ['code with an accent', { codigo: 'CAFÉ' }, kCodigo],
    ['code with ñ', { codigo: 'ÑANDU' }, kCodigo],
    ['code of 21', { codigo: 'A'.repeat(21) }, kCodigo],
    ['code of 20 with _ . -', { codigo: 'Ab9_.-'.padEnd(20, 'z') }, undefined],
    ['price empty (not a number)', { precioUnitario: Number.NaN }, 'El precio debe ser un número entero de pesos.'],
    ['price negative', { precioUnitario: -1 }, 'El precio debe ser un número entero de pesos.'],
    ['price fractional', { precioUnitario: 10.5 }, 'El precio debe ser un número entero de pesos.'],
    ['price 0', { precioUnitario: 0 }, undefined],
    ['barcode with a space', { codigoBarras: '780 123' }, 'El código de barras no es válido.'],
    ['barcode of 21', { codigoBarras: '1'.repeat(21) }, 'El código de barras no es válido.'],
    ['EAN-13 wrong last digit', { codigoBarras: '7802800000000' }, kDigito],
    ['EAN-13 right last digit', { codigoBarras: '7802800000005' }, undefined],
    ['in-store 13 digits wrong', { codigoBarras: '2000000000016' }, kDigito],
    ['in-store 13 digits right', { codigoBarras: '2000000000015' }, undefined],
    ['10 digits pass unchecked', { codigoBarras: '1234567890' }, undefined],
    ['letters pass unchecked', { codigoBarras: 'ABC-123' }, undefined],
    ['EAN-8 wrong', { codigoBarras: '96385075' }, kDigito],
    ['the first broken rule wins', { nombre: 'A', codigo: '', precioUnitario: -1 }, 'Escribe la descripción del producto.'],
  ])('%s', (_caso, cambios, esperado) => {
    expect(validarProducto({ ...base, ...cambios })).toBe(esperado);
  });
});

describe('gtinValido and esCodigoDelLocal', () => {
  it.each<[string, boolean, boolean]>([
    ['4006381333931', true, false], // GTIN-13
    ['9780306406157', true, false],
    ['036000291452', true, false], // GTIN-12
    ['96385074', true, false], // GTIN-8
    ['10012345678902', true, false], // GTIN-14
    ['2000000000015', true, true],
    ['2000000001234', true, true],
    ['2000000000016', false, true], // in-store by its shape, whatever its check digit
    ['7802800000000', false, false],
    ['1234567890', false, false], // a length without a check digit
    ['20000000000011', true, false], // 14 digits beginning with 2 is no in-store code
    ['', false, false],
    ['40063813339３1', false, false], // a full-width digit is no ASCII digit
  ])('%s', (codigo, gtin, local) => {
    expect(gtinValido(codigo)).toBe(gtin);
    expect(esCodigoDelLocal(codigo)).toBe(local);
  });

  it.each<[string, boolean]>([
    ['7802800000005', true],
    [' 7802800000005 ', true],
    ['2000000000015', false], // a valid in-store code stays in the shop
    ['7802800000000', false],
    ['ABC', false],
  ])('a new product with barcode %j goes to the shared catalogue: %s', (codigo, va) => {
    expect(vaAlCatalogoMaestro(codigo)).toBe(va);
  });
});

describe('leerStockInicial', () => {
  const kKilos = 'Escribe el stock inicial en kilos, por ejemplo 2,5';
  const kUnidades = 'El stock inicial debe ser un número entero';
  it.each<[string, string, { stock: number } | { error: string }]>([
    ['', 'u', { stock: 0 }],
    ['  ', 'kg', { stock: 0 }],
    ['3', 'u', { stock: 3 }],
    ['0', 'u', { error: kUnidades }],
    ['1,5', 'u', { error: kUnidades }],
    ['2,5', 'kg', { stock: 2500 }],
    ['2.125', 'kg', { stock: 2125 }],
    ['2', 'kg', { stock: 2000 }],
    ['2,1255', 'kg', { error: kKilos }],
    ['2,', 'kg', { error: kKilos }],
    ['0,000', 'kg', { error: kKilos }],
  ])('%j by %s', (texto, unidad, esperado) => {
    expect(leerStockInicial(texto, unidad)).toEqual(esperado);
  });
});

describe('validarNombreCategoria', () => {
  it.each<[string, boolean]>([
    ['A', false],
    ['  A  ', false],
    ['Té', true],
    ['  Lácteos  ', true],
    ['x'.repeat(40), true],
    [` ${'x'.repeat(40)} `, true],
    ['x'.repeat(41), false],
  ])('%j', (nombre, valido) => {
    expect(validarNombreCategoria(nombre)).toBe(valido ? undefined : 'El nombre debe tener entre 2 y 40 letras');
  });
});

describe('pack recipes', () => {
  const c = (productoId: string, cantidad: number) => ({ productoId, cantidad });
  it.each<[string, { productoId: string; cantidad: number }[], string | undefined]>([
    ['empty list', [], undefined],
    ['two components', [c('a', 2), c('b', 1)], undefined],
    ['quantity 0', [c('a', 0)], 'La cantidad de cada componente debe ser mayor que cero'],
    ['quantity fractional', [c('a', 1.5)], 'La cantidad de cada componente debe ser mayor que cero'],
    ['itself', [c('a', 1), c('pack', 1)], 'Un pack no puede contenerse a sí mismo'],
    ['repeated', [c('a', 1), c('b', 1), c('a', 2)], 'Hay un componente repetido'],
    ['first failure in list order', [c('pack', 1), c('b', 0)], 'Un pack no puede contenerse a sí mismo'],
  ])('%s', (_caso, componentes, esperado) => {
    expect(validarComponentesPack('pack', componentes)).toBe(esperado);
  });

  it.each<[[number, number][], number]>([
    [[], 0],
    [
      [
        [7, 2],
        [5, 1],
      ],
      3,
    ],
    [
      [
        [7, 2],
        [-4, 1],
      ],
      0,
    ],
    [[[1, 3]], 0],
  ])('stock and quantity %j make %i packs', (pares, n) => {
    expect(packsPosibles(pares.map(([stock, cantidad]) => ({ stock, cantidad })))).toBe(n);
  });
});

describe('special prices', () => {
  const porCantidad = (precio: number, desdeCantidad: number | null): PrecioEspecial => ({
    id: 'p',
    tipo: 'cantidad',
    desdeCantidad,
    dias: null,
    horaDesde: null,
    horaHasta: null,
    precio,
  });
  const porHorario = (precio: number, dias: number[], horaDesde: string, horaHasta: string): PrecioEspecial => ({
    id: 'p',
    tipo: 'horario',
    desdeCantidad: null,
    dias,
    horaDesde,
    horaHasta,
    precio,
  });

  it.each<[string, PrecioEspecial, string | undefined]>([
    ['quantity rule from 3', porCantidad(900, 3), undefined],
    ['price 0', porCantidad(0, 3), 'El precio debe ser mayor que cero.'],
    ['price equal to the normal one', porCantidad(1000, 3), 'El precio especial debe ser menor que el precio normal.'],
    ['price above the normal one', porCantidad(1200, 3), 'El precio especial debe ser menor que el precio normal.'],
    ['from 1', porCantidad(900, 1), 'La cantidad mínima debe ser 2 o más.'],
    ['from 0 (empty field)', porCantidad(900, 0), 'La cantidad mínima debe ser 2 o más.'],
    ['time rule', porHorario(800, [5, 6], '20:00', '23:59'), undefined],
    ['across midnight', porHorario(800, [5], '22:00', '02:00'), undefined],
    ['no day', porHorario(800, [], '20:00', '23:59'), 'Elige al menos un día.'],
    ['a cleared hour', porHorario(800, [1], '', '23:59'), 'Horas en formato HH:MM.'],
    ['hour 24:00', porHorario(800, [1], '20:00', '24:00'), 'Horas en formato HH:MM.'],
    ['minutes 60', porHorario(800, [1], '20:60', '21:00'), 'Horas en formato HH:MM.'],
    ['one-digit hour', porHorario(800, [1], '8:00', '21:00'), 'Horas en formato HH:MM.'],
    ['equal hours', porHorario(800, [1], '20:00', '20:00'), 'La hora de inicio y de término no pueden ser iguales.'],
    ['price checked before the days', porHorario(0, [], '20:00', '20:00'), 'El precio debe ser mayor que cero.'],
  ])('%s', (_caso, precio, esperado) => {
    expect(validarPrecioEspecial(precio, 1000)).toBe(esperado);
  });

  it.each<[PrecioEspecial, string]>([
    [porCantidad(900, 3), 'desde 3 u.'],
    [porHorario(800, [5, 6], '20:00', '23:59'), 'Vie Sáb 20:00–23:59'],
    [porHorario(800, [0, 6], '09:00', '13:00'), 'Dom Sáb 09:00–13:00'],
    [porHorario(800, [1, 2, 3], '22:00', '02:00'), 'Lun Mar Mié 22:00–02:00'],
  ])('describes %j as %s', (precio, texto) => {
    expect(describirPrecioEspecial(precio)).toBe(texto);
  });
});
