// The root's moves between full screens, without the page: which screen is shown and which
// one "back" returns to. The root keeps this state and draws from it.

import { destinos, type Destino } from './permisos';

export type Pantalla = 'presentacion' | 'ingreso' | 'inicio' | Destino;

export interface EstadoNavegacion {
  pantalla: Pantalla;
  origen: 'inicio' | 'caja';
}

export const navegacionInicial: EstadoNavegacion = { pantalla: 'presentacion', origen: 'inicio' };

// A destination opened (its permission already granted): a screen opened from the sale
// screen returns to it, any other to home.
export function abrir(estado: EstadoNavegacion, destino: Destino): EstadoNavegacion {
  return { pantalla: destino, origen: estado.pantalla === 'caja' ? 'caja' : 'inicio' };
}

export function volver(estado: EstadoNavegacion): EstadoNavegacion {
  const { pantalla } = estado;
  if (pantalla === 'presentacion' || pantalla === 'ingreso' || pantalla === 'inicio') return estado;
  const pantallaDeRegreso = destinos[pantalla].regreso === 'inicio' ? 'inicio' : estado.origen;
  return { pantalla: pantallaDeRegreso, origen: 'inicio' };
}
