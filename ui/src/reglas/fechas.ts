// Dates as the page shows and takes them: day-month-year ("16-12-2026"), whatever the
// machine's locale. The core and the records keep YYYY-MM-DD; these turn one into the other.

// "2026-12-16" → "16-12-2026"; anything else → "".
export function fechaDia(iso: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso);
  return m ? `${m[3]}-${m[2]}-${m[1]}` : '';
}

// What a date field keeps of what is typed: digits and the separators "-", "/" and ".", in
// day-month-year order (DD-MM-AAAA, a day or month of one digit allowed before a separator)
// or year first as YYYY-MM-DD. Dashes are put in as the digits come; a group longer than its
// place is split, never run together with the next.
export function tecleoFecha(texto: string): string {
  const limpio = texto.replace(/[^0-9\-/.]/g, '').replace(/^[-/.]+/, '');
  const grupos = limpio.split(/[-/.]+/);
  const separadores = limpio.match(/[-/.]+/g)?.map((s) => s[0]) ?? [];
  const anchos = esAnioPrimero(grupos[0], grupos.length > 1) ? [4, 2, 2] : [2, 2, 4];
  // "19" and "20" may begin a year: the dash after the day waits for a fourth digit to tell.
  if (grupos.length === 1 && anchos[0] === 2 && /^(19|20)\d$/.test(grupos[0])) return grupos[0];
  let salida = '';
  let lugar = 0; // 0 the first part, 1 the second, 2 the third
  for (const [i, grupo] of grupos.entries()) {
    let resto = grupo;
    while (resto.length > anchos[lugar] && lugar < 2) {
      salida += `${resto.slice(0, anchos[lugar])}-`;
      resto = resto.slice(anchos[lugar]);
      lugar++;
    }
    salida += resto.slice(0, anchos[lugar]);
    if (lugar === 2 || i === grupos.length - 1) break;
    salida += separadores[i];
    lugar++;
  }
  return salida;
}

// Whether the text begins with the year: four digits before a separator, or four digits that
// cannot be a day and a month (2030 is no 20-30).
function esAnioPrimero(primero: string, conSeparador: boolean): boolean {
  if (primero.length < 4) return false;
  if (conSeparador) return true;
  const dia = Number(primero.slice(0, 2));
  const mes = Number(primero.slice(2, 4));
  return dia < 1 || dia > 31 || mes < 1 || mes > 12;
}

// "16-12-2026", "1/6/2026", "16.12.2026" or "2026-12-16" → "2026-12-16"; undefined for what
// is not a day of the calendar.
export function leerFechaDia(texto: string): string | undefined {
  const t = texto.trim();
  const dma = /^(\d{1,2})[-/.](\d{1,2})[-/.](\d{4})$/.exec(t);
  const amd = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})$/.exec(t);
  if (!dma && !amd) return undefined;
  const [aaaa, mm, dd] = dma ? [dma[3], dma[2], dma[1]] : [amd![1], amd![2], amd![3]];
  const d = new Date(Date.UTC(Number(aaaa), Number(mm) - 1, Number(dd)));
  if (d.getUTCFullYear() !== Number(aaaa) || d.getUTCMonth() !== Number(mm) - 1 || d.getUTCDate() !== Number(dd)) {
    return undefined;
  }
  return `${aaaa}-${mm.padStart(2, '0')}-${dd.padStart(2, '0')}`;
}

// Whether a text is a day of the calendar in the YYYY-MM-DD the records keep.
export function esDia(valor: string): boolean {
  return /^\d{4}-\d{2}-\d{2}$/.test(valor) && leerFechaDia(valor) === valor;
}

// What a date field gives its screen for the text it holds: the day as YYYY-MM-DD when the
// text is one (within its bounds or not), "" when empty, otherwise the text as typed, so
// that the screen can refuse it instead of keeping the day it had.
export function valorDeTexto(texto: string): string {
  const t = texto.trim();
  return t === '' ? '' : (leerFechaDia(t) ?? t);
}

// The text a date field shows for its value.
export function textoDeValor(valor: string): string {
  return esDia(valor) ? fechaDia(valor) : valor;
}

export interface LimitesFecha {
  min?: string;
  max?: string;
  // The screen's own refusals for a day before `min` or after `max`.
  antesDelMin?: string;
  despuesDelMax?: string;
  // Its refusal for a text that is not a day, naming the field where a form has more than one.
  invalida?: string;
}

// Why a date field's value cannot be saved, or null: "" (none) passes, each screen says
// whether it needs a day.
export function falloFecha(valor: string, limites: LimitesFecha = {}): string | null {
  if (valor === '') return null;
  const invalida = limites.invalida ?? 'Fecha inválida';
  if (!esDia(valor)) return invalida;
  const { min, max } = limites;
  if (min && esDia(min) && valor < min) return limites.antesDelMin ?? invalida;
  if (max && esDia(max) && valor > max) return limites.despuesDelMax ?? invalida;
  return null;
}

// What a time field keeps of what is typed: up to four digits, shown as HH:MM (24 hours,
// whatever the machine's locale) with the colon put in as the digits come.
export function tecleoHora(texto: string): string {
  const d = texto.replace(/[^0-9]/g, '').slice(0, 4);
  return d.length <= 2 ? d : `${d.slice(0, 2)}:${d.slice(2)}`;
}
