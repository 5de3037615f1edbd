// The products list over a catalogue of 50,000 products (the history generator's, without
// sales): from each key typed in the search to the list drawn for that text, timed in the
// browser with performance marks. The figures are printed, not asserted (a machine busy
// with other tests would make a time limit fail at random); the aim is 150 ms at the 95th
// percentile. What is checked is that every typed text gets its own list.

import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import type { Producto } from '../../../src/registros';
import { abrirPagina, capturar, lanzarNavegador, Nucleo, posIpc, sinFallasGraves, type PaginaAbierta } from '../../apoyo/navegador';
import { abrirDesdeInicio, ingresar } from '../../apoyo/productos';

const generador = join(dirname(posIpc), 'generar_historia');
// What a shopkeeper types: names, brands and sizes, a code.
const busquedas = ['leche entera', 'arroz colun', 'cafe', 'galletas 500', 'yogur colun', 'pan', '1234', 'detergente'];

describe('products list over 50,000 products', () => {
  const nucleo = new Nucleo();
  let carpeta: string;
  let navegador: Browser;
  let abierta: PaginaAbierta;
  let pagina: Page;

  beforeAll(async () => {
    expect(existsSync(generador), `${generador} is missing: ninja -C build generar_historia`).toBe(true);
    carpeta = mkdtempSync(join(tmpdir(), 'pos-catalogo-'));
    const base = join(carpeta, 'pos.db');
    execFileSync(generador, [base, '--ventas', '0', '--dias', '1'], { stdio: 'ignore' });
    await nucleo.iniciar({ base });
    navegador = await lanzarNavegador();
    abierta = await abrirPagina(navegador, { conPuente: true });
    pagina = abierta.pagina;
    pagina.setDefaultTimeout(10000);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
    if (carpeta) rmSync(carpeta, { recursive: true, force: true });
  });

  it('draws the list for each typed text, and prints how long it took', async () => {
    expect(nucleo.consultar('SELECT COUNT(*) AS n FROM productos')).toEqual([{ n: 50000 }]);
    // The generator's administrator.
    await ingresar(abierta, nucleo, true, { usuario: { nombre: 'Marta Rojas', rol: 'administrador', pin: '1234' }, existente: true });
    await abrirDesdeInicio(pagina, '6', 'PRODUCTOS');

    // In the page: a mark at each key, and one at the frame after the list took the answer
    // for the text typed (its rows and the text it answers, `data-buscado`).
    await pagina.evaluate(() => {
      const w = window as unknown as { dibujos: { firma: string; t: number }[]; teclas: number };
      w.dibujos = [];
      w.teclas = 0;
      const firma = () => {
        const lista = document.querySelector('[data-buscado]');
        const codigos = [...document.querySelectorAll('.catalogo__lista tbody tr td:first-child')].map((c) => c.textContent);
        return `${lista?.getAttribute('data-buscado')}|${codigos.join(',')}`;
      };
      document.addEventListener('keydown', () => performance.mark(`tecla-${++w.teclas}`), true);
      new MutationObserver(() => {
        const f = firma();
        requestAnimationFrame(() => w.dibujos.push({ firma: f, t: performance.now() }));
      }).observe(document.querySelector('.catalogo')!, { subtree: true, childList: true, attributes: true, characterData: true });
    });

    const campo = pagina.getByLabel('Buscar por descripción o código');
    const tiempos: { texto: string; ms: number }[] = [];
    for (const busqueda of busquedas) {
      await campo.fill('');
      await campo.focus();
      for (let n = 1; n <= busqueda.length; n++) {
        const texto = busqueda.slice(0, n);
        await pagina.keyboard.type(texto.at(-1)!);
        if (texto.trim().length < 2) continue;
        const esperados = ((await nucleo.pedir('buscar_productos', { texto, limite: 50 })).ok as Producto[]).map((p) => p.codigo);
        const firma = `${texto}|${esperados.join(',')}`;
        const ms = await pagina.evaluate(
          async ({ firma, texto }) => {
            const w = window as unknown as { dibujos: { firma: string; t: number }[]; teclas: number };
            const inicio = performance.getEntriesByName(`tecla-${w.teclas}`, 'mark')[0].startTime;
            for (;;) {
              const dibujo = w.dibujos.find((d) => d.t >= inicio && d.firma === firma);
              if (dibujo) {
                performance.mark(`lista-${w.teclas}`, { startTime: dibujo.t });
                return performance.measure(`busqueda «${texto}»`, `tecla-${w.teclas}`, `lista-${w.teclas}`).duration;
              }
              await new Promise((r) => setTimeout(r, 5));
            }
          },
          { firma, texto },
        );
        tiempos.push({ texto, ms });
      }
    }

    const ordenados = tiempos.map((t) => t.ms).sort((a, b) => a - b);
    const p95 = ordenados[Math.ceil(ordenados.length * 0.95) - 1];
    const mediana = ordenados[Math.floor(ordenados.length / 2)];
    console.log(
      `products list over 50,000 products: ${tiempos.length} searches, key to list drawn ` +
        `median ${mediana.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms, max ${ordenados.at(-1)!.toFixed(1)} ms ` +
        `(first «${tiempos[0].texto}» ${tiempos[0].ms.toFixed(1)} ms); the aim is p95 <= 150 ms`,
    );
    expect(tiempos.length).toBeGreaterThan(40);
    expect(tiempos.every((t) => t.ms > 0)).toBe(true);
    // A full list of 50 rows, as a shop with a big catalogue sees it.
    await campo.fill('leche');
    await expect.poll(() => pagina.locator('.catalogo__lista tbody tr').count()).toBe(50);
    await sinFallasGraves(pagina, 'lista de productos');
    await capturar(pagina, 'productos-lista');
    expect(abierta.errores).toEqual([]);
  }, 120000);
});
