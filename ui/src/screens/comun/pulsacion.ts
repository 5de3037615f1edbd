import { useRef } from 'preact/hooks';

// Many people press every button twice. The second press of a double click is not a decision:
// it must not confirm a step that cannot be undone, nor refuse the form that the first press
// has just saved and emptied.
//
// How close two presses must be to count as one double click: Windows' default, 500 ms, the
// longer of the two that shopkeepers' hands are used to (GTK's is 400 ms), so a slow double
// click is still one; a person who reads the notice and then presses takes longer than this.
export const kTiempoDobleClicMs = 500;

// A press given by its event (a click, a key, a form's submit) or by nothing, when the handler
// runs inside the event that pressed (a key a scope handled). The hand's own event of the task
// comes first: a form's submit or a button's click that a key made are only its echoes.
// The event's own time is when the hand pressed, however late a busy page gets it; a time that
// cannot be that (none, later than now, or far in the past, as an engine whose input clock is
// not the page's gives) counts as now.
export type Pulsacion = { readonly timeStamp: number; readonly repeat?: boolean } | null | undefined;

const kDesfaseCreibleMs = 10_000;

// The key or click the page is handling, for the task in which the engine presses the button
// or submits the form that it made.
let delaMano: KeyboardEvent | MouseEvent | null = null;
// What the hand did last, besides: when it last edited a field, and the controls it last pressed.
let editadoEn = -Infinity;
const kClicsRecordados = 8;
const clics: { control: EventTarget | null; en: number }[] = [];
const controlDe = (t: EventTarget | null | undefined): EventTarget | null =>
  typeof Element !== 'undefined' && t instanceof Element ? (t.closest('button, a, input, select, textarea, label') ?? t) : (t ?? null);
if (typeof window !== 'undefined') {
  const anotar = (e: KeyboardEvent | MouseEvent) => {
    if (!e.isTrusted) return;
    // A click that a key made (Enter on a button or in a form's field) is the key's.
    const deTecla = e.type === 'click' && e.detail === 0 && delaMano !== null;
    if (e.type === 'click') {
      clics.push({ control: controlDe((deTecla ? delaMano! : e).target), en: performance.now() });
      if (clics.length > kClicsRecordados) clics.shift();
    }
    if (deTecla) return;
    delaMano = e;
    setTimeout(() => {
      if (delaMano === e) delaMano = null;
    }, 0);
  };
  for (const tipo of ['keydown', 'keyup', 'click'] as const) window.addEventListener(tipo, anotar, true);
  window.addEventListener(
    'input',
    (e) => {
      if (e.isTrusted) editadoEn = performance.now();
    },
    true,
  );
}

// A dialog that closes on a press leaves the second press of that double click to whatever
// stood behind it (a cart line's "−", a medium): that echo goes nowhere. A press is one when it
// comes within the double-click time and distance of the last press inside a dialog that has
// since closed.
const kDistanciaDobleClicPx = 8;
let enDialogo: { dialogo: Element; en: number; x: number; y: number } | null = null;
if (typeof window !== 'undefined') {
  const dialogoDe = (t: EventTarget | null) => (t instanceof Element ? t.closest('[role="dialog"]') : null);
  const alPulsar = (e: MouseEvent) => {
    if (!e.isTrusted) return;
    const dialogo = dialogoDe(e.target);
    if (dialogo) {
      if (e.type === 'pointerdown') enDialogo = { dialogo, en: e.timeStamp, x: e.clientX, y: e.clientY };
      return;
    }
    if (!enDialogo || enDialogo.dialogo.isConnected) return;
    if (e.timeStamp - enDialogo.en >= kTiempoDobleClicMs) {
      enDialogo = null;
      return;
    }
    if (Math.abs(e.clientX - enDialogo.x) > kDistanciaDobleClicPx || Math.abs(e.clientY - enDialogo.y) > kDistanciaDobleClicPx) return;
    e.preventDefault();
    e.stopImmediatePropagation();
  };
  for (const tipo of ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click', 'dblclick'] as const) {
    window.addEventListener(tipo, alPulsar, true);
  }
}

// Whether the hand has moved on since `desde`: a field edited, or another control pressed than
// the one this press is on. A press after that is a new one, however soon.
function otraCosaDesde(desde: number, p: Pulsacion): boolean {
  if (editadoEn > desde) return true;
  const propio = controlDe((enCurso(p) as Event | null | undefined)?.target);
  return clics.some((c) => c.en > desde && c.control !== propio);
}

const enCurso = (p: Pulsacion): Pulsacion => delaMano ?? p ?? (typeof window !== 'undefined' ? window.event : undefined);

export function instanteDe(p: Pulsacion, ahora: number = performance.now()): number {
  const t = enCurso(p)?.timeStamp;
  if (typeof t !== 'number' || !(t > 0) || t > ahora || ahora - t > kDesfaseCreibleMs) return ahora;
  return t;
}

// A key held down presses again and again: its repeats are no decision either.
const esRepeticion = (p: Pulsacion): boolean => enCurso(p)?.repeat === true;

// A step that asks for a second press of the same button: `armar` when the first press shows the
// notice, `esDecision` for a later press. Only a press that comes the double-click time after the
// notice showed confirms; the ones before it do nothing and the step stays armed.
export interface PasoConfirmado {
  armar(): void;
  esDecision(p: Pulsacion): boolean;
}

export function crearPasoConfirmado(reloj: () => number = () => performance.now()): PasoConfirmado {
  let armado = -Infinity;
  return {
    armar() {
      armado = reloj();
    },
    esDecision(p) {
      if (esRepeticion(p)) return false;
      return instanteDe(p, reloj()) - armado >= kTiempoDobleClicMs;
    },
  };
}

// A create or save button: `esEco` for each press, `logrado` when its save succeeded. A press
// that comes before the success or within the double-click time after it does nothing: the
// success stays on screen and no refusal replaces it. A field edited or another control pressed
// since the success makes the press a new one.
export interface GuardadoFirme {
  esEco(p: Pulsacion): boolean;
  logrado(): void;
}

export function crearGuardadoFirme(
  reloj: () => number = () => performance.now(),
  seMovio: (desde: number, p: Pulsacion) => boolean = otraCosaDesde,
): GuardadoFirme {
  let exito = -Infinity;
  return {
    esEco(p) {
      if (esRepeticion(p)) return true;
      if (seMovio(exito, p)) return false;
      return instanteDe(p, reloj()) - exito < kTiempoDobleClicMs;
    },
    logrado() {
      exito = reloj();
    },
  };
}

export function usePasoConfirmado(): PasoConfirmado {
  const paso = useRef<PasoConfirmado | null>(null);
  if (!paso.current) paso.current = crearPasoConfirmado();
  return paso.current;
}

export function useGuardadoFirme(): GuardadoFirme {
  const guardado = useRef<GuardadoFirme | null>(null);
  if (!guardado.current) guardado.current = crearGuardadoFirme();
  return guardado.current;
}
