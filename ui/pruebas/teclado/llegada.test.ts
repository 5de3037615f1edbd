import { describe, expect, it } from 'vitest';

import { ClicsTrasEscaneo, esperaMaximaMs, esperaUnaTeclaMs, quietudMs } from '../../src/teclado/llegada';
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
    { caso: 'one key the page got a while ago, the click right after it', teclas: [tecla('3', 0)], clic: 20, tarde: esperaUnaTeclaMs, suelta: 'at once' },
    { caso: 'one key, the click right after it, the rest of a scan on its way', teclas: [tecla('7', 0)], clic: 60, suelta: 'on Enter' },
    { caso: 'one key, the click right after it, no key after', teclas: [tecla('7', 0)], clic: 0, suelta: 'after one key' },
    { caso: 'a scan without its Enter yet', teclas: escaneo('7802', 0), clic: 900, suelta: 'on Enter' },
    { caso: 'a scan whose keys stop', teclas: escaneo('7802', 0), clic: 900, suelta: 'after the wait' },
  ])('$caso: the click acts $suelta', ({ teclas, clic, suelta, tarde }) => {
    const reloj = relojFalso();
    const clics = new ClicsTrasEscaneo(reloj);
    for (const t of teclas) clics.tecla(t);
    // How long after the keys the page gets the click.
    reloj.avanzar(tarde ?? 0);
    const hechos: string[] = [];
    clics.retener(() => hechos.push('clic'), clic);
    if (suelta === 'at once') return expect(hechos).toEqual(['clic']);
    expect(hechos).toEqual([]);
    if (suelta === 'on Enter') {
      // However late the page gets the rest of the scan, typed before the click.
      const ultima = teclas.at(-1)!.instante;
      reloj.avanzar(esperaUnaTeclaMs - 1);
      clics.tecla(tecla('9', ultima + 5));
      reloj.avanzar(esperaMaximaMs - 1);
      clics.tecla(tecla('8', ultima + 10));
      reloj.avanzar(esperaMaximaMs - 1);
      expect(hechos).toEqual([]);
      clics.tecla(tecla('Enter', ultima + 15));
      return expect(hechos).toEqual(['clic']);
    }
    // A key alone is a person's once no second key came as a scanner's would: the click does
    // not wait out a scan's whole hold.
    const espera = suelta === 'after one key' ? esperaUnaTeclaMs : esperaMaximaMs;
    reloj.avanzar(espera - 1);
    expect(hechos).toEqual([]);
    reloj.avanzar(1);
    expect(hechos).toEqual(['clic']);
  });

  // Each key as the screen puts it in its turn, and each click as it goes in.
  function linea() {
    const reloj = relojFalso();
    const clics = new ClicsTrasEscaneo(reloj);
    const hechos: string[] = [];
    return {
      reloj,
      hechos,
      teclas: (...ts: TeclaGuardada[]) => ts.forEach((t) => clics.tecla(t, () => hechos.push(t.tecla))),
      clic: (nombre: string, instante: number) => clics.retener(() => hechos.push(nombre), instante),
    };
  }

  it.each([
    {
      caso: 'clicks made after a scan that reached the page first go in after its Enter, in their order',
      pasos: (l: ReturnType<typeof linea>) => {
        l.teclas(...escaneo('78', 0));
        l.clic('vender', 40);
        l.clic('efectivo', 60);
        l.teclas(...escaneo('02', 10), tecla('Enter', 20));
        l.clic('confirmar', 300);
      },
      orden: ['7', '8', '0', '2', 'Enter', 'vender', 'efectivo', 'confirmar'],
    },
    {
      caso: 'a click made among a scan\'s keys waits for its end',
      pasos: (l: ReturnType<typeof linea>) => {
        l.teclas(...escaneo('780', 0));
        l.clic('vender', 12);
        l.teclas(...escaneo('21', 15), tecla('Enter', 25));
      },
      orden: ['7', '8', '0', '2', '1', 'Enter', 'vender'],
    },
    {
      caso: 'a click made among a scan typed after a pause in a person\'s keys waits for its end',
      pasos: (l: ReturnType<typeof linea>) => {
        l.teclas(tecla('1', 0), tecla('2', 150));
        l.teclas(...escaneo('780', 600));
        l.clic('vender', 612);
        l.teclas(...escaneo('21', 615), tecla('Enter', 625));
      },
      orden: ['1', '2', '7', '8', '0', '2', '1', 'Enter', 'vender'],
    },
    {
      caso: 'a click held by a scan that sends no Enter goes in before the Escape typed after it',
      pasos: (l: ReturnType<typeof linea>) => {
        l.teclas(...escaneo('7802', 0));
        l.clic('vender', 100);
        l.reloj.avanzar(300);
        l.teclas(tecla('Escape', 400));
      },
      orden: ['7', '8', '0', '2', 'vender', 'Escape'],
    },
    {
      caso: 'a click after one key goes in before the next key, typed after it',
      pasos: (l: ReturnType<typeof linea>) => {
        l.teclas(tecla('3', 0));
        l.clic('agregar', 30);
        l.teclas(tecla('4', 50), tecla('Enter', 200));
      },
      orden: ['3', 'agregar', '4', 'Enter'],
    },
    {
      caso: 'a click after one key goes in before a scan typed after it',
      pasos: (l: ReturnType<typeof linea>) => {
        l.teclas(tecla('3', 0));
        l.clic('agregar', 10);
        l.teclas(...escaneo('7802', 100), tecla('Enter', 120));
      },
      orden: ['3', 'agregar', '7', '8', '0', '2', 'Enter'],
    },
    {
      caso: 'once keys typed before the click show a hand, it goes in after them at once',
      pasos: (l: ReturnType<typeof linea>) => {
        l.teclas(tecla('3', 0));
        l.clic('agregar', 50);
        l.teclas(tecla('4', 40));
      },
      orden: ['3', '4', 'agregar'],
    },
  ])('$caso', ({ pasos, orden }) => {
    const l = linea();
    pasos(l);
    expect(l.hechos).toEqual(orden);
  });
});

describe('a click where the window keeps the order of keys and presses', () => {
  // The window hands a press on only once the page has every key made before it: whatever a
  // click finds arriving was typed after it, and the click goes in as it comes.
  it.each([
    { caso: 'among a scan\'s keys', teclas: escaneo('7802', 0), clic: 20 },
    { caso: 'right after one key', teclas: [tecla('7', 0)], clic: 5 },
    { caso: 'after a scan whose keys stopped', teclas: escaneo('7802', 0), clic: 900 },
  ])('$caso: the click acts at once, before the keys that come after it', ({ teclas, clic }) => {
    const reloj = relojFalso();
    const clics = new ClicsTrasEscaneo(reloj, () => true);
    const hechos: string[] = [];
    for (const t of teclas) clics.tecla(t, () => hechos.push(t.tecla));
    clics.retener(() => hechos.push('clic'), clic);
    clics.tecla(tecla('Enter', clic + 5), () => hechos.push('Enter'));
    expect(hechos).toEqual([...teclas.map((t) => t.tecla), 'clic', 'Enter']);
  });
});
