// Where things stand in every frame the page draws: the boxes of the elements a selector
// matches, read in each animation frame (before its paint) from the first frame that shows one
// of them, each under its name (its text, or `atributo`), so that a place held for one frame
// only is seen too.

import type { Page } from 'playwright-core';

export interface Lugar {
  nombre: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

interface Grabacion {
  cuadros: Lugar[][];
  tiempos: number[];
}

type Ventana = { __cuadros?: Record<string, Grabacion> };

function grabar({ selector, atributo }: { selector: string; atributo: string | null }) {
  const w = window as unknown as Ventana;
  w.__cuadros ??= {};
  if (w.__cuadros[selector]) return;
  const grabacion: Grabacion = { cuadros: [], tiempos: [] };
  w.__cuadros[selector] = grabacion;
  const mirar = (t: number) => {
    const els = [...document.querySelectorAll<HTMLElement>(selector)];
    if (els.length > 0) {
      grabacion.tiempos.push(t);
      grabacion.cuadros.push(
        els.map((e) => {
          const r = e.getBoundingClientRect();
          const nombre = (atributo ? e.getAttribute(atributo) : e.textContent) ?? '';
          return { nombre: nombre.replace(/\s+/g, ' ').trim(), x: r.x, y: r.y, width: r.width, height: r.height };
        }),
      );
    }
    requestAnimationFrame(mirar);
  };
  requestAnimationFrame(mirar);
}

// The boxes as they stand now, named as the frames name them.
export function medir(pagina: Page, selector: string, atributo: string | null = null): Promise<Lugar[]> {
  return pagina.locator(selector).evaluateAll(
    (els, atributo) =>
      els.map((e) => {
        const r = e.getBoundingClientRect();
        const nombre = (atributo ? e.getAttribute(atributo) : e.textContent) ?? '';
        return { nombre: nombre.replace(/\s+/g, ' ').trim(), x: r.x, y: r.y, width: r.width, height: r.height };
      }),
    atributo,
  );
}

// From the page's next load on (and in each later one), or at once in the page as it is.
export async function grabarCuadros(
  pagina: Page,
  selector: string,
  { desdeLaCarga = true, atributo = null }: { desdeLaCarga?: boolean; atributo?: string | null } = {},
): Promise<void> {
  if (desdeLaCarga) await pagina.addInitScript(grabar, { selector, atributo });
  else await pagina.evaluate(grabar, { selector, atributo });
}

// The frames recorded so far, with how long after the first one each came (ms); the record
// starts over.
export async function leerCuadros(pagina: Page, selector: string): Promise<{ cuadros: Lugar[][]; ms: number[] }> {
  return pagina.evaluate((selector) => {
    const g = (window as unknown as Ventana).__cuadros?.[selector];
    if (!g) return { cuadros: [], ms: [] };
    const leido = { cuadros: g.cuadros, ms: g.tiempos.map((t) => t - g.tiempos[0]) };
    g.cuadros = [];
    g.tiempos = [];
    return leido;
  }, selector);
}

// How long the record runs so far: from its first frame to its last (ms), 0 with none.
export function msGrabados(pagina: Page, selector: string): Promise<number> {
  return pagina.evaluate((selector) => {
    const t = (window as unknown as Ventana).__cuadros?.[selector]?.tiempos ?? [];
    return t.length > 0 ? t[t.length - 1] - t[0] : 0;
  }, selector);
}

const texto = (l: Lugar) => `${Math.round(l.x * 10) / 10},${Math.round(l.y * 10) / 10} ${Math.round(l.width * 10) / 10}×${Math.round(l.height * 10) / 10}`;

// Each name with the places it was seen in, in the order seen ("x,y width×height"); a name
// that held still has one.
export function lugaresPorNombre(cuadros: Lugar[][]): Record<string, string[]> {
  const lugares: Record<string, string[]> = {};
  for (const cuadro of cuadros) {
    for (const l of cuadro) {
      const vistos = (lugares[l.nombre] ??= []);
      if (!vistos.includes(texto(l))) vistos.push(texto(l));
    }
  }
  return lugares;
}
