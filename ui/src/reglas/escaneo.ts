// How the sale screen tells a barcode the scanner typed from text a person typed: the
// readings of a field that ends in a code, and the pace of the keys of a field, kept key by
// key. No page here: the screen hands each key's time in.

import { leerCantidad } from './regionales';

// The shortest barcode a shop scans is an EAN-8: eight digits or more in the quantity field
// are a scan, never a quantity.
export const digitosMinimosCodigo = 8;
// A scanner types its keys a few milliseconds apart; no cashier types a quantity and then
// scans within this much, so a pause this long starts a new run of keys.
export const pausaEntreTandasMs = 250;

// The keys typed into the quantity field in one run: what the field held when the run began
// and the part of that text the run kept (the text before the caret; none when the run began
// by replacing the selected text).
export interface TandaCantidad {
  antes: string;
  conservado: string;
}

// A scanner's keys come this close together; no hand types two keys so fast.
export const pasoLectorMs = 40;

// Whether a key after a pause starts a new run: not when the run before it was a scanner's
// (two keys or more, each within `pasoLectorMs`), which a busy machine may have held up.
export function empiezaTanda(pausaMs: number, anterior: { teclas: number; rapida: boolean }): boolean {
  if (pausaMs < pausaEntreTandasMs) return false;
  return !(anterior.teclas >= 2 && anterior.rapida);
}

// A code scanned into the quantity field: the quantity the field held before the scan and the
// scanned digits. Undefined for anything else (a quantity the cashier typed).
export function leerEscaneoEnCantidad(
  texto: string,
  tanda: TandaCantidad | null,
): { cantidad: string; codigo: string } | undefined {
  const conservado = tanda && texto.startsWith(tanda.conservado) ? tanda.conservado : '';
  const codigo = texto.slice(conservado.length);
  if (codigo.length < digitosMinimosCodigo || !/^[0-9]+$/.test(codigo)) return undefined;
  return { cantidad: tanda ? tanda.antes : '', codigo };
}

// The longest quantity a cashier types before a scan: "120" units, "1,235" kg.
const largoCantidadAMano = { u: 3, kg: 5 };

// The ways a field that ends in a scanned code reads, the likeliest first: all of it the code
// (the quantity stays what the field held before the scan, `antes`), then a quantity typed in
// front of the code (a few characters that read as one). Empty when no code of eight digits
// or more ends the text. Which reading is right is the one whose code a product has.
export function lecturasDeEscaneo(
  texto: string,
  antes: string,
  porPeso: boolean,
): { cantidad: string; codigo: string }[] {
  const t = texto.trim();
  const digitos = /[0-9]*$/.exec(t)![0].length;
  const largo = largoCantidadAMano[porPeso ? 'kg' : 'u'];
  const lecturas: { cantidad: string; codigo: string }[] = [];
  for (let corte = t.length - digitos; corte <= t.length - digitosMinimosCodigo && corte <= largo; corte++) {
    const cantidad = t.slice(0, corte);
    if (cantidad === '') lecturas.push({ cantidad: antes, codigo: t });
    else if (leerCantidad(cantidad, porPeso ? 'kg' : 'u') !== undefined) lecturas.push({ cantidad, codigo: t.slice(corte) });
  }
  return lecturas;
}

// Eight digits or more where an amount goes ("Paga con") are a scan, never an amount.
export function esEscaneo(texto: string): boolean {
  return new RegExp(`^[0-9]{${digitosMinimosCodigo},}$`).test(texto.trim());
}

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

// The characters typed into one field at a scanner's pace since the last pause, and what the
// field held before the first of them. A person's keys each begin a run of their own.
export interface Corrida {
  campo: string;
  antes: string;
  codigo: string;
  ultima: number;
}

// One more character typed into `campo`, which held `antes`, at `instante`.
export function seguirCorrida(corrida: Corrida | null, campo: string, antes: string, caracter: string, instante: number): Corrida {
  if (!corrida || corrida.campo !== campo || !(instante - corrida.ultima < pasoLectorMs)) return { campo, antes, codigo: caracter, ultima: instante };
  return { ...corrida, codigo: corrida.codigo + caracter, ultima: instante };
}

// The code a run of keys scanned into `campo`, apart from what was typed there before it: a
// scanner's run as long as the shortest barcode, with no space in it.
export function codigoDeCorrida(corrida: Corrida | null, campo: string): string | undefined {
  if (!corrida || corrida.campo !== campo) return undefined;
  const { codigo } = corrida;
  return codigo.length >= digitosMinimosCodigo && !/\s/.test(codigo) ? codigo : undefined;
}

// A quantity typed in front of a code in the code field ("3*"), and digits after it: on a busy
// page a scan's first keys come late and fall out of its run, so digits there are the scan's.
const propioDelCodigo = /^(?:[0-9]+(?:[.,][0-9]{1,3})?\*)?[0-9]*$/;

// A scan that ends what a person typed into a field: its code, and the text typed before it,
// which stays. In the code field a quantity typed in front of a code ("3*") and digits are the
// scan's own: all of the field is the field's code as it always was.
export function escaneoTrasTexto(corrida: Corrida | null, campo: string): { codigo: string; antes: string } | undefined {
  const codigo = codigoDeCorrida(corrida, campo);
  if (!corrida || codigo === undefined) return undefined;
  if ((campo === 'codigo' || campo === 'cantidad') && propioDelCodigo.test(corrida.antes.trim())) return undefined;
  return { codigo, antes: corrida.antes };
}

// The longest amount a cashier types into "Paga con" before a scan: $1.000.000.
const largoMontoAMano = 7;

// The ways a field's text can end in a code scanned after what a person typed: the run of keys
// at a scanner's pace first; then, for a page too slow to tell a scanner's keys by their times,
// each stretch of digits that ends the text (eight or more, the longest first). Which one is
// right is the one whose code a product has.
export function lecturasTrasTexto(texto: string, corrida: Corrida | null, campo: string): { codigo: string; antes: string }[] {
  const lecturas: { codigo: string; antes: string }[] = [];
  const porRitmo = escaneoTrasTexto(corrida, campo);
  if (porRitmo && porRitmo.antes + porRitmo.codigo === texto) lecturas.push(porRitmo);
  const digitos = /[0-9]*$/.exec(texto)![0].length;
  const desde = texto.length - digitos;
  // Elsewhere than "Paga con" digits alone are the field's own (a RUT, a code), and so is a
  // quantity typed in front of a code.
  if (campo !== 'pagaCon' && (desde === 0 || /^[0-9]+(?:[.,][0-9]{1,3})?\*$/.test(texto.slice(0, desde).trim()))) return lecturas;
  const hasta = Math.min(texto.length - digitosMinimosCodigo, campo === 'pagaCon' ? largoMontoAMano : Infinity);
  for (let corte = desde; corte <= hasta; corte++) {
    const codigo = texto.slice(corte);
    if (!lecturas.some((l) => l.codigo === codigo)) lecturas.push({ codigo, antes: texto.slice(0, corte) });
  }
  return lecturas;
}
