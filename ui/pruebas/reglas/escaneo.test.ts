// How a scan is told from typed text: the readings of a field that ends in a code, given the
// run of keys that typed it.

import { describe, expect, it } from 'vitest';

import { esEscaneo, escaneoTrasTexto, lecturasDeEscaneo, lecturasTrasTexto, leerEscaneoEnCantidad } from '../../src/reglas/escaneo';
import { seguirTanda, type Tanda } from '../../src/reglas/tanda';

// `texto` typed by hand (150 ms a key) into `campo`, which held nothing, then `escaneo` at
// `pasoMs` a key.
function teclear(campo: string, texto: string, escaneo: string, pasoMs = 5): Tanda | null {
  let t: Tanda | null = null;
  let campoTexto = '';
  let instante = 0;
  const uno = (caracter: string, paso: number) => {
    t = seguirTanda(t, { campo, antes: campoTexto, caracter, instante: (instante += paso) });
    campoTexto += caracter;
  };
  for (const k of texto) uno(k, 150);
  instante += 150;
  for (const k of escaneo) uno(k, pasoMs);
  return t;
}

describe('a code scanned into the quantity field', () => {
  it.each([
    // The scan replaced the selected "1": the quantity is that 1, the code all of the text.
    ['7802000000017', { antes: '1', conservado: '' }, { cantidad: '1', codigo: '7802000000017' }],
    // A code that begins like the quantity it replaced.
    ['1234567890128', { antes: '1', conservado: '' }, { cantidad: '1', codigo: '1234567890128' }],
    // The cashier typed 3, then scanned after it.
    ['37802000000017', { antes: '3', conservado: '3' }, { cantidad: '3', codigo: '7802000000017' }],
    // A weight typed, then the scan; a weighed product left empty has no quantity.
    ['0,578020000', { antes: '0,5', conservado: '0,5' }, { cantidad: '0,5', codigo: '78020000' }],
    ['78020000', { antes: '', conservado: '' }, { cantidad: '', codigo: '78020000' }],
    // An EAN-8 is the shortest scan; seven digits are a quantity.
    ['7802000', { antes: '1', conservado: '' }, undefined],
    ['37802000', { antes: '3', conservado: '3' }, undefined],
    ['12', { antes: '1', conservado: '1' }, undefined],
    ['1,5', null, undefined],
    // Nothing known of how it was typed: all of it is the code.
    ['78020000', null, { cantidad: '', codigo: '78020000' }],
  ])('%j after %j', (texto, tanda, esperado) => {
    expect(leerEscaneoEnCantidad(texto, tanda)).toEqual(esperado);
  });
});

describe('the readings of a scan at the end of a field', () => {
  it.each([
    // The scan replaced the selected 1: all of it the code first, then a hand-typed quantity.
    ['7802000000017', '1', false, [{ cantidad: '1', codigo: '7802000000017' }, { cantidad: '7', codigo: '802000000017' }, { cantidad: '78', codigo: '02000000017' }, { cantidad: '780', codigo: '2000000017' }]],
    // 3 typed, then the scan: the second reading is the right one.
    ['378020000', '1', false, [{ cantidad: '1', codigo: '378020000' }, { cantidad: '3', codigo: '78020000' }]],
    // A weight in front of the code; "0," is no quantity.
    ['0,578020000', '', true, [{ cantidad: '0,5', codigo: '78020000' }]],
    // A quantity of 0 is no reading; seven digits are no scan.
    ['078020000', '1', false, [{ cantidad: '1', codigo: '078020000' }]],
    ['7802000', '1', false, []],
    ['12', '1', false, []],
  ])('%j (before it, %j)', (texto, antes, porPeso, esperado) => {
    expect(lecturasDeEscaneo(texto, antes, porPeso)).toEqual(esperado);
  });

  it('takes eight digits or more where an amount goes as a scan', () => {
    expect(['7803000000116', '78030001', ' 78030001 '].map(esEscaneo)).toEqual([true, true, true]);
    expect(['', '1000', '9999999', '20000x', '1.000.000'].map(esEscaneo)).toEqual([false, false, false, false, false]);
  });
});

// A run of keys at a scanner's pace, read apart from what the cashier typed before it.
describe('a scan after typed text', () => {
  it.each([
    { caso: '"Paga con" typed, then a scan', campo: 'pagaCon', texto: '5000', escaneo: '7802000000017', leido: { codigo: '7802000000017', antes: '5000' } },
    { caso: 'a scan into an empty "Paga con"', campo: 'pagaCon', texto: '', escaneo: '7802000000017', leido: { codigo: '7802000000017', antes: '' } },
    { caso: 'a name searched, then a scan', campo: 'cliente', texto: 'Ve', escaneo: '7803333000033', leido: { codigo: '7803333000033', antes: 'Ve' } },
    { caso: 'a description typed, then a scan', campo: 'codigo', texto: 'Le', escaneo: '7802000000017', leido: { codigo: '7802000000017', antes: 'Le' } },
    { caso: 'the code field all scanned: its own code', campo: 'codigo', texto: '', escaneo: '7802000000017', leido: undefined },
    { caso: 'a quantity in front of the scan: the scan\'s own', campo: 'codigo', texto: '3*', escaneo: '7802000000017', leido: undefined },
    { caso: 'a scan\'s first digits late, out of its run: all of the code field', campo: 'codigo', texto: '780', escaneo: '2000000017', leido: undefined },
    { caso: 'a quantity and a scan\'s late first digits: the code field\'s own', campo: 'codigo', texto: '3*78', escaneo: '02000000017', leido: undefined },
    { caso: 'a scan\'s late first digits in the quantity field', campo: 'cantidad', texto: '78', escaneo: '02000000017', leido: undefined },
    { caso: 'a short code at a scanner\'s pace', campo: 'pagaCon', texto: '50', escaneo: '1000', leido: undefined },
    { caso: 'a long number typed by hand', campo: 'pagaCon', texto: '', escaneo: '78020000', pasoMs: 60, leido: undefined },
  ])('$caso', ({ campo, texto, escaneo, pasoMs, leido }) => {
    expect(escaneoTrasTexto(teclear(campo, texto, escaneo, pasoMs), campo)).toEqual(leido);
  });

  it('a run belongs to its field: keys in another field begin another', () => {
    let t = seguirTanda(null, { campo: 'pagaCon', caracter: '7', instante: 0 });
    for (const [i, k] of [...'802000000017'].entries()) t = seguirTanda(t, { campo: i < 6 ? 'pagaCon' : 'cliente', caracter: k, instante: 5 * (i + 1) });
    expect(escaneoTrasTexto(t, 'pagaCon')).toBeUndefined();
    expect(escaneoTrasTexto(t, 'cliente')).toBeUndefined();
  });
});

// A page too slow to tell a scanner's keys by their times: the stretches of digits that end
// the text, each a reading the core is asked about, the likeliest first.
describe('the readings of a field that ends in a code', () => {
  it.each([
    { campo: 'pagaCon', texto: '5000780200000001', corrida: null, primeras: [['', '5000780200000001'], ['5', '000780200000001'], ['50', '00780200000001']] },
    { campo: 'pagaCon', texto: '50007802000000017', corrida: teclear('pagaCon', '5000', '7802000000017'), primeras: [['5000', '7802000000017'], ['', '50007802000000017']] },
    { campo: 'pagaCon', texto: '5000', corrida: null, primeras: [] },
    { campo: 'cliente', texto: 'Ro7803333000033', corrida: null, primeras: [['Ro', '7803333000033'], ['Ro7', '803333000033']] },
    { campo: 'cliente', texto: '161234567', corrida: null, primeras: [] },
    { campo: 'codigo', texto: 'Le7802000000017', corrida: null, primeras: [['Le', '7802000000017'], ['Le7', '802000000017']] },
    { campo: 'codigo', texto: '3*7802000000017', corrida: null, primeras: [] },
    { campo: 'codigo', texto: '7802000000017', corrida: null, primeras: [] },
  ])('$campo «$texto»', ({ campo, texto, corrida, primeras }) => {
    const lecturas = lecturasTrasTexto(texto, corrida, campo).map((l) => [l.antes, l.codigo]);
    expect(lecturas.slice(0, primeras.length)).toEqual(primeras);
    for (const [antes, codigo] of lecturas) expect([antes + codigo, codigo.length >= 8]).toEqual([texto, true]);
  });
});
