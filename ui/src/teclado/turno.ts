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

  constructor(private readonly aplicar: Turno<T>) {}

  // Nothing waiting and nothing under way: a new item would act at once.
  get libre(): boolean {
    return !this.ocupado && this.pendientes.length === 0;
  }

  poner(item: T): void {
    this.pendientes.push(item);
    this.seguir();
  }

  private seguir(): void {
    while (!this.ocupado) {
      if (this.pendientes.length === 0) return;
      const item = this.pendientes.shift() as T;
      let espera: void | Promise<unknown>;
      try {
        espera = this.aplicar(item);
      } catch (e) {
        // One key's fault must not stop every key after it.
        console.error(e);
        continue;
      }
      if (!espera) continue;
      this.ocupado = true;
      espera
        .catch((e) => console.error(e))
        .finally(() => {
          this.ocupado = false;
          this.seguir();
        });
    }
  }
}
