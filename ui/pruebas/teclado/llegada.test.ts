import { describe, expect, it } from 'vitest';

import { ClicsTrasEscaneo, esperaMaximaMs, quietudMs } from '../../src/teclado/llegada';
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

// A key typed at `instante` (the event's own time).
const tecla = (t: string, instante = 0): TeclaGuardada => ({ tecla: t, alt: false, ctrl: false, meta: false, mayus: false, instante });
// A scanner's keys, 5 ms apart from `desde`.
const escaneo = (codigo: string, desde: number) => [...codigo].map((c, i) => tecla(c, desde + 5 * i));

describe('a click while a scan is arriving', () => {
  it.each([
    { caso: 'no key typed', teclas: [] as TeclaGuardada[], clic: 1000, suelta: 'at once' },
    { caso: 'the scan ended with its Enter', teclas: [...escaneo('7802', 0), tecla('Enter', 20)], clic: 30, suelta: 'at once' },
    { caso: 'a quantity typed by hand', teclas: [tecla('1', 0), tecla('2', 150)], clic: 200, suelta: 'at once' },
    { caso: 'one key, the click well after it', teclas: [tecla('3', 0)], clic: quietudMs + 100, suelta: 'at once' },
    { caso: 'one key, the click right after it', teclas: [tecla('7', 0)], clic: 60, suelta: 'on Enter' },
    { caso: 'a scan without its Enter yet', teclas: escaneo('7802', 0), clic: 900, suelta: 'on Enter' },
    { caso: 'a scan whose keys stop', teclas: escaneo('7802', 0), clic: 900, suelta: 'after the wait' },
  ])('$caso: the click acts $suelta', ({ teclas, clic, suelta }) => {
    const reloj = relojFalso();
    const clics = new ClicsTrasEscaneo(reloj);
    for (const t of teclas) clics.tecla(t);
    const hechos: string[] = [];
    clics.retener(() => hechos.push('clic'), clic);
    if (suelta === 'at once') return expect(hechos).toEqual(['clic']);
    expect(hechos).toEqual([]);
    if (suelta === 'on Enter') {
      // However late the page gets the rest of the scan, typed before the click.
      const ultima = teclas.at(-1)!.instante;
      reloj.avanzar(esperaMaximaMs - 1);
      clics.tecla(tecla('9', ultima + 5));
      reloj.avanzar(esperaMaximaMs - 1);
      expect(hechos).toEqual([]);
      clics.tecla(tecla('Enter', ultima + 10));
      return expect(hechos).toEqual(['clic']);
    }
    reloj.avanzar(esperaMaximaMs - 1);
    expect(hechos).toEqual([]);
    reloj.avanzar(1);
    expect(hechos).toEqual(['clic']);
  });

  it('lets a click go at the first key typed after it, and the clicks held go in their order', () => {
    const reloj = relojFalso();
    const clics = new ClicsTrasEscaneo(reloj);
    const hechos: string[] = [];
    for (const t of escaneo('7802', 0)) clics.tecla(t);
    clics.retener(() => hechos.push('vender'), 22);
    clics.retener(() => hechos.push('efectivo'), 40);
    clics.tecla(tecla('0', 20));
    expect(hechos).toEqual([]);
    // A key typed after the first click, before the second.
    clics.tecla(tecla('1', 25));
    expect(hechos).toEqual(['vender']);
    clics.tecla(tecla('Enter', 30));
    clics.retener(() => hechos.push('confirmar'), 300);
    expect(hechos).toEqual(['vender', 'efectivo', 'confirmar']);
  });

  it('lets the clicks go once the keys show a hand, not a scanner', () => {
    const reloj = relojFalso();
    const clics = new ClicsTrasEscaneo(reloj);
    const hechos: string[] = [];
    clics.tecla(tecla('3', 0));
    clics.retener(() => hechos.push('agregar'), 50);
    expect(hechos).toEqual([]);
    clics.tecla(tecla('4', 40));
    expect(hechos).toEqual(['agregar']);
  });
});
