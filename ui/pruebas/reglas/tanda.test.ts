// The run of keys the fields and the click hold read: where a run begins, and its pace.

import { describe, expect, it } from 'vitest';

import { cortarTanda, empiezaTanda, olvidarTanda, seguirTanda, type Tanda } from '../../src/reglas/tanda';

// A key typed into `campo`, which held `antes` (the caret after it unless `inicio` says), at
// `instante`; 'corte' a key that types nothing, 'olvido' the screen putting the field's text.
type Paso = [campo: string, antes: string, instante: number, inicio?: number] | 'corte' | 'olvido';

function teclear(pasos: Paso[]): Tanda | null {
  let t: Tanda | null = null;
  for (const p of pasos) {
    if (p === 'corte') t = cortarTanda(t);
    else if (p === 'olvido') t = olvidarTanda(t, 'cantidad');
    else t = seguirTanda(t, { campo: p[0], antes: p[1], instante: p[2], inicio: p[3], caracter: '7' });
  }
  return t;
}

describe('a run of keys', () => {
  it.each<{ caso: string; pasos: Paso[]; tanda: Partial<Tanda> }>([
    { caso: 'a scanner', pasos: [['cliente', '', 0], ['cliente', '7', 5], ['cliente', '78', 10], ['cliente', '780', 16]], tanda: { rapida: true, teclas: 4 } },
    { caso: 'a hand typing a RUT', pasos: [['cliente', '', 0], ['cliente', '1', 150], ['cliente', '16', 310]], tanda: { rapida: false, teclas: 3 } },
    { caso: 'a scan after a pause in a name', pasos: [['cliente', '', 0], ['cliente', 'R', 150], ['cliente', 'Ro', 900], ['cliente', 'Ro7', 905]], tanda: { rapida: true, teclas: 2, antes: 'Ro' } },
    { caso: 'a scan after the search was emptied', pasos: [['cliente', '', 0], ['cliente', 'R', 150], 'corte', 'corte', ['cliente', '', 200], ['cliente', '7', 205]], tanda: { rapida: true, teclas: 2, antes: '' } },
    // The quantity field: its first key keeps what stood before the caret.
    { caso: 'a key typed after the quantity', pasos: [['cantidad', '3', 1000, 1], ['cantidad', '37', 1005, 2]], tanda: { antes: '3', conservado: '3', primero: '3', teclas: 2, rapida: true } },
    { caso: 'a key replacing the selected quantity', pasos: [['cantidad', '1', 1000, 0]], tanda: { antes: '1', conservado: '', primero: '1', teclas: 1 } },
    // A hand's pause starts a new run; what the field held first is kept.
    { caso: 'a hand\'s pause', pasos: [['cantidad', '1', 0, 0], ['cantidad', '5', 200, 1], ['cantidad', '52', 1000, 2]], tanda: { antes: '52', conservado: '52', primero: '1', teclas: 1, rapida: true } },
    // A scanner's first digits, then a stall on a busy machine: the same scan.
    { caso: 'a scan held up', pasos: [['cantidad', '1', 0, 0], ['cantidad', '7', 5], ['cantidad', '78', 600]], tanda: { antes: '1', conservado: '', teclas: 3, rapida: false } },
    { caso: 'a key that types nothing', pasos: [['cantidad', '1', 0, 0], 'corte', ['cantidad', '', 5]], tanda: { antes: '', primero: '1', teclas: 1, rapida: true } },
    { caso: 'the screen putting the quantity', pasos: [['cantidad', '1', 0, 0], 'olvido', ['cantidad', '2', 5, 0]], tanda: { antes: '2', primero: '2', teclas: 1 } },
    { caso: 'another field', pasos: [['cantidad', '1', 0, 0], ['codigo', '', 5]], tanda: { campo: 'codigo', antes: '', primero: '', teclas: 1 } },
    // The keys at a scanner's pace that end a run, apart from a person's before them.
    { caso: 'a scan after typed text', pasos: [['pagaCon', '', 0], ['pagaCon', '5', 150], ['pagaCon', '57', 155], ['pagaCon', '577', 160]], tanda: { teclas: 4, rapida: false, lector: { antes: '5', texto: '777' } } },
  ])('$caso', ({ pasos, tanda }) => {
    expect(teclear(pasos)).toMatchObject(tanda);
  });

  it('starts a new run after a pause, unless the run before was a scanner held up by a busy machine', () => {
    expect(empiezaTanda(100, { teclas: 1, rapida: true })).toBe(false);
    // The cashier's 3, then the scan.
    expect(empiezaTanda(600, { teclas: 1, rapida: true })).toBe(true);
    // A cashier's 12, typed by hand.
    expect(empiezaTanda(600, { teclas: 2, rapida: false })).toBe(true);
    // A scanner's first digits, then a stall: the same scan.
    expect(empiezaTanda(600, { teclas: 5, rapida: true })).toBe(false);
  });
});
