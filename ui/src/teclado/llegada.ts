// A scan reaches the page key by key, and the window's engine hands clicks over on a path of
// their own: on a starved page a click made after the scan can arrive among its keys. A click
// that comes while a scan is still arriving (keys typed, no Enter yet) waits until the scan
// ends, and then takes its turn behind its keys.
//
// The events' own times (when they were typed or clicked, whatever the page got them) tell a
// scan from a hand and the keys typed before a click from those typed after it. That guess is
// for a browser: the window holds a press until the page has taken every key made before it,
// so there each click takes its turn as it comes.

import { puenteDeLaPagina } from '../almacenamiento/puente';
import { alPasoDelLector, seguirTanda, type Tanda } from '../reglas/tanda';
import type { TeclaGuardada } from './turno';

// A click this soon after a run's first key may be the end of a scan the page has only begun
// to get; later than this after a single key, it is a hand that typed one key and then clicked.
export const quietudMs = 400;
// A scan whose keys stop coming (a scanner that sends no Enter) lets its clicks go after this.
export const esperaMaximaMs = 1500;
// A key typed after another reaches the page once the page has answered that one: its engine
// holds the keys back until then, not the clicks. A scan's second key is therefore in within
// this long of the page getting its first, even on a core shared with other work (measured in
// the window under Xvfb, the program on one core with a busy loop); a click that finds one key
// alone, and no second one this long after it, follows a person's key and acts at once.
export const esperaUnaTeclaMs = 80;

type Reloj = { ahora: () => number; despues: (hacer: () => void, ms: number) => unknown; cancelar: (t: unknown) => void };

const relojDeLaPagina: Reloj = {
  ahora: () => performance.now(),
  despues: (hacer, ms) => setTimeout(hacer, ms),
  cancelar: (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
};

// Whether a key is one of the characters of a code being typed (a space presses a button).
const esCaracter = (t: TeclaGuardada) => t.tecla.length === 1 && t.tecla !== ' ' && !t.alt && !t.ctrl && !t.meta;

interface Retenido {
  hacer: () => void;
  // The click's own time, when known.
  instante?: number;
}

export class ClicsTrasEscaneo {
  // The characters typed since the last Enter (or other key), and when the page got the last.
  private tanda: Tanda | null = null;
  private recibida = 0;
  private retenidos: Retenido[] = [];
  // When the first click held began to wait.
  private desde = 0;
  private reloj: unknown = null;

  constructor(
    private readonly r: Reloj = relojDeLaPagina,
    // Whether what brings the events keeps their order (the window), so that none is guessed.
    private readonly ordenDada: () => boolean = () => puenteDeLaPagina()?.ordenDeVentana === true,
  ) {}

  // Every key the screen receives, as it arrives; `poner` puts it in its turn. Clicks made
  // before a key go in before it, unless the key goes on a scan still arriving (a click is
  // never put among a scan's keys); those a scan held go in after its end.
  tecla(t: TeclaGuardada, poner: () => void = () => {}): void {
    const sigue = alPasoDelLector(this.tanda, t.instante);
    if (!(esCaracter(t) ? sigue : t.tecla === 'Enter' && sigue)) this.soltar((c) => c.instante !== undefined && c.instante < t.instante);
    poner();
    if (!esCaracter(t)) {
      this.tanda = null;
      return this.soltar(() => true);
    }
    this.tanda = seguirTanda(this.tanda, { instante: t.instante, caracter: t.tecla });
    this.recibida = this.r.ahora();
    // A hand's keys are no scan.
    if (!this.esEscaneo()) return this.soltar(() => true);
    if (this.retenidos.length > 0) {
      this.r.cancelar(this.reloj);
      this.reloj = null;
      this.vigilar();
    }
  }

  // The run of keys could be a scan: a scanner's pace so far, and keys still coming.
  private esEscaneo(): boolean {
    if (!this.tanda?.rapida) return false;
    return this.r.ahora() - this.recibida < esperaMaximaMs;
  }

  // Characters typed since the last Enter, or clicks waiting: an Enter now belongs to them,
  // not to a button that a click's press put the focus on.
  get abierta(): boolean {
    return this.tanda !== null || this.retenidos.length > 0;
  }

  // A scan may still be arriving for a click made at `instante` (its own time, when known).
  llegando(instante?: number): boolean {
    const t = this.tanda;
    if (!t || !this.esEscaneo()) return false;
    if (t.teclas >= 2) return true;
    // One key alone: a scan's first, if the click came right after it and the scan's next key
    // could still be on its way.
    if (this.r.ahora() - this.recibida >= esperaUnaTeclaMs) return false;
    return instante === undefined || instante - t.ultima < quietudMs;
  }

  // Runs `hacer` now, or once the scan that is arriving has ended.
  retener(hacer: () => void, instante?: number): void {
    if (this.retenidos.length === 0 && this.ordenDada()) return hacer();
    if (this.retenidos.length === 0) {
      if (!this.llegando(instante)) return hacer();
      this.desde = this.r.ahora();
    }
    this.retenidos.push({ hacer, instante });
    this.vigilar();
  }

  // What is left of the wait: after one key alone, until `esperaUnaTeclaMs` after the page got
  // it; in a scan, no key for `esperaMaximaMs`, since the last one and since the first click
  // began to wait.
  private resta(): number {
    if (this.tanda === null) return 0;
    if (this.tanda.teclas < 2) return esperaUnaTeclaMs - (this.r.ahora() - this.recibida);
    const ultima = Math.max(this.desde, this.recibida);
    return esperaMaximaMs - (this.r.ahora() - ultima);
  }

  private vigilar(): void {
    if (this.reloj !== null || this.retenidos.length === 0) return;
    this.reloj = this.r.despues(() => {
      this.reloj = null;
      if (this.resta() > 0) this.vigilar();
      else this.soltar(() => true);
    }, Math.max(0, this.resta()));
  }

  // Lets go, in the order they came, the clicks held up to the first one `suelta` keeps.
  private soltar(suelta: (c: Retenido) => boolean): void {
    let n = 0;
    while (n < this.retenidos.length && suelta(this.retenidos[n])) n++;
    const idos = this.retenidos.splice(0, n);
    if (this.retenidos.length === 0 && this.reloj !== null) {
      this.r.cancelar(this.reloj);
      this.reloj = null;
    }
    for (const c of idos) c.hacer();
  }
}
