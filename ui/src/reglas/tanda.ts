// A run of keys: the characters typed one after another into one field, and the pace they
// came at. The sale screen's fields read a scan from it, and the click hold whether a scan is
// still arriving. No page here: the screen hands each key's own time in.

// A scanner's keys come this close together; no hand types two keys so fast.
export const pasoLectorMs = 40;
// No cashier types and then scans within this much, so a pause this long starts a new run.
export const pausaEntreTandasMs = 250;

export interface Tanda {
  // Where the keys went (the click hold follows every key of the page, in no field).
  campo: string;
  // What the field held before the run's first key, and the part of that text the run kept
  // (the text before the caret; none when the run began by replacing the selected text).
  antes: string;
  conservado: string;
  // What the field held before the first key typed since the screen last put its text there:
  // a run that follows a pause in the same field keeps it.
  primero: string;
  // None once a key that types nothing (Backspace, an arrow) ended the run.
  teclas: number;
  // Every key came within `pasoLectorMs` of the one before it.
  rapida: boolean;
  // When the last key was typed, whenever the page got it.
  ultima: number;
  // The keys at a scanner's pace that end the run, and what the field held before the first
  // of them: a scan typed after what a person typed.
  lector: { antes: string; texto: string };
}

// One key that types a character: where the caret was (`inicio`) in what the field held.
export interface TeclaDeTanda {
  instante: number;
  caracter: string;
  campo?: string;
  antes?: string;
  inicio?: number;
}

// The run, when its keys went to `campo`.
export const tandaDe = (t: Tanda | null, campo: string): Tanda | null => (t !== null && t.campo === campo ? t : null);

// `n` keys or more, all at a scanner's pace.
export const esDeLector = (t: Pick<Tanda, 'teclas' | 'rapida'> | null, n = 2): boolean => t !== null && t.teclas >= n && t.rapida;

// Whether a key at `instante` goes on a scanner's run: every key so far at a scanner's pace,
// and this one within `pasoLectorMs` of the last.
export const alPasoDelLector = (t: Tanda | null, instante: number): boolean =>
  t !== null && t.teclas > 0 && t.rapida && instante - t.ultima < pasoLectorMs;

// Whether a key after a pause starts a new run: not when the run before it was a scanner's,
// which a busy machine may have held up.
export function empiezaTanda(pausaMs: number, anterior: Pick<Tanda, 'teclas' | 'rapida'>): boolean {
  return pausaMs >= pausaEntreTandasMs && !esDeLector(anterior);
}

// One more key. A new run begins in another field, after a key that typed nothing, and after
// a pause that ends no scanner's run.
export function seguirTanda(t: Tanda | null, tecla: TeclaDeTanda): Tanda {
  const { instante, caracter, campo = '', antes = '' } = tecla;
  const mismo = t !== null && t.campo === campo;
  const pausa = t === null ? Infinity : instante - t.ultima;
  if (!mismo || t.teclas === 0 || empiezaTanda(pausa, t)) {
    return {
      campo,
      antes,
      conservado: antes.slice(0, tecla.inicio ?? antes.length),
      primero: mismo ? t.primero : antes,
      teclas: 1,
      rapida: true,
      ultima: instante,
      lector: { antes, texto: caracter },
    };
  }
  const seguida = pausa < pasoLectorMs;
  return {
    ...t,
    teclas: t.teclas + 1,
    rapida: t.rapida && seguida,
    ultima: instante,
    lector: seguida ? { antes: t.lector.antes, texto: t.lector.texto + caracter } : { antes, texto: caracter },
  };
}

// A key that types nothing ends the run; what the field held first stays.
export const cortarTanda = (t: Tanda | null): Tanda | null => t && { ...t, teclas: 0, lector: { antes: '', texto: '' } };

// The screen put its own text in `campo`: the keys typed there before count no more.
export const olvidarTanda = (t: Tanda | null, campo: string): Tanda | null => (t?.campo === campo ? null : t);
