// The shell's page library: the bridge object that the shell puts into every page of its
// window before the page's own script runs. The window backs it with its script message
// handler; a browser test backs it with `pos-ipc --http`.

export interface Puente {
  // Resolves with the reply as parsed JSON; rejects with the error text (a string).
  invocar(comando: string, argumentos: Record<string, unknown>): Promise<unknown>;
  // A channel for the native side's events (the updater's progress); returns its id.
  canal(alEvento: (evento: unknown) => void): number;
  // The window hands the page keys and presses in the order they were made (a browser does not
  // promise it): the page need not guess that order from the events' times.
  ordenDeVentana?: boolean;
  // The window loaded the page again after its web process ended: what the screen held is gone.
  pantallaReiniciada?: boolean;
}

declare global {
  var __POS_PUENTE__: Puente | undefined;
}

export function puenteDeLaPagina(): Puente | undefined {
  return globalThis.__POS_PUENTE__;
}

// Whether the window loaded this page again after its web process ended (never in a browser).
export function pantallaReiniciada(): boolean {
  return puenteDeLaPagina()?.pantallaReiniciada === true;
}
