// A click on "* Vender" made before the page has taken the keys ahead of it: a scan (or a code
// typed by hand) and its Enter, the click 0 to 300 ms later, while the code is still being
// looked up and the button still shows that there is nothing to sell, then F12 or Enter 0 to
// 700 ms after the click. The click takes its turn behind the code and opens the payment with
// the product; the key after it confirms. Every round is one cash sale of the product, and the
// screen is ready for the next customer. In Chromium against the real core, every answer of
// the core 150 ms late, the page at full speed and 6× slower.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { crearProductos, crearUsuarios, enfocado, entrarALaCaja, lineas, textoAviso, usuariosCaja } from '../../apoyo/caja';
import { abrirPagina, lanzarNavegador, Nucleo } from '../../apoyo/navegador';

const agua = { id: '01957a3b-c000-7000-8000-000000000001', codigo: '101', codigoBarras: '7801234567891', nombre: 'Agua mineral 1,5 L', precioUnitario: 890 };

const pausa = (ms: number) => new Promise((r) => setTimeout(r, ms));

// How the code reaches the field, how long after its Enter the click comes, and the key after
// the click and how long after it.
const rondas = [
  { entrada: 'lector', clicMs: 0, tecla: 'F12', teclaMs: 0 },
  { entrada: 'lector', clicMs: 30, tecla: 'F12', teclaMs: 700 },
  { entrada: 'lector', clicMs: 100, tecla: 'Enter', teclaMs: 0 },
  { entrada: 'lector', clicMs: 180, tecla: 'F12', teclaMs: 650 },
  { entrada: 'lector', clicMs: 300, tecla: 'Enter', teclaMs: 350 },
  { entrada: 'a mano', clicMs: 0, tecla: 'Enter', teclaMs: 700 },
  { entrada: 'a mano', clicMs: 100, tecla: 'F12', teclaMs: 0 },
  { entrada: 'a mano', clicMs: 300, tecla: 'F12', teclaMs: 350 },
] as const;

describe.each([
  { ritmo: 1, demoraMs: 150 },
  { ritmo: 6, demoraMs: 150 },
])('a click on the sell button before its code is read, the page $ritmo× slower, the core $demoraMs ms late', ({ ritmo, demoraMs }) => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let pagina: Page;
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
    await pagina.route('**/ipc', async (ruta) => {
      await pausa(demoraMs);
      await ruta.continue();
    });
    if (ritmo > 1) {
      const cdp = await pagina.context().newCDPSession(pagina);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: ritmo });
    }
  }

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  const ventas = () =>
    nucleo
      .consultar(
        `SELECT (SELECT group_concat(codigo || ' ' || cantidad, ', ') FROM venta_lineas l WHERE l.venta_id = v.id) || ' | ' ||
           p.medio || ' ' || p.total_cobrado || ' ' || p.monto_recibido AS venta
         FROM ventas v JOIN venta_pagos p ON p.venta_id = v.id ORDER BY v.numero`,
      )
      .map((r) => String(r.venta));

  it.each(rondas)(
    '$entrada, the click $clicMs ms after Enter, $tecla $teclaMs ms after the click: one cash sale',
    async ({ entrada, clicMs, tecla, teclaMs }) => {
      await entrar();
      await expect.poll(() => enfocado(pagina), espera).toBe('Código (SKU), descripción o lector');
      const antes = ventas();
      const vender = (await pagina.getByRole('button', { name: '* Vender' }).boundingBox())!;

      if (entrada === 'lector') await pagina.keyboard.type(agua.codigoBarras, { delay: 5 });
      else await pagina.keyboard.type(agua.codigo, { delay: 120 });
      await pagina.keyboard.press('Enter');
      if (clicMs > 0) await pausa(clicMs);
      // Where the button is, whatever it shows: the mouse does not wait for it.
      await pagina.mouse.click(vender.x + vender.width / 2, vender.y + vender.height / 2);
      if (teclaMs > 0) await pausa(teclaMs);
      await pagina.keyboard.press(tecla);

      await expect.poll(ventas, espera).toEqual([...antes, `${agua.codigo} 1 | efectivo ${agua.precioUnitario} ${agua.precioUnitario}`]);
      await expect.poll(() => textoAviso(pagina), espera).toMatch(/^Venta CAJA01-\d{6,} registrada/);
      // Ready for the next customer: no payment, no cart, the code field empty and focused.
      await expect.poll(() => pagina.locator('.caja__pago').count(), espera).toBe(0);
      expect(await lineas(pagina)).toEqual([]);
      await expect.poll(() => enfocado(pagina), espera).toBe('Código (SKU), descripción o lector');
      expect(await pagina.getByLabel('Código (SKU), descripción o lector').inputValue()).toBe('');
      await pausa(300 * ritmo);
      expect(ventas()).toHaveLength(antes.length + 1);
    },
    120000,
  );

  it('the sell button reads as disabled while there is nothing to sell, and a click on it then does nothing', async () => {
    await entrar();
    const boton = pagina.getByRole('button', { name: '* Vender' });
    await expect.poll(() => boton.getAttribute('aria-disabled'), espera).toBe('true');
    expect(await boton.isDisabled()).toBe(true);
    await boton.click({ force: true });
    await pausa(300 * ritmo);
    expect(await pagina.locator('.caja__pago').count()).toBe(0);
    expect(await enfocado(pagina)).toBe('Código (SKU), descripción o lector');
  });
});
