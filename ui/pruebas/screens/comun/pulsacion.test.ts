// The second press of a double click: a step armed by a first press confirms only on a press the
// double-click time after it, and a save that succeeded ignores presses until that time after
// the success. The press's own time counts (a busy page gets it late), unless it cannot be one.

import { describe, expect, it } from 'vitest';

import { crearGuardadoFirme, crearPasoConfirmado, instanteDe, kTiempoDobleClicMs } from '../../../src/screens/comun/pulsacion';

const reloj = () => {
  const r = { ahora: 10_000, leer: () => r.ahora };
  return r;
};

describe('a step that asks for a second press', () => {
  // The notice shows at 10 000; `llega` is when the page gets the press, `pulsada` its own time.
  it.each([
    { caso: 'the second press of a double click', pulsada: 10_150, llega: 10_150, confirma: false },
    { caso: 'a press just under the double-click time', pulsada: 10_000 + kTiempoDobleClicMs - 1, llega: 10_600, confirma: false },
    { caso: 'a double click that a busy page gets a second late', pulsada: 10_200, llega: 11_200, confirma: false },
    { caso: 'a press at the double-click time', pulsada: 10_000 + kTiempoDobleClicMs, llega: 10_600, confirma: true },
    { caso: 'a press a second after the notice', pulsada: 11_000, llega: 11_000, confirma: true },
    { caso: 'a press with no time of its own, a second later', pulsada: undefined, llega: 11_000, confirma: true },
    { caso: 'a press with no time of its own, at once', pulsada: undefined, llega: 10_100, confirma: false },
  ])('$caso', ({ pulsada, llega, confirma }) => {
    const r = reloj();
    const paso = crearPasoConfirmado(r.leer);
    paso.armar();
    r.ahora = llega;
    expect(paso.esDecision(pulsada === undefined ? null : { timeStamp: pulsada })).toBe(confirma);
  });

  it('stays armed after an ignored press, and a held key never confirms', () => {
    const r = reloj();
    const paso = crearPasoConfirmado(r.leer);
    paso.armar();
    r.ahora = 10_100;
    expect(paso.esDecision({ timeStamp: 10_100 })).toBe(false);
    r.ahora = 12_000;
    expect(paso.esDecision({ timeStamp: 12_000, repeat: true })).toBe(false);
    expect(paso.esDecision({ timeStamp: 12_000 })).toBe(true);
  });

  it('is not armed until its first press', () => {
    const r = reloj();
    expect(crearPasoConfirmado(r.leer).esDecision({ timeStamp: 9_990 })).toBe(true);
  });
});

describe('a save button after its success', () => {
  // The save was pressed at 10 000 and its answer came at `exito`.
  it.each([
    { caso: 'the echo of the press that saved, after a quick answer', exito: 10_040, pulsada: 10_150, llega: 10_150, eco: true },
    { caso: 'a press made before a slow answer came, got after it', exito: 11_000, pulsada: 10_200, llega: 11_050, eco: true },
    { caso: 'a press just under the double-click time after the success', exito: 10_040, pulsada: 10_040 + kTiempoDobleClicMs - 1, llega: 10_600, eco: true },
    { caso: 'a press the double-click time after the success', exito: 10_040, pulsada: 10_040 + kTiempoDobleClicMs, llega: 10_600, eco: false },
    { caso: 'a deliberate press a second later', exito: 10_040, pulsada: 11_040, llega: 11_040, eco: false },
    { caso: 'a key held down, long after', exito: 10_040, pulsada: 13_000, llega: 13_000, eco: true, repeat: true },
  ])('$caso', ({ exito, pulsada, llega, eco, repeat }) => {
    const r = reloj();
    const firme = crearGuardadoFirme(r.leer);
    expect(firme.esEco({ timeStamp: 10_000 })).toBe(false);
    r.ahora = exito;
    firme.logrado();
    r.ahora = llega;
    expect(firme.esEco({ timeStamp: pulsada, repeat })).toBe(eco);
  });

  it('takes at once a press made after the hand moved on (a field edited, another control pressed)', () => {
    const r = reloj();
    let movidaEn = -Infinity;
    const firme = crearGuardadoFirme(r.leer, (desde) => movidaEn > desde);
    firme.logrado();
    r.ahora = 10_200;
    expect(firme.esEco({ timeStamp: 10_200 })).toBe(true);
    movidaEn = 10_250;
    r.ahora = 10_300;
    expect(firme.esEco({ timeStamp: 10_300 })).toBe(false);
  });

  it('ignores nothing before a first success', () => {
    const r = reloj();
    const firme = crearGuardadoFirme(r.leer);
    expect(firme.esEco({ timeStamp: 9_999 })).toBe(false);
    expect(firme.esEco({ timeStamp: 10_000 })).toBe(false);
  });
});

describe('the time of a press', () => {
  it.each([
    { caso: 'its own time', timeStamp: 59_700, instante: 59_700 },
    { caso: 'none', timeStamp: 0, instante: 60_000 },
    { caso: 'later than now', timeStamp: 60_500, instante: 60_000 },
    { caso: 'from another clock, far in the past', timeStamp: 1_000, instante: 60_000 },
  ])('$caso', ({ timeStamp, instante }) => {
    expect(instanteDe({ timeStamp }, 60_000)).toBe(instante);
  });
});
