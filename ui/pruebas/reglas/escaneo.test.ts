// How a scan is told from typed text: the readings of a field that ends in a code, and the
// pace of the keys kept key by key.

import { describe, expect, it } from 'vitest';

import {
  empiezaTanda,
  esEscaneo,
  escaneoTrasTexto,
  lecturasDeEscaneo,
  lecturasTrasTexto,
  leerEscaneoEnCantidad,
  ritmoNuevo,
  seguirCorrida,
  seguirRitmo,
  seguirTanda,
  tandaNueva,
  type Corrida,
} from '../../src/reglas/escaneo';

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

  it('starts a new run of keys after a pause, unless the run before was a scanner held up by a busy machine', () => {
    expect(empiezaTanda(100, { teclas: 1, rapida: true })).toBe(false);
    // The cashier's 3, then the scan.
    expect(empiezaTanda(600, { teclas: 1, rapida: true })).toBe(true);
    // A cashier's 12, typed by hand.
    expect(empiezaTanda(600, { teclas: 2, rapida: false })).toBe(true);
    // A scanner's first digits, then a stall: the same scan.
    expect(empiezaTanda(600, { teclas: 5, rapida: true })).toBe(false);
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

describe('the pace of the keys', () => {
  // Each key's time, and the text before it, through the credit customer's search.
  const ritmo = (teclas: [string, number][]) => teclas.reduce((r, [antes, t]) => seguirRitmo(r, antes, t), ritmoNuevo());

  it.each([
    { caso: 'a scanner', teclas: [['', 0], ['7', 5], ['78', 10], ['780', 16]], rapida: true, n: 4 },
    { caso: 'a hand typing a RUT', teclas: [['', 0], ['1', 150], ['16', 310]], rapida: false, n: 3 },
    { caso: 'a scan after a pause in a name', teclas: [['', 0], ['R', 150], ['Ro', 900], ['Ro7', 905]], rapida: true, n: 2 },
    { caso: 'a scan after the search was emptied', teclas: [['', 0], ['R', 150], ['', 200], ['7', 205]], rapida: true, n: 2 },
  ] as { caso: string; teclas: [string, number][]; rapida: boolean; n: number }[])('$caso', ({ teclas, rapida, n }) => {
    expect(ritmo(teclas)).toMatchObject({ rapida, teclas: n });
  });

  it('starts a run of the quantity field at its first key, keeping what stood before the caret', () => {
    let tanda = seguirTanda(tandaNueva(), '3', 1, 1000);
    expect(tanda).toMatchObject({ inicio: { antes: '3', conservado: '3' }, teclas: 1, antes: '3' });
    tanda = seguirTanda(tanda, '37', 2, 1005);
    expect(tanda).toMatchObject({ inicio: { antes: '3', conservado: '3' }, teclas: 2, rapida: true });
    // A hand's pause starts a new run; what the field held first is kept.
    tanda = seguirTanda(seguirTanda(tandaNueva(), '1', 0, 0), '5', 1, 200);
    expect(tanda.rapida).toBe(false);
    expect(seguirTanda(tanda, '52', 2, 1000)).toMatchObject({ inicio: { antes: '52', conservado: '52' }, teclas: 1, antes: '1' });
  });
});

// A run of keys at a scanner's pace, read apart from what the cashier typed before it.
describe('a scan after typed text', () => {
  // `texto` typed by hand (150 ms a key) into a field that held nothing, then `escaneo` at 5 ms.
  function correr(campo: string, texto: string, escaneo: string, pasoMs = 5) {
    let c: Corrida | null = null;
    let campoTexto = '';
    let t = 0;
    for (const k of texto) {
      c = seguirCorrida(c, campo, campoTexto, k, (t += 150));
      campoTexto += k;
    }
    t += 150;
    for (const k of escaneo) {
      c = seguirCorrida(c, campo, campoTexto, k, (t += pasoMs));
      campoTexto += k;
    }
    return escaneoTrasTexto(c, campo);
  }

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
    expect(correr(campo, texto, escaneo, pasoMs)).toEqual(leido);
  });

  it('a run belongs to its field: keys in another field begin another', () => {
    let c = seguirCorrida(null, 'pagaCon', '', '7', 0);
    for (const [i, k] of [...'802000000017'].entries()) c = seguirCorrida(c, i < 6 ? 'pagaCon' : 'cliente', '', k, 5 * (i + 1));
    expect(escaneoTrasTexto(c, 'pagaCon')).toBeUndefined();
    expect(escaneoTrasTexto(c, 'cliente')).toBeUndefined();
  });
});

// A page too slow to tell a scanner's keys by their times: the stretches of digits that end
// the text, each a reading the core is asked about, the likeliest first.
describe('the readings of a field that ends in a code', () => {
  const ritmo = (campo: string, antes: string, codigo: string): Corrida => ({ campo, antes, codigo, ultima: 0 });
  it.each([
    { campo: 'pagaCon', texto: '5000780200000001', corrida: null, primeras: [['', '5000780200000001'], ['5', '000780200000001'], ['50', '00780200000001']] },
    { campo: 'pagaCon', texto: '50007802000000017', corrida: ritmo('pagaCon', '5000', '7802000000017'), primeras: [['5000', '7802000000017'], ['', '50007802000000017']] },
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
