// Keyboard scopes: one listener for the whole page and a stack of scopes. The scope on top
// (the open dialog or guide, else the screen) owns every key, so Enter reaches exactly one
// place; a scope that does not use a key may let it fall to the one under it.

import { useLayoutEffect, useRef } from 'preact/hooks';

// What a scope answers for a key: true when it used it (the browser's own action is then
// prevented), false to let the scope below try.
export type Manejador = (tecla: TeclaPulsada) => boolean;

export interface TeclaPulsada {
  tecla: string; // KeyboardEvent.key: "Enter", "Escape", "F2", "a", ...
  ctrl: boolean;
  alt: boolean;
  mayus: boolean;
  meta: boolean; // the system key
  enCampo: boolean; // the focus is in a text field, where letters and digits are typing
  enControl: boolean; // the focus is on some control, not on the page itself
}

const kNoSonCampos = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file', 'image']);

function esCampoDeTexto(el: Element | null): boolean {
  if (!el) return false;
  if (el instanceof HTMLTextAreaElement) return true;
  if (el instanceof HTMLInputElement) return !kNoSonCampos.has(el.type);
  return el instanceof HTMLElement && el.isContentEditable;
}

interface Ambito {
  manejador: Manejador;
  // A modal scope (a dialog) never lets a key fall below it.
  modal: boolean;
}

export class PilaAmbitos {
  private ambitos: Ambito[] = [];

  // Puts a scope on top; the function returned takes it off again (wherever it then is).
  apilar(manejador: Manejador, modal = false): () => void {
    const ambito: Ambito = { manejador, modal };
    this.ambitos.push(ambito);
    return () => {
      const i = this.ambitos.lastIndexOf(ambito);
      if (i >= 0) this.ambitos.splice(i, 1);
    };
  }

  // Offers the key from the top down; true when some scope used it.
  despachar(tecla: TeclaPulsada): boolean {
    for (let i = this.ambitos.length - 1; i >= 0; i--) {
      const ambito = this.ambitos[i];
      if (ambito.manejador(tecla)) return true;
      if (ambito.modal) return false;
    }
    return false;
  }

  // Whether the scope of `manejador` is the one on top, which owns the keys.
  estaArriba(manejador: Manejador): boolean {
    return this.ambitos.at(-1)?.manejador === manejador;
  }

  get profundidad(): number {
    return this.ambitos.length;
  }
}

export const pilaDeLaPagina = new PilaAmbitos();

// Function keys and Esc are the program's on every screen, never the browser's (F5 reload,
// F3 find, F7 caret browsing...): they are prevented even when no scope uses them.
export function esTeclaDelPrograma(tecla: string): boolean {
  return tecla === 'Escape' || /^F([1-9]|1[0-2])$/.test(tecla);
}

let escuchando = false;

function escucharPagina(): void {
  if (escuchando || typeof window === 'undefined') return;
  escuchando = true;
  window.addEventListener('keydown', (e) => {
    // A key that a field already acted on (Enter confirming a PIN) is nobody else's.
    if (e.defaultPrevented) return;
    const foco = document.activeElement;
    const usada = pilaDeLaPagina.despachar({
      tecla: e.key,
      ctrl: e.ctrlKey,
      alt: e.altKey,
      mayus: e.shiftKey,
      meta: e.metaKey,
      enCampo: esCampoDeTexto(foco),
      enControl: foco !== null && foco !== document.body && foco !== document.documentElement,
    });
    // Enter on a closed list keeps the value its arrows chose: the window's engine would open
    // the list instead, and leave it open over the next click.
    if (usada || esTeclaDelPrograma(e.key) || (e.key === 'Enter' && foco instanceof HTMLSelectElement)) {
      e.preventDefault();
    }
    if (usada) e.stopPropagation();
  });
}

// A component's scope for as long as it is shown: taken as the component is drawn, before
// the browser paints it, so a key pressed the moment a screen appears is never lost. The
// latest handler is always the one called, so it may read the component's current state.
// Answers whether the scope is on top now.
export function useAmbitoTeclado(manejador: Manejador, modal = false): () => boolean {
  const actual = useRef(manejador);
  actual.current = manejador;
  const propio = useRef<Manejador | null>(null);
  useLayoutEffect(() => {
    escucharPagina();
    const apilado: Manejador = (t) => actual.current(t);
    propio.current = apilado;
    const quitar = pilaDeLaPagina.apilar(apilado, modal);
    return () => {
      quitar();
      propio.current = null;
    };
  }, [modal]);
  return () => propio.current !== null && pilaDeLaPagina.estaArriba(propio.current);
}
