// How the sale screen tells a barcode the scanner typed from text a person typed: the
// readings of a field that ends in a code, given the run of keys that typed it.

import { leerCantidad } from './regionales';
import { tandaDe, type Tanda } from './tanda';

// The shortest barcode a shop scans is an EAN-8: eight digits or more in the quantity field
// are a scan, never a quantity.
export const digitosMinimosCodigo = 8;

// A code scanned into the quantity field, given the run of keys that typed it there: the
// quantity the field held before the scan and the scanned digits. Undefined for anything else
// (a quantity the cashier typed).
export function leerEscaneoEnCantidad(
  texto: string,
  tanda: Pick<Tanda, 'antes' | 'conservado'> | null,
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

// The code the keys at a scanner's pace that end a run typed, apart from what was typed before
// them: as long as the shortest barcode, with no space in it.
function codigoDeLector(tanda: Tanda | null): string | undefined {
  const codigo = tanda?.lector.texto ?? '';
  return codigo.length >= digitosMinimosCodigo && !/\s/.test(codigo) ? codigo : undefined;
}

// A quantity typed in front of a code in the code field ("3*"), and digits after it: on a busy
// page a scan's first keys come late and fall out of its run, so digits there are the scan's.
const propioDelCodigo = /^(?:[0-9]+(?:[.,][0-9]{1,3})?\*)?[0-9]*$/;

// A scan that ends what a person typed into a field: its code, and the text typed before it,
// which stays. In the code field a quantity typed in front of a code ("3*") and digits are the
// scan's own: all of the field is the field's code as it always was.
export function escaneoTrasTexto(tanda: Tanda | null, campo: string): { codigo: string; antes: string } | undefined {
  const delCampo = tandaDe(tanda, campo);
  const codigo = codigoDeLector(delCampo);
  if (!delCampo || codigo === undefined) return undefined;
  const { antes } = delCampo.lector;
  if ((campo === 'codigo' || campo === 'cantidad') && propioDelCodigo.test(antes.trim())) return undefined;
  return { codigo, antes };
}

// The longest amount a cashier types into "Paga con" before a scan: $1.000.000.
const largoMontoAMano = 7;

// The ways a field's text can end in a code scanned after what a person typed: the run of keys
// at a scanner's pace first; then, for a page too slow to tell a scanner's keys by their times,
// each stretch of digits that ends the text (eight or more, the longest first). Which one is
// right is the one whose code a product has.
export function lecturasTrasTexto(texto: string, tanda: Tanda | null, campo: string): { codigo: string; antes: string }[] {
  const lecturas: { codigo: string; antes: string }[] = [];
  const porRitmo = escaneoTrasTexto(tanda, campo);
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
