// A person's key, then a click: the click is no scan's and acts at once, as a click with no
// key before it does. One digit typed by hand (the quantity, or the code field), then a
// click on "Agregar", "* Vender" or a way of paying 0 to 300 ms later, in Chromium against the
// real core at full speed and 6× slower. Each click's effect must come well before a scan's
// hold could have ended; the times from the click to the frame that shows its effect are
// printed.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { crearProductos, crearUsuarios, enfocado, entrarALaCaja, lineas, usuariosCaja } from '../../apoyo/caja';
import { abrirPagina, lanzarNavegador, Nucleo } from '../../apoyo/navegador';

const agua = { id: '01957a3b-c000-7000-8000-000000000001', codigo: '101', codigoBarras: '7801234567891', nombre: 'Agua mineral 1,5 L', precioUnitario: 890 };

const pausa = (ms: number) => new Promise((r) => setTimeout(r, ms));

// Well under the hold of a scan whose keys stop (1.5 s), with room for a slowed page.
const antesDeLaEspera = 1000;

// The control clicked, the digit typed before it and where, and what shows the click acted.
const controles = [
  { boton: '+ Agregar', campo: 'Cantidad', tecla: '2', efecto: '.caja__tabla tbody tr' },
  { boton: '* Vender', campo: 'Código (SKU), descripción o lector', tecla: '3', efecto: '.caja__pago' },
  { boton: 'RedCompra', campo: 'Código (SKU), descripción o lector', tecla: '3', efecto: '.caja__tarjeta' },
] as const;
const demoras = [0, 100, 200, 300];

// Marks the click's own time and the first frame after `efecto` shows.
function medirEnLaPagina(efecto: string) {
  const w = window as unknown as { __clic?: number; __efecto?: number };
  delete w.__clic;
  delete w.__efecto;
  window.addEventListener('click', (e) => (w.__clic = e.timeStamp), { capture: true, once: true });
  const mirar = new MutationObserver(() => {
    if (w.__clic === undefined || !document.querySelector(efecto)) return;
    mirar.disconnect();
    requestAnimationFrame(() => (w.__efecto = performance.now()));
  });
  mirar.observe(document.body, { subtree: true, childList: true });
}

describe.each([{ ritmo: 1 }, { ritmo: 6 }])('a click after a person\'s key, the page $ritmo× slower', ({ ritmo }) => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let pagina: Page;
  const tiempos: Record<string, number[]> = {};
  const espera = { timeout: 15000 * ritmo };

  beforeAll(async () => {
    await nucleo.iniciar();
    await crearUsuarios(nucleo);
    await crearProductos(nucleo, [agua]);
    navegador = await lanzarNavegador();
    pagina = (await abrirPagina(navegador, { conPuente: true })).pagina;
    await pagina.goto(nucleo.direccion);
  });

  // Signed in at full speed by the first test; only the sale screen runs slowed down.
  let dentro = false;
  async function entrar(): Promise<void> {
    if (dentro) return;
    dentro = true;
    await entrarALaCaja(pagina, usuariosCaja.cajera.nombre, usuariosCaja.cajera.pin);
    if (ritmo > 1) {
      const cdp = await pagina.context().newCDPSession(pagina);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: ritmo });
    }
  }

  afterAll(async () => {
    for (const [boton, t] of Object.entries(tiempos)) {
      const orden = [...t].sort((a, b) => a - b);
      console.log(`${ritmo}×, ${boton}: click to effect median ${orden[Math.floor(orden.length / 2)].toFixed(0)} ms, max ${orden.at(-1)!.toFixed(0)} ms`);
    }
    await navegador?.close();
    nucleo.detener();
  });

  // Out of whatever a round left (a payment, a digit, a cart): an empty sale, the code field ready.
  const cajaVacia = async () => {
    for (let i = 0; i < 6; i++) {
      const vacia = await pagina.evaluate(
        () => !document.querySelector('.caja__tabla tbody tr') && !document.querySelector('.caja__pago') && !document.querySelector('.caja__elegido'),
      );
      if (vacia) break;
      await pagina.keyboard.press('Escape');
      await pausa(200 * ritmo);
    }
    await pagina.getByLabel('Código (SKU), descripción o lector').fill('');
    await expect.poll(() => pagina.locator('.caja__tabla tbody tr').count(), espera).toBe(0);
    await expect.poll(() => enfocado(pagina), espera).toBe('Código (SKU), descripción o lector');
  };

  it.each(controles.flatMap((c) => demoras.map((ms) => ({ ...c, ms }))))(
    '"$boton" clicked $ms ms after a digit typed in $campo acts at once',
    async ({ boton, campo, tecla, efecto, ms }) => {
      await entrar();
      await cajaVacia();
      // A product chosen (for "Agregar") or in the cart (for the sale's buttons).
      await pagina.keyboard.type(agua.codigoBarras);
      await pagina.keyboard.press('Enter');
      await expect.poll(() => enfocado(pagina), espera).toBe('Cantidad');
      if (campo !== 'Cantidad') {
        await pagina.keyboard.press('Enter');
        await expect.poll(() => lineas(pagina).then((l) => l.length), espera).toBe(1);
        await expect.poll(() => enfocado(pagina), espera).toBe(campo);
      }
      const caja = (await pagina.getByRole('button', { name: boton, exact: true }).boundingBox())!;
      await pagina.evaluate(medirEnLaPagina, efecto);
      await pausa(300);

      await pagina.keyboard.press(tecla);
      if (ms > 0) await pausa(ms);
      await pagina.mouse.click(caja.x + caja.width / 2, caja.y + caja.height / 2);
      const medida = () => pagina.evaluate(() => (window as unknown as { __efecto?: number; __clic?: number }).__efecto !== undefined);
      await expect.poll(medida, espera).toBe(true);
      const [clic, visto] = await pagina.evaluate(() => {
        const w = window as unknown as { __efecto: number; __clic: number };
        return [w.__clic, w.__efecto];
      });
      (tiempos[boton] ??= []).push(visto - clic);
      expect(visto - clic).toBeLessThan(antesDeLaEspera);
      // The key is where it was typed: the quantity added, or the digit left in the code field.
      if (campo === 'Cantidad') expect(await lineas(pagina).then((l) => l.map((f) => f[2]))).toEqual(['2']);
      else expect(await pagina.getByLabel(campo).inputValue()).toBe(tecla);

    },
    120000,
  );
});
