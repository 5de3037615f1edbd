import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';

import { describe, expect, it } from 'vitest';

import { revisarFuente } from './marcado';

const src = resolve(__dirname, '../../src');

function fuentes(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const ruta = join(dir, e.name);
    if (e.isDirectory()) return fuentes(ruta);
    return /\.(ts|tsx|js|jsx|mjs)$/.test(e.name) ? [ruta] : [];
  });
}

describe('no markup from strings in ui/src', () => {
  it('every source file is clean', () => {
    const archivos = fuentes(src);
    expect(archivos.length).toBeGreaterThan(20);
    const sucios = archivos.flatMap((a) =>
      revisarFuente(a, readFileSync(a, 'utf8')).map((h) => `${relative(src, a)}:${h.linea}: ${h.motivo}`),
    );
    expect(sucios).toEqual([]);
  });

  // The lint itself: what it must catch and what it must let through.
  it.each([
    ['el.innerHTML = texto;', 'innerHTML'],
    ['<div dangerouslySetInnerHTML={{ __html: t }} />', 'dangerouslySetInnerHTML'],
    ["el.insertAdjacentHTML('beforeend', t);", 'insertAdjacentHTML'],
    ["new DOMParser().parseFromString(t, 'text/html');", 'DOMParser'],
    ['document.write(t);', 'document.write'],
    ["const s = '<b>' + nombre + '</b>';", 'markup in a string'],
    ['const s = `<p class="x">${nombre}`;', 'markup in a string'],
    ['const s = `Hola ${a}<br/>`;', 'markup in a string'],
    ['const s = "</td>";', 'markup in a string'],
  ])('catches %s', (codigo, motivo) => {
    expect(revisarFuente('caso.tsx', codigo).map((h) => h.motivo)).toContain(motivo);
  });

  it.each([
    'const x = <p class="aviso">{texto}</p>;',
    "const s = 'a < b y c > d';",
    "const s = `${a}<${b}`;",
    "const s = 'si 5 <10 y 3> 2';",
    'el.textContent = texto;',
  ])('lets through %s', (codigo) => {
    expect(revisarFuente('caso.tsx', codigo)).toEqual([]);
  });
});
