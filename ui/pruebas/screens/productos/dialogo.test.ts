// The product dialog as the sale screen hosts it (F7 new, F8 the chosen product), in
// Chromium on a stand-in host page served by Vite, its /ipc passed to the real core; and
// the same on the demonstration storage. Keys typed in the dialog never reach the host.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import type { Browser, Page } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { abrirPagina, capturar, lanzarNavegador, Nucleo, sinFallasGraves, type PaginaAbierta } from '../../apoyo/navegador';
import { pedidosDe, textoAlerta } from '../../apoyo/productos';

const ui = resolve(__dirname, '../../..');

for (const modo of ['nucleo', 'demo'] as const) {
  const conNucleo = modo === 'nucleo';
  const prefijo = conNucleo ? '' : 'demo-';

  describe(conNucleo ? 'product dialog against the real core' : 'product dialog on the demonstration storage', () => {
    const nucleo = new Nucleo();
    let servidor: ViteDevServer;
    let cache: string;
    let navegador: Browser;
    let abierta: PaginaAbierta;
    let pagina: Page;
    let direccion: string;

    const dialogo = (nombre: string) => pagina.getByRole('dialog', { name: nombre });
    const teclasDelAnfitrion = () => pagina.getByLabel('Teclas de la caja').innerText();

    beforeAll(async () => {
      await nucleo.iniciar();
      cache = mkdtempSync(join(tmpdir(), 'pos-vite-'));
      servidor = await createServer({
        configFile: join(ui, 'vite.config.ts'),
        root: ui,
        cacheDir: cache,
        logLevel: 'error',
        server: {
          host: '127.0.0.1',
          port: 0,
          strictPort: false,
          hmr: false,
          proxy: {
            // The core answers only its own origin: the stand-in host stands where its page would.
            '/ipc': { target: nucleo.direccion, changeOrigin: true, headers: { origin: nucleo.direccion } },
          },
        },
      });
      await servidor.listen();
      direccion = servidor.resolvedUrls!.local[0].replace(/\/$/, '');
      navegador = await lanzarNavegador();
      abierta = await abrirPagina(navegador, { conPuente: conNucleo });
      pagina = abierta.pagina;
      pagina.setDefaultTimeout(8000);
    });

    afterAll(async () => {
      await navegador?.close();
      await servidor?.close();
      if (cache) rmSync(cache, { recursive: true, force: true });
      nucleo.detener();
    });

    it('F7 opens it with the barcode not found; it creates the product, keeps its keys, and its host closes it', async () => {
      await pagina.goto(`${direccion}/pruebas/screens/productos/dialogo/index.html?codigoBarras=7801234567894`);
      await pagina.getByRole('heading', { name: 'Caja de prueba' }).waitFor();
      await pagina.keyboard.press('F7');
      const nuevo = dialogo('Nuevo producto');
      await nuevo.waitFor();
      expect(await nuevo.getByRole('heading', { level: 2 }).innerText()).toBe('Nuevo producto');
      expect(await nuevo.getByLabel('Código de barras').inputValue()).toBe('7801234567894');
      await expect.poll(() => nuevo.getByLabel('Código interno (SKU)').inputValue()).toBe(conNucleo ? '1' : '1011');
      await expect.poll(() => pagina.evaluate(() => document.activeElement?.closest('label')?.innerText)).toBe('Descripción');

      // Typing, F-keys and Enter stay in the dialog: the host saw only its F7.
      await pagina.keyboard.type('Té verde');
      await pagina.keyboard.press('F8');
      await pagina.keyboard.press('Enter');
      await expect.poll(() => textoAlerta(pagina)).toBe('El precio debe ser un número entero de pesos.');
      expect(await teclasDelAnfitrion()).toBe('F7');
      await nuevo.getByLabel('Precio de venta').fill('1290');
      await sinFallasGraves(pagina, 'diálogo de producto');
      await capturar(pagina, `${prefijo}dialogo-producto`);
      await nuevo.getByLabel('Precio de venta').press('Enter');
      await expect.poll(() => pagina.getByLabel('Guardado').innerText()).toBe(`nuevo ${conNucleo ? '1' : '1011'} Té verde 1290`);
      expect(await nuevo.count()).toBe(0);
      if (conNucleo) {
        expect(pedidosDe(abierta, 'crear_producto').map((p) => p.args.producto)).toMatchObject([
          { codigoBarras: '7801234567894', nombre: 'Té verde', precioUnitario: 1290, stockInicial: 0 },
        ]);
        expect(nucleo.consultar('SELECT codigo, codigo_barras, nombre, precio_unitario FROM productos')).toEqual([
          { codigo: '1', codigo_barras: '7801234567894', nombre: 'Té verde', precio_unitario: 1290 },
        ]);
      }
    });

    it('F8 opens the chosen product to change it; Esc and Cancelar close it without saving', async () => {
      await pagina.keyboard.press('F8');
      const cambio = dialogo('Modificar producto');
      await cambio.waitFor();
      expect(await cambio.getByRole('heading', { level: 2 }).innerText()).toBe('Modificar Té verde');
      expect(await cambio.getByLabel('Se vende (si lo desactivas deja de aparecer en la caja)').isChecked()).toBe(true);
      await cambio.getByLabel('Precio de venta').fill('990');
      await pagina.keyboard.press('Escape');
      await expect.poll(() => cambio.count()).toBe(0);
      expect(await teclasDelAnfitrion()).toBe('F7 F8');

      await pagina.keyboard.press('F8');
      await cambio.waitFor();
      expect(await cambio.getByLabel('Precio de venta').inputValue()).toBe('1290'); // the Esc dropped the edit
      await cambio.getByRole('button', { name: 'Cancelar' }).click();
      await expect.poll(() => cambio.count()).toBe(0);

      await pagina.keyboard.press('F8');
      await cambio.getByLabel('Precio de venta').fill('1190');
      await cambio.getByRole('button', { name: 'Guardar cambios' }).click();
      await expect.poll(() => pagina.getByLabel('Guardado').innerText()).toBe(`cambiado ${conNucleo ? '1' : '1011'} Té verde 1190`);
      expect(abierta.errores).toEqual([]);
      if (conNucleo) {
        expect(pedidosDe(abierta, 'modificar_producto')).toHaveLength(1);
        expect(nucleo.consultar('SELECT precio_unitario, activo FROM productos')).toEqual([{ precio_unitario: 1190, activo: 1 }]);
      }
    });
  });
}
