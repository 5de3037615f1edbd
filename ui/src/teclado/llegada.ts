// A scan reaches the page key by key, and the window's engine hands clicks over on a path of
// their own: on a starved page a click made after the scan can arrive among its keys. A click
// that comes while a scan is still arriving (keys typed, no Enter yet) waits until the scan
// ends or its keys have stopped for a moment, and then takes its turn behind them.

import type { TeclaGuardada } from './turno';

// No key of a scan comes this long after the one before it, even on a busy till; a click this
// long after the last key typed acts at once.
export const quietudMs = 400;

type Reloj = { ahora: () => number; despues: (hacer: () => void, ms: number) => unknown; cancelar: (t: unknown) => void };

const relojDeLaPagina: Reloj = {
  ahora: () => performance.now(),
  despues: (hacer, ms) => setTimeout(hacer, ms),
  cancelar: (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
};

// Whether a key is one of the characters of a code being typed (a space presses a button).
const esCaracter = (t: TeclaGuardada) => t.tecla.length === 1 && t.tecla !== ' ' && !t.alt && !t.ctrl && !t.meta;

export class ClicsTrasEscaneo {
  // The last character, while no Enter (or other key) has closed the run: when the page got
  // it, and when it was typed (the event's own time, the same clock as a click's).
  private ultima: { recibida: number; instante: number } | null = null;
  private retenidos: (() => void)[] = [];
  // When the first click held began to wait.
  private desde = 0;
  private reloj: unknown = null;

  constructor(private readonly r: Reloj = relojDeLaPagina) {}

  // Every key the screen receives, once it has been put in its turn.
  tecla(t: TeclaGuardada): void {
    if (esCaracter(t)) {
      this.ultima = { recibida: this.r.ahora(), instante: t.instante };
      return;
    }
    this.ultima = null;
    this.soltar();
  }

  // A scan may still be arriving: its last key came a moment ago, or was typed a moment before
  // the click (`instante`, the click's own time), however late the page got either.
  llegando(instante?: number): boolean {
    if (this.ultima === null) return false;
    if (this.r.ahora() - this.ultima.recibida < quietudMs) return true;
    return instante !== undefined && instante - this.ultima.instante < quietudMs;
  }

  // Runs `hacer` now, or once the scan that is arriving has ended.
  retener(hacer: () => void, instante?: number): void {
    if (this.retenidos.length === 0) {
      if (!this.llegando(instante)) return hacer();
      this.desde = this.r.ahora();
    }
    this.retenidos.push(hacer);
    this.vigilar();
  }

  // The keys have stopped: none came for `quietudMs`, since the last one and since the
  // first click began to wait.
  private resta(): number {
    const ultima = Math.max(this.desde, this.ultima?.recibida ?? -Infinity);
    return quietudMs - (this.r.ahora() - ultima);
  }

  private vigilar(): void {
    if (this.reloj !== null) return;
    this.reloj = this.r.despues(() => {
      this.reloj = null;
      if (this.ultima !== null && this.resta() > 0) this.vigilar();
      else this.soltar();
    }, Math.max(0, this.resta()));
  }

  private soltar(): void {
    if (this.reloj !== null) this.r.cancelar(this.reloj);
    this.reloj = null;
    const retenidos = this.retenidos;
    this.retenidos = [];
    for (const hacer of retenidos) hacer();
  }
}
