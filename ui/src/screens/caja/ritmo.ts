import { empiezaTanda, pasoLectorMs, pausaEntreTandasMs, type TandaCantidad } from '../../reglas/caja';

// The run of keys being typed into the quantity field: when its last key came, how many keys
// it has and whether they all came as fast as a scanner types; `antes` is what the field held
// when the first key after the screen put its quantity there arrived.
export interface Tanda {
  inicio: TandaCantidad | null;
  ultima: number;
  teclas: number;
  rapida: boolean;
  antes: string | null;
}

export const tandaNueva = (): Tanda => ({ inicio: null, ultima: -Infinity, teclas: 0, rapida: true, antes: null });

// One more key of the quantity field, typed at `instante` where the field held `antes` and
// the text before the caret was `antes.slice(0, inicio)`.
export function seguirTanda(tanda: Tanda, antes: string, inicio: number, instante: number): Tanda {
  const pausa = instante - tanda.ultima;
  if (tanda.inicio === null || empiezaTanda(pausa, tanda)) {
    return {
      inicio: { antes, conservado: antes.slice(0, inicio) },
      ultima: instante,
      teclas: 1,
      rapida: true,
      antes: tanda.antes ?? antes,
    };
  }
  return { ...tanda, ultima: instante, teclas: tanda.teclas + 1, rapida: tanda.rapida && pausa < pasoLectorMs };
}

// The keys typed into the credit customer's search since it was last empty or paused: a
// scanner's when every key came within `pasoLectorMs` of the one before it.
export interface Ritmo {
  teclas: number;
  ultima: number;
  rapida: boolean;
}

export const ritmoNuevo = (): Ritmo => ({ teclas: 0, ultima: -Infinity, rapida: true });

export function seguirRitmo(ritmo: Ritmo, textoAntes: string, instante: number): Ritmo {
  const pausa = instante - ritmo.ultima;
  if (textoAntes === '' || ritmo.teclas === 0 || pausa >= pausaEntreTandasMs) return { teclas: 1, ultima: instante, rapida: true };
  return { teclas: ritmo.teclas + 1, ultima: instante, rapida: ritmo.rapida && pausa < pasoLectorMs };
}
