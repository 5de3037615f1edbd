import { describe, expect, it } from 'vitest';

import { editarTexto } from '../../src/reglas/tecleo';

describe('a key on a field text', () => {
  it.each([
    // The text the screen selected is replaced by the first key.
    ['1', 0, 1, '7', '7'],
    ['78', 2, 2, '0', '780'],
    ['7801', 2, 2, '*', '78*01'],
    ['780', 3, 3, 'Backspace', '78'],
    ['780', 0, 3, 'Backspace', ''],
    ['', 0, 0, 'Backspace', ''],
    ['780', 1, 1, 'Delete', '70'],
    ['780', 3, 3, 'Delete', '780'],
    ['780', 3, 3, 'ArrowLeft', null],
  ])('%j with [%i, %i] and %j is %j', (texto, inicio, fin, tecla, esperado) => {
    expect(editarTexto(texto, inicio, fin, tecla)).toBe(esperado);
  });
});
