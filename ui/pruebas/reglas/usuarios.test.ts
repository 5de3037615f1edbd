import { describe, expect, it } from 'vitest';

import { iniciales, limpiarPin, validarNombreUsuario, validarPin } from '../../src/reglas/usuarios';

const facil = 'Ese PIN es muy fácil de adivinar. Elige otro.';

describe('validarPin', () => {
  it.each([
    ['', 'El PIN solo lleva números.'],
    ['12a4', 'El PIN solo lleva números.'],
    ['１２３４', 'El PIN solo lleva números.'], // full-width digits are not ASCII
    [' 4821', 'El PIN solo lleva números.'],
    ['482', 'El PIN debe tener entre 4 y 6 dígitos.'],
    ['4821739', 'El PIN debe tener entre 4 y 6 dígitos.'],
    ['0000', facil],
    ['777777', facil],
    ['1234', facil],
    ['456789', facil],
    ['4321', facil],
    ['987654', facil],
    ['8901', undefined], // a run that wraps from 9 to 0
    ['1212', undefined], // a pair repeated
    ['1235', undefined], // one step that is not +1
    ['2468', undefined], // steps of 2
    ['4821', undefined],
    ['048213', undefined],
  ])('%j → %s', (pin, esperado) => {
    expect(validarPin(pin)).toBe(esperado);
  });
});

describe('validarNombreUsuario', () => {
  it.each([
    ['', 'Escribe el nombre (al menos 2 letras).'],
    ['  A  ', 'Escribe el nombre (al menos 2 letras).'],
    [' Al ', undefined],
    ['Ñu', undefined],
    ['a'.repeat(40), undefined],
    ['a'.repeat(41), 'El nombre es muy largo (máximo 40).'],
    [`${'á'.repeat(40)}   `, undefined], // counted in characters, after trimming
  ])('%j → %s', (nombre, esperado) => {
    expect(validarNombreUsuario(nombre)).toBe(esperado);
  });
});

describe('PIN fields and tiles', () => {
  it.each([
    ['12ab34', '1234'],
    ['1234567', '123456'],
    ['-50', '50'],
    ['٣٤', ''],
  ])('a PIN field typed %j keeps %j', (typed, kept) => {
    expect(limpiarPin(typed)).toBe(kept);
  });

  it.each([
    ['María José Pérez', 'MJ'],
    ['  ana   soto ', 'AS'],
    ['Ñandú', 'Ñ'],
    ['Óscar\tÁlvarez', 'ÓÁ'],
  ])('initials of %j are %j', (nombre, esperado) => {
    expect(iniciales(nombre)).toBe(esperado);
  });
});
