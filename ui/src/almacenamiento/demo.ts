// `AlmacenamientoDemo`, the in-memory storage of a page that runs without the shell.
// Until its catalogue and documents are built, every operation but the update check fails
// with a plain sentence.

import type { Almacenamiento } from './almacenamiento';

const kSinDemo = 'La demostración sin caja todavía no está disponible.';

export interface AlmacenamientoDemo extends Almacenamiento {}

export class AlmacenamientoDemo {
  constructor() {
    return new Proxy(this, {
      get(objetivo, nombre, receptor) {
        if (nombre === 'buscarActualizacion') return async () => null;
        if (typeof nombre !== 'string' || nombre === 'then' || nombre === 'constructor') {
          return Reflect.get(objetivo, nombre, receptor);
        }
        return async () => {
          throw new Error(kSinDemo);
        };
      },
    });
  }
}
