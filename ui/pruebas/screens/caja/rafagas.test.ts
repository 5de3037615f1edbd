// Bursts of scans on a slow, busy till, in Chromium against the real core: the page's CPU
// throttled (CDP) and every answer of the core held back, or neither. Each burst is six scans
// (13 digits and Enter at a scanner's pace, a few ms to a few hundred ms apart) and the
// cashier's Enter; the cart must then hold every scan, line by line and unit by unit, and the
// sale recorded in pos.db must be that cart.

import type { Browser, CDPSession, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { crearProductos, crearUsuarios, enfocado, entrarALaCaja, lineas, textoAviso, usuariosCaja } from '../../apoyo/caja';
import { abrirPagina, capturar, lanzarNavegador, Nucleo } from '../../apoyo/navegador';

const id = (n: number) => `01957a3b-c000-7000-8000-${String(n).padStart(12, '0')}`;
const agua = { id: id(1), codigo: '101', codigoBarras: '7801234567891', nombre: 'Agua mineral 1,5 L', precioUnitario: 890 };
const leche = { id: id(2), codigo: '102', codigoBarras: '7802000000017', nombre: 'Leche entera 1 L', precioUnitario: 1090 };
const azucar = { id: id(3), codigo: '103', codigoBarras: '7803000000116', nombre: 'Azúcar 1 kg', precioUnitario: 1290 };
const galleton = { id: id(4), codigo: '104', codigoBarras: '7804000000215', nombre: 'Galletón de avena', precioUnitario: 450 };
const productos = [agua, leche, azucar, galleton];

const rafaga = [agua, agua, leche, azucar, agua, galleton];
// The cart after a burst and the cashier's Enter, in the order products were first added.
const esperado = [
  [agua.codigo, '3'],
  [leche.codigo, '1'],
  [azucar.codigo, '1'],
  [galleton.codigo, '1'],
];
// Time between one scan's Enter and the next scan, burst by burst.
const pausas = [0, 0, 40, 120, 300, 5, 250, 0, 80, 300];

const pausa = (ms: number) => new Promise((r) => setTimeout(r, ms));

// A scanner: the code's keys 5 ms apart, then Enter.
async function lector(pagina: Page, codigo: string): Promise<void> {
  await pagina.keyboard.type(codigo, { delay: 5 });
  await pagina.keyboard.press('Enter');
}

describe.each([
  { ritmo: 20, demoraMs: 150 },
  { ritmo: 1, demoraMs: 0 },
])('bursts of scans with the page $ritmo× slower and the core answering $demoraMs ms late', ({ ritmo, demoraMs }) => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let pagina: Page;
  let cdp: CDPSession;

  beforeAll(async () => {
    await nucleo.iniciar();
    await crearUsuarios(nucleo);
    await crearProductos(nucleo, productos);
    navegador = await lanzarNavegador();
    pagina = (await abrirPagina(navegador, { conPuente: true })).pagina;
    await pagina.goto(nucleo.direccion);
  });

  // Signed in at full speed; only the sale screen runs slowed down.
  async function entrarLento(): Promise<void> {
    await entrarALaCaja(pagina, usuariosCaja.cajera.nombre, usuariosCaja.cajera.pin);
    if (demoraMs > 0) {
      await pagina.route('**/ipc', async (ruta) => {
        await pausa(demoraMs);
        await ruta.continue();
      });
    }
    cdp = await pagina.context().newCDPSession(pagina);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: ritmo });
  }

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  const carrito = async () => (await lineas(pagina)).map((l) => [l[0], l[2]]);
  const cuentaVentas = () => nucleo.consultar(`SELECT count(*) AS n FROM ventas`)[0].n as number;

  // The cart of a burst once the page settles, or what it shows when it does not.
  async function trasLaRafaga(): Promise<string[][]> {
    const fin = Date.now() + 60000;
    while ((await pagina.locator('.caja__elegido').count()) > 0 && Date.now() < fin) await pausa(50);
    await pausa(300);
    return carrito();
  }

  // Charges the cart in cash; answers the lines of the sale as pos.db holds them.
  async function cobrar(): Promise<string[][]> {
    const antes = cuentaVentas();
    await pagina.keyboard.press('F12');
    await expect.poll(() => enfocado(pagina), { timeout: 30000 }).toBe('Paga con');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => textoAviso(pagina), { timeout: 30000 }).toMatch(/^Venta CAJA01-\d{6,} registrada · Vuelto \$0$/);
    await expect.poll(cuentaVentas, { timeout: 30000 }).toBe(antes + 1);
    const [venta] = nucleo.consultar(`SELECT id FROM ventas ORDER BY numero DESC LIMIT 1`);
    const filas = nucleo.consultar(`SELECT codigo, cantidad FROM venta_lineas WHERE venta_id = '${venta.id}' ORDER BY rowid`);
    return filas.map((f) => [String(f.codigo), String(f.cantidad)]);
  }

  it('every burst is the exact cart, and the sale recorded is that cart', async () => {
    await entrarLento();
    const carritos: string[][][] = [];
    const ventas: string[][][] = [];
    for (const entre of pausas) {
      for (const [k, p] of rafaga.entries()) {
        if (k > 0) await pausa(entre);
        await lector(pagina, p.codigoBarras);
      }
      await pagina.keyboard.press('Enter');
      const visto = await trasLaRafaga();
      carritos.push(visto);
      if (JSON.stringify(visto) === JSON.stringify(esperado)) {
        expect(await enfocado(pagina)).toBe('Código (SKU), descripción o lector');
        ventas.push(await cobrar());
      } else {
        // A wrong cart is cancelled, and the next burst starts on an empty one.
        for (const tecla of ['Escape', 'Escape', 'Escape']) await pagina.keyboard.press(tecla);
        await expect.poll(() => lineas(pagina), { timeout: 30000 }).toEqual([]);
      }
    }
    const exactos = carritos.filter((c) => JSON.stringify(c) === JSON.stringify(esperado)).length;
    console.log(`ráfagas a ${ritmo}× con ${demoraMs} ms de demora: ${exactos} de ${carritos.length} carritos exactos`);
    expect(carritos).toEqual(pausas.map(() => esperado));
    expect(ventas).toEqual(pausas.map(() => esperado));
  }, 600000);
});

// A burst of six scans in which the core fails one lookup: that scan alone is lost (its
// digits leave the fields and the failure is shown), and every other one is in the cart.
describe('a burst of scans where one lookup fails', () => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let pagina: Page;

  beforeAll(async () => {
    await nucleo.iniciar();
    await crearUsuarios(nucleo);
    await crearProductos(nucleo, productos);
    navegador = await lanzarNavegador();
    pagina = (await abrirPagina(navegador, { conPuente: true })).pagina;
    await pagina.goto(nucleo.direccion);
  });
  let dentro = false;
  const entrar = async () => {
    if (!dentro) await entrarALaCaja(pagina, usuariosCaja.cajera.nombre, usuariosCaja.cajera.pin);
    dentro = true;
  };

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  const carrito = async () => (await lineas(pagina)).map((l) => [l[0], l[2]]);

  // The cart of the burst without scan `k`, in the order products were first added.
  function sinEscaneo(k: number): string[][] {
    const cantidades = new Map<string, number>();
    for (const [i, p] of rafaga.entries()) if (i !== k) cantidades.set(p.codigo, (cantidades.get(p.codigo) ?? 0) + 1);
    return [...cantidades].map(([codigo, n]) => [codigo, String(n)]);
  }

  it.each([1, 2, 3])('scan %i of 0–5 fails: every other one is in the cart', async (k) => {
    await entrar();
    let busquedas = 0;
    await pagina.route('**/ipc', async (ruta) => {
      const pedido = JSON.parse(ruta.request().postData() ?? '{}');
      if (pedido.cmd === 'buscar_por_codigo' && busquedas++ === k) {
        await ruta.fulfill({ contentType: 'application/json', body: JSON.stringify({ id: pedido.id, err: 'database is locked' }) });
        return;
      }
      await ruta.continue();
    });
    for (const p of rafaga) await lector(pagina, p.codigoBarras);
    await expect.poll(() => pagina.locator('.caja__elegido strong').textContent(), { timeout: 15000 }).toBe(galleton.nombre);
    await pagina.keyboard.press('Enter');
    await expect.poll(carrito, { timeout: 15000 }).toEqual(sinEscaneo(k));
    expect(await pagina.getByLabel('Cantidad', { exact: true }).inputValue()).toBe('');
    expect(await pagina.getByRole('combobox').inputValue()).toBe('');
    await pagina.unroute('**/ipc');
    for (const tecla of ['Escape', 'Escape', 'Escape']) await pagina.keyboard.press(tecla);
    await expect.poll(() => lineas(pagina)).toEqual([]);
  }, 60000);

  it('shows which code failed while the next scans go on', async () => {
    await entrar();
    await pagina.route('**/ipc', async (ruta) => {
      const pedido = JSON.parse(ruta.request().postData() ?? '{}');
      if (pedido.cmd === 'buscar_por_codigo' && pedido.args.codigo === leche.codigoBarras) {
        await ruta.fulfill({ contentType: 'application/json', body: JSON.stringify({ id: pedido.id, err: 'database is locked' }) });
        return;
      }
      await ruta.continue();
    });
    await lector(pagina, agua.codigoBarras);
    await lector(pagina, leche.codigoBarras);
    await expect.poll(() => textoAviso(pagina), { timeout: 15000 }).toContain(leche.codigoBarras);
    expect(await textoAviso(pagina)).toContain('database is locked');
    await capturar(pagina, 'caja-busqueda-fallida');
    await expect.poll(carrito).toEqual([[agua.codigo, '1']]);
    expect(await enfocado(pagina)).toBe('Código (SKU), descripción o lector');
    await pagina.unroute('**/ipc');
    for (const tecla of ['Escape', 'Escape', 'Escape']) await pagina.keyboard.press(tecla);
    await expect.poll(() => lineas(pagina)).toEqual([]);
  }, 60000);
});
