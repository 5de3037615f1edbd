export type { Almacenamiento, OfertaActualizacion } from './almacenamiento';
export type * from '../registros';
export { AdaptadorComandos } from './adaptador';
export { puenteDeLaPagina, type Puente } from './puente';

import type { Almacenamiento } from './almacenamiento';
import { AdaptadorComandos } from './adaptador';
import { AlmacenamientoDemo } from './demo';
import { puenteDeLaPagina } from './puente';

// The command adapter when the shell's bridge is in the page, else the demonstration.
// The root calls it once per page load.
export function elegirAlmacenamiento(): Almacenamiento {
  const puente = puenteDeLaPagina();
  return puente ? new AdaptadorComandos(puente) : new AlmacenamientoDemo();
}
export { AlmacenamientoDemo, type OpcionesDemo } from './demo';
