// Keys in the order they were typed: each one acts once the one before it has finished, on
// the state that one left. A key whose work waits on the core (a code looked up, a sale
// recorded) holds every later key until its answer is in, however long that takes; keys that
// need nothing of the core act at once, in the same event.

// A key as it was pressed, kept for when its turn comes.
export interface TeclaGuardada {
  tecla: string;
  alt: boolean;
  ctrl: boolean;
  meta: boolean;
  mayus: boolean;
  // When the key arrived (the event's own time), not when its turn came.
  instante: number;
}

export function guardarTecla(ev: KeyboardEvent): TeclaGuardada {
  return { tecla: ev.key, alt: ev.altKey, ctrl: ev.ctrlKey, meta: ev.metaKey, mayus: ev.shiftKey, instante: ev.timeStamp };
}

// What a turn does: nothing more to wait for, or a promise of the work the next turn waits on.
export type Turno<T> = (item: T) => void | Promise<unknown>;

export class TurnosEnOrden<T> {
  private pendientes: T[] = [];
  private ocupado = false;
  // While a turn runs: the work it set off, which the next turn waits for.
  private enCurso: Promise<unknown>[] | null = null;

  constructor(private readonly aplicar: Turno<T>) {}

  // Nothing waiting and nothing under way: a new item would act at once.
  get libre(): boolean {
    return !this.ocupado && this.pendientes.length === 0 && this.enCurso === null;
  }

  // A turn is running now (the item put is part of it).
  get enTurno(): boolean {
    return this.enCurso !== null;
  }

  // An item put while a turn runs (a button that key pressed) is part of that turn: it acts
  // at once, before the keys that came after.
  poner(item: T): void {
    if (this.enCurso) {
      const espera = this.correr(item);
      if (espera) this.enCurso.push(espera);
      return;
    }
    this.pendientes.push(item);
    this.seguir();
  }

  // Only a promise is work to wait for: a turn that answers anything else is done.
  private correr(item: T): Promise<unknown> | undefined {
    try {
      const espera: unknown = this.aplicar(item);
      return espera instanceof Promise ? espera.catch((e) => console.error(e)) : undefined;
    } catch (e) {
      // One key's fault must not stop every key after it.
      console.error(e);
    }
  }

  private seguir(): void {
    while (!this.ocupado && this.enCurso === null) {
      if (this.pendientes.length === 0) return;
      const item = this.pendientes.shift() as T;
      const esperas: Promise<unknown>[] = [];
      this.enCurso = esperas;
      const espera = this.correr(item);
      this.enCurso = null;
      if (espera) esperas.push(espera);
      if (esperas.length === 0) continue;
      this.ocupado = true;
      Promise.allSettled(esperas).then(() => {
        this.ocupado = false;
        this.seguir();
      });
    }
  }
}
