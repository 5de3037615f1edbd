import { describe, expect, it } from 'vitest';

import { ClicsTrasEscaneo, quietudMs } from '../../src/teclado/llegada';
import type { TeclaGuardada } from '../../src/teclado/turno';

// A clock the test moves by hand, with the timers it runs when their time comes.
function relojFalso() {
  let ahora = 0;
  let timers: { cuando: number; hacer: () => void; id: number }[] = [];
  let siguiente = 1;
  return {
    ahora: () => ahora,
    despues: (hacer: () => void, ms: number) => {
      timers.push({ cuando: ahora + ms, hacer, id: siguiente });
      return siguiente++;
    },
    cancelar: (id: unknown) => void (timers = timers.filter((t) => t.id !== id)),
    avanzar(ms: number) {
      const fin = ahora + ms;
      for (;;) {
        const t = timers.filter((x) => x.cuando <= fin).sort((a, b) => a.cuando - b.cuando)[0];
        if (!t) break;
        timers = timers.filter((x) => x !== t);
        ahora = t.cuando;
        t.hacer();
      }
      ahora = fin;
    },
  };
}

const tecla = (t: string): TeclaGuardada => ({ tecla: t, alt: false, ctrl: false, meta: false, mayus: false, instante: 0 });

describe('a click while a scan is arriving', () => {
  it.each([
    { caso: 'no key typed', teclas: [] as string[], esperaMs: 0, suelta: 'at once' },
    { caso: 'the scan ended with its Enter', teclas: ['7', '8', 'Enter'], esperaMs: 0, suelta: 'at once' },
    { caso: 'keys typed long ago', teclas: ['7', '8'], esperaMs: quietudMs, suelta: 'at once' },
    { caso: 'a scan without its Enter yet', teclas: ['7', '8'], esperaMs: 0, suelta: 'on Enter' },
    { caso: 'a scan whose keys stop', teclas: ['7'], esperaMs: 10, suelta: 'after the quiet' },
  ])('$caso: the click acts $suelta', ({ teclas, esperaMs, suelta }) => {
    const reloj = relojFalso();
    const clics = new ClicsTrasEscaneo(reloj);
    for (const t of teclas) clics.tecla(tecla(t));
    reloj.avanzar(esperaMs);
    const hechos: string[] = [];
    clics.retener(() => hechos.push('clic'));
    if (suelta === 'at once') return expect(hechos).toEqual(['clic']);
    expect(hechos).toEqual([]);
    if (suelta === 'on Enter') {
      reloj.avanzar(quietudMs - 1);
      clics.tecla(tecla('9'));
      reloj.avanzar(quietudMs - 1);
      expect(hechos).toEqual([]);
      clics.tecla(tecla('Enter'));
      return expect(hechos).toEqual(['clic']);
    }
    // Quiet for as long since the click began to wait.
    reloj.avanzar(quietudMs - 1);
    expect(hechos).toEqual([]);
    reloj.avanzar(1);
    expect(hechos).toEqual(['clic']);
  });

  it('holds a click typed a moment after the last key, however late the page got the key', () => {
    const reloj = relojFalso();
    const clics = new ClicsTrasEscaneo(reloj);
    const hechos: string[] = [];
    clics.tecla({ ...tecla('7'), instante: 1000 });
    reloj.avanzar(2 * quietudMs);
    clics.retener(() => hechos.push('tarde'), 1000 + 2 * quietudMs);
    expect(hechos).toEqual(['tarde']);
    clics.tecla({ ...tecla('8'), instante: 1010 });
    reloj.avanzar(2 * quietudMs);
    clics.retener(() => hechos.push('junto'), 1110);
    expect(hechos).toEqual(['tarde']);
    clics.tecla(tecla('Enter'));
    expect(hechos).toEqual(['tarde', 'junto']);
  });

  it('lets the clicks held go in the order they came, and a later click waits behind them', () => {
    const reloj = relojFalso();
    const clics = new ClicsTrasEscaneo(reloj);
    const hechos: string[] = [];
    clics.tecla(tecla('7'));
    clics.retener(() => hechos.push('vender'));
    reloj.avanzar(quietudMs + 5);
    clics.tecla(tecla('8'));
    clics.retener(() => hechos.push('efectivo'));
    clics.tecla(tecla('Enter'));
    clics.retener(() => hechos.push('confirmar'));
    expect(hechos).toEqual(['vender', 'efectivo', 'confirmar']);
  });
});
