// Dates as the page shows and takes them: day-month-year ("16-12-2026"), whatever the
// machine's locale. The core and the records keep YYYY-MM-DD; these turn one into the other.

// "2026-12-16" → "16-12-2026"; anything else → "".
export function fechaDia(iso: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso);
  return m ? `${m[3]}-${m[2]}-${m[1]}` : '';
}

// What a date field keeps of what is typed: up to eight digits, shown as DD-MM-AAAA with the
// dashes put in as the digits come.
export function tecleoFecha(texto: string): string {
  const d = texto.replace(/[^0-9]/g, '').slice(0, 8);
  if (d.length <= 2) return d;
  if (d.length <= 4) return `${d.slice(0, 2)}-${d.slice(2)}`;
  return `${d.slice(0, 2)}-${d.slice(2, 4)}-${d.slice(4)}`;
}

// "16-12-2026" (or with "/" or "." between) → "2026-12-16"; undefined for what is not a day
// of the calendar.
export function leerFechaDia(texto: string): string | undefined {
  const m = /^(\d{2})[-/.](\d{2})[-/.](\d{4})$/.exec(texto.trim());
  if (!m) return undefined;
  const [, dd, mm, aaaa] = m;
  const d = new Date(Date.UTC(Number(aaaa), Number(mm) - 1, Number(dd)));
  if (d.getUTCFullYear() !== Number(aaaa) || d.getUTCMonth() !== Number(mm) - 1 || d.getUTCDate() !== Number(dd)) {
    return undefined;
  }
  return `${aaaa}-${mm}-${dd}`;
}

// Whether a YYYY-MM-DD date lies within the optional bounds (both included).
export function dentroDeRango(iso: string, min?: string, max?: string): boolean {
  return (!min || iso >= min) && (!max || iso <= max);
}

// What a time field keeps of what is typed: up to four digits, shown as HH:MM (24 hours,
// whatever the machine's locale) with the colon put in as the digits come.
export function tecleoHora(texto: string): string {
  const d = texto.replace(/[^0-9]/g, '').slice(0, 4);
  return d.length <= 2 ? d : `${d.slice(0, 2)}:${d.slice(2)}`;
}
