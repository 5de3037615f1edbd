// The payment column holds still under the hand. In Chromium against the real core, at
// 1366×768 and 1024×768: the boxes of the ways of paying, the sell and back buttons, "Paga
// con" and the credit customer's search are measured before and after payment opens, after
// each way of paying is chosen and after the list of customers arrives; nothing may move more
// than 2 px, and no other control may come to stand where the one just pressed was. Then the
// presses a hurried cashier makes on that geometry, with the sale each leaves in pos.db.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { crearProductos, crearUsuarios, enfocado, entrarALaCaja, pedirOk, usuariosCaja, venderCodigo } from '../../apoyo/caja';
import { abrirPagina, capturar, lanzarNavegador, Nucleo, tamanos } from '../../apoyo/navegador';

const id = (n: number) => `01957a3b-c000-7000-8000-${String(n).padStart(12, '0')}`;
// 893: cash rounds it to 890, so the rounding line comes and goes with the way of paying.
const agua = { id: id(1), codigo: '101', codigoBarras: '7801234567891', nombre: 'Agua mineral 1,5 L', precioUnitario: 893 };
// More customers than the search offers at once: the list is as long as it gets.
const clientes = [
  'Rosa Pérez',
  'Juan Soto',
  'María José Núñez de la Fuente Valenzuela',
  'Pedro Araya',
  'Luisa Contreras',
  'Carlos Muñoz',
  'Elena Fuentes',
  'Tomás Riquelme',
];

const pausa = (ms: number) => new Promise((r) => setTimeout(r, ms));

type Caja = { x: number; y: number; width: number; height: number };

// The controls of the payment column that are shown now, each by what it is: the sell button
// is one control under either label, a field goes by its label. The list of customers counts
// as one box (its rows scroll inside it); its rows are controls for what lands where, each by
// the part of it the list shows.
function controles(pagina: Page): Promise<{ nombre: string; caja: Caja; fila: boolean }[]> {
  return pagina.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('.caja__derecha button, .caja__derecha input, .fiado__lista')]
      .filter((e) => e.checkVisibility({ visibilityProperty: true }))
      .map((e) => {
        const r = e.getBoundingClientRect();
        let nombre = (e.textContent ?? '').replace(/\s+/g, ' ').trim();
        if (e.classList.contains('caja__boton-vender')) nombre = 'el botón de vender';
        else if (e.classList.contains('fiado__lista')) nombre = 'la lista de clientes';
        else if (e instanceof HTMLInputElement) nombre = e.closest('label')?.querySelector('.campo__etiqueta')?.textContent ?? '';
        const fila = e.classList.contains('fiado__cliente');
        let [arriba, abajo] = [r.top, r.bottom];
        if (fila) {
          const l = e.closest('.fiado__lista')!.getBoundingClientRect();
          [arriba, abajo] = [Math.max(arriba, l.top), Math.min(abajo, l.bottom)];
        }
        return { nombre, caja: { x: r.x, y: arriba, width: r.width, height: Math.max(0, abajo - arriba) }, fila };
      })
      .filter((c) => c.caja.height > 0),
  );
}

const corrida = (a: Caja, b: Caja) =>
  Math.max(Math.abs(a.x - b.x), Math.abs(a.y - b.y), Math.abs(a.width - b.width), Math.abs(a.height - b.height));
const seCruzan = (a: Caja, b: Caja) =>
  a.x + 1 < b.x + b.width && b.x + 1 < a.x + a.width && a.y + 1 < b.y + b.height && b.y + 1 < a.y + a.height;
const redondo = (c: Caja) => `${Math.round(c.x)},${Math.round(c.y)} ${Math.round(c.width)}×${Math.round(c.height)}`;

interface Paso {
  que: string;
  // The control pressed in its middle, the first by that name in `controles`; none for what
  // comes by itself.
  pulsar?: string | RegExp;
  // What the press shows once its work is done.
  listo: (pagina: Page) => Promise<unknown>;
  // A screenshot of what it shows, at both sizes.
  foto?: string;
}

const listaLlena = (pagina: Page) => expect.poll(() => pagina.locator('.fiado__cliente').count()).toBe(6);
const foco = (campo: string) => (pagina: Page) => expect.poll(() => enfocado(pagina)).toBe(campo);
const elegido = (boton: string) => (pagina: Page) =>
  expect.poll(() => pagina.getByRole('button', { name: boton, exact: true }).getAttribute('aria-pressed')).toBe('true');

const pasos: Paso[] = [
  { que: 'payment opened with the sell button', pulsar: 'el botón de vender', listo: foco('Paga con'), foto: 'caja-pago-efectivo' },
  { que: 'RedCompra chosen', pulsar: 'RedCompra', listo: elegido('RedCompra'), foto: 'caja-pago-redcompra' },
  { que: 'credit card chosen', pulsar: 'Tarjeta de crédito', listo: elegido('Tarjeta de crédito'), foto: 'caja-pago-credito' },
  { que: 'Fiado chosen, its search shown', pulsar: 'Fiado', listo: foco('¿A quién se le fía?') },
  { que: 'the list of customers arrived', listo: listaLlena, foto: 'caja-pago-fiado-lista' },
  {
    que: 'a customer chosen from the list',
    pulsar: / debe \$0$/,
    listo: (pagina) => pagina.locator('.fiado__elegido').waitFor(),
    foto: 'caja-pago-fiado-elegido',
  },
  { que: 'the customer changed', pulsar: 'Cambiar cliente', listo: foco('¿A quién se le fía?') },
  { que: 'the list of customers arrived again', listo: listaLlena },
  { que: 'cash chosen again', pulsar: 'Efectivo', listo: foco('Paga con') },
  { que: 'back to the sale', pulsar: 'Esc Volver a la venta', listo: foco('Código (SKU), descripción o lector') },
  { que: 'payment opened again', pulsar: 'el botón de vender', listo: foco('Paga con') },
];

for (const [ancho, alto] of tamanos) {
  describe(`the payment column at ${ancho}×${alto}`, () => {
    const nucleo = new Nucleo();
    let navegador: Browser;
    let pagina: Page;

    beforeAll(async () => {
      await nucleo.iniciar();
      await crearUsuarios(nucleo);
      await crearProductos(nucleo, [agua]);
      for (const nombre of clientes) {
        await pedirOk(nucleo, 'crear_cliente', { cliente: { nombre, rut: null, telefono: null, limiteCredito: 0 } });
      }
      navegador = await lanzarNavegador();
      pagina = (await abrirPagina(navegador, { conPuente: true, ancho, alto })).pagina;
      await pagina.goto(nucleo.direccion);
    });

    afterAll(async () => {
      await navegador?.close();
      nucleo.detener();
    });

    const cuentaVentas = () => nucleo.consultar(`SELECT count(*) AS n FROM ventas`)[0].n as number;
    const ultimaVenta = () =>
      nucleo.consultar(
        `SELECT p.medio, v.cliente_id, (SELECT group_concat(codigo || ' ' || cantidad) FROM venta_lineas l WHERE l.venta_id = v.id) AS lineas
         FROM ventas v JOIN venta_pagos p ON p.venta_id = v.id ORDER BY v.numero DESC LIMIT 1`,
      )[0];
    // Signed in by the first test that sells (the rig's waits run inside a test).
    let dentro = false;
    const venta = async () => {
      if (!dentro) {
        dentro = true;
        await entrarALaCaja(pagina, usuariosCaja.cajera.nombre, usuariosCaja.cajera.pin);
        await pagina.evaluate(() => document.fonts.ready);
      }
      await expect.poll(() => enfocado(pagina)).toBe('Código (SKU), descripción o lector');
      await venderCodigo(pagina, agua.codigoBarras);
    };
    // Back to an empty sale, whatever a case left.
    const limpiar = async () => {
      for (let i = 0; i < 4 && (await pagina.locator('.caja__tabla tbody tr, .caja__pago').count()) > 0; i++) {
        await pagina.keyboard.press('Escape');
        await pausa(150);
      }
    };

    it('holds every control of the payment column still, payment open or not, in every way of paying', async () => {
      await venta();
      // The first box each control was seen in; every later one is held to it.
      const primera = new Map<string, Caja>();
      let mayor = 0;
      const anotar = async (que: string) => {
        const vistos = await controles(pagina);
        const movidos: string[] = [];
        for (const c of vistos) {
          if (c.fila) continue;
          const antes = primera.get(c.nombre);
          if (!antes) primera.set(c.nombre, c.caja);
          else mayor = Math.max(mayor, corrida(antes, c.caja));
          if (antes && corrida(antes, c.caja) > 2) movidos.push(`${c.nombre}: ${redondo(antes)} → ${redondo(c.caja)}`);
        }
        if (movidos.length) console.log(`${ancho}×${alto}, ${que}: ${movidos.join('; ')}`);
        expect.soft(movidos, que).toEqual([]);
        // All of the column in the window, nothing of it scrolled away.
        const columna = await pagina.locator('.caja__derecha').evaluate((c) => ({
          desborda: c.scrollHeight > c.clientHeight + 1,
          fuera: [...c.querySelectorAll('.caja__medio, .caja__vender button')].some((b) => b.getBoundingClientRect().bottom > innerHeight),
        }));
        expect.soft(columna, que).toEqual({ desborda: false, fuera: false });
        return vistos;
      };

      let vistos = await anotar('the sale, payment not open');
      if (ancho === 1024) await capturar(pagina, 'caja-pago-cerrado');
      for (const paso of pasos) {
        let pulsado: Caja | undefined;
        let nombrePulsado = '';
        if (paso.pulsar !== undefined) {
          const boton = vistos.find((c) => (typeof paso.pulsar === 'string' ? c.nombre === paso.pulsar : paso.pulsar!.test(c.nombre)));
          pulsado = boton?.caja;
          expect(pulsado, `${paso.que}: no "${paso.pulsar}"`).toBeDefined();
          nombrePulsado = boton!.nombre;
          await pagina.mouse.click(pulsado!.x + pulsado!.width / 2, pulsado!.y + pulsado!.height / 2);
        }
        await paso.listo(pagina);
        await pagina.evaluate(() => new Promise(requestAnimationFrame));
        vistos = await anotar(paso.que);
        if (pulsado) {
          // A second press where the first one was reaches that control or nothing.
          const encima = vistos.filter((c) => c.nombre !== nombrePulsado && c.nombre !== 'la lista de clientes' && seCruzan(c.caja, pulsado!));
          if (encima.length) console.log(`${ancho}×${alto}, ${paso.que}: in the pressed box: ${encima.map((c) => c.nombre).join(', ')}`);
          expect.soft(encima.map((c) => c.nombre), `${paso.que}: in the pressed box`).toEqual([]);
        }
        if (paso.foto === 'caja-pago-fiado-lista') {
          // The long list scrolls inside its box, its last customer within reach.
          const lista = await pagina.locator('.fiado__lista').evaluate((l) => ({ seDesplaza: l.scrollHeight > l.clientHeight }));
          expect(lista).toEqual({ seDesplaza: true });
          const ultimo = pagina.locator('.fiado__cliente').last();
          await ultimo.scrollIntoViewIfNeeded();
          const [caja, dentro] = await Promise.all([ultimo.boundingBox(), pagina.locator('.fiado__lista').boundingBox()]);
          expect(caja!.y >= dentro!.y - 1 && caja!.y + caja!.height <= dentro!.y + dentro!.height + 1).toBe(true);
          await pagina.locator('.fiado__lista').evaluate((l) => l.scrollTo(0, 0));
        }
        if (paso.foto === 'caja-pago-efectivo') {
          // "Paga con" and the change are whole inside the payment's box.
          const [pago, vuelto] = await Promise.all([pagina.locator('.caja__pago').boundingBox(), pagina.locator('.caja__vuelto').boundingBox()]);
          expect(vuelto!.y + vuelto!.height).toBeLessThanOrEqual(pago!.y + pago!.height + 1);
        }
        if (paso.foto && ancho === 1024) {
          await capturar(pagina, paso.foto);
          await pagina.evaluate(() => new Promise(requestAnimationFrame));
        }
      }
      console.log(`${ancho}×${alto}: the largest shift of a control of the payment column, ${mayor.toFixed(1)} px`);
      await pagina.keyboard.press('Enter');
      await expect.poll(cuentaVentas).toBe(1);
      expect(ultimaVenta()).toEqual({ medio: 'efectivo', cliente_id: null, lineas: `${agua.codigo} 1` });
    }, 120000);

    // Fiado, then a change of mind as soon as its search shows: "Efectivo", clicked where it
    // stood then, is cash, whenever the customers arrive.
    it('takes a click on "Efectivo" 250 ms after Fiado as cash, with no customer', async () => {
      await limpiar();
      await venta();
      const antes = cuentaVentas();
      await pagina.keyboard.press('F12');
      await expect.poll(() => enfocado(pagina)).toBe('Paga con');
      // Where "Efectivo" stands in the first layout that shows the search, before the core's
      // customers can have come.
      await pagina.evaluate(() => {
        const w = window as unknown as { efectivoAlBuscar: Promise<{ x: number; y: number }> };
        w.efectivoAlBuscar = new Promise((resolver) => {
          const mirar = new MutationObserver(() => {
            if (!document.querySelector('.fiado input')) return;
            mirar.disconnect();
            const b = [...document.querySelectorAll('.caja__medio')].find((e) => e.textContent === 'Efectivo')!;
            const r = b.getBoundingClientRect();
            resolver({ x: r.x + r.width / 2, y: r.y + r.height / 2 });
          });
          mirar.observe(document.body, { childList: true, subtree: true });
        });
      });
      await pagina.getByRole('button', { name: 'Fiado', exact: true }).click();
      const efectivo = await pagina.evaluate(() => (window as unknown as { efectivoAlBuscar: Promise<{ x: number; y: number }> }).efectivoAlBuscar);
      await pausa(250);
      await pagina.mouse.click(efectivo.x, efectivo.y);
      await pausa(300);
      await pagina.keyboard.press('F12');
      await expect.poll(cuentaVentas).toBe(antes + 1);
      expect(ultimaVenta()).toEqual({ medio: 'efectivo', cliente_id: null, lineas: `${agua.codigo} 1` });
    }, 60000);

    // A double click on the sell button opens payment and then confirms it or does nothing;
    // the Enter after it finishes the sale in cash if it is not finished yet.
    it.each([
      { donde: 'centre', fraccion: 0.5 },
      { donde: 'right half', fraccion: 0.8 },
    ])('sells in cash on a double click at the $donde of the sell button, then Enter', async ({ fraccion }) => {
      await limpiar();
      await venta();
      const antes = cuentaVentas();
      const vender = (await pagina.locator('.caja__boton-vender').boundingBox())!;
      await pagina.mouse.dblclick(vender.x + vender.width * fraccion, vender.y + vender.height / 2);
      await pagina.keyboard.press('Enter');
      await expect.poll(cuentaVentas).toBe(antes + 1);
      await pausa(500);
      expect(cuentaVentas()).toBe(antes + 1);
      expect(ultimaVenta()).toEqual({ medio: 'efectivo', cliente_id: null, lineas: `${agua.codigo} 1` });
    }, 60000);
  });
}
