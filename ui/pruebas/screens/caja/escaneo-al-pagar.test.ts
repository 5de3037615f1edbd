// A scan while the customer is already paying, in Chromium against the real core: with the
// payment open in RedCompra, credit card or on credit (a customer chosen, or the search for
// one still open), a code scanned is a scan. It records no sale, leaves the payment and
// chooses the product, which the sale confirmed next holds. At full speed, and with the page
// 20× slower and every answer of the core 150 ms late.

import type { Browser, CDPSession, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { crearProductos, crearUsuarios, enfocado, entrarALaCaja, lineas, pedirOk, textoAviso, usuariosCaja } from '../../apoyo/caja';
import { abrirPagina, capturar, lanzarNavegador, Nucleo } from '../../apoyo/navegador';

const id = (n: number) => `01957a3b-c000-7000-8000-${String(n).padStart(12, '0')}`;
const agua = { id: id(1), codigo: '101', codigoBarras: '7801234567891', nombre: 'Agua mineral 1,5 L', precioUnitario: 890 };
const te = { id: id(2), codigo: '102', codigoBarras: '7802000000017', nombre: 'Té negro 20 bolsitas', precioUnitario: 1090 };
const rosa = { nombre: 'Rosa Pérez', rut: '161234567' };

const pausa = (ms: number) => new Promise((r) => setTimeout(r, ms));

// A scanner: the code's keys 5 ms apart, then Enter.
async function lector(pagina: Page, codigo: string): Promise<void> {
  await pagina.keyboard.type(codigo, { delay: 5 });
  await pagina.keyboard.press('Enter');
}

const medios = [
  { medio: 'debito', boton: 'RedCompra', cliente: null },
  { medio: 'credito', boton: 'Tarjeta de crédito', cliente: null },
  { medio: 'fiado', boton: 'Fiado', cliente: 'elegido' },
  { medio: 'fiado', boton: 'Fiado', cliente: 'buscando' },
] as const;

describe.each([
  { ritmo: 1, demoraMs: 0 },
  { ritmo: 20, demoraMs: 150 },
])('a scan while paying, the page $ritmo× slower and the core $demoraMs ms late', ({ ritmo, demoraMs }) => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let pagina: Page;
  let cdp: CDPSession | null = null;
  const espera = { timeout: ritmo > 1 ? 60000 : 15000 };

  beforeAll(async () => {
    await nucleo.iniciar();
    await crearUsuarios(nucleo);
    await crearProductos(nucleo, [agua, te]);
    await pedirOk(nucleo, 'crear_cliente', { cliente: { nombre: rosa.nombre, rut: rosa.rut, telefono: null, limiteCredito: 0 } });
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
    if (demoraMs > 0) {
      await pagina.route('**/ipc', async (ruta) => {
        await pausa(demoraMs);
        await ruta.continue();
      });
    }
    if (ritmo > 1) {
      cdp = await pagina.context().newCDPSession(pagina);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: ritmo });
    }
  }

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  const cuentaVentas = () => nucleo.consultar(`SELECT count(*) AS n FROM ventas`)[0].n as number;
  const carrito = async () => (await lineas(pagina)).map((l) => [l[0], l[2]]);
  const elegido = () => pagina.locator('.caja__elegido strong').textContent();
  const enPago = () => pagina.getByRole('button', { name: 'Confirmar venta' }).count();

  // The way of paying chosen, and for credit the customer, as a cashier does it.
  async function elegirMedio(boton: string, cliente: 'elegido' | 'buscando' | null): Promise<void> {
    await pagina.getByRole('button', { name: boton, exact: true }).click();
    if (cliente === null) return;
    await expect.poll(() => enfocado(pagina), espera).toBe('¿A quién se le fía?');
    if (cliente === 'buscando') return;
    await pagina.keyboard.type('Rosa', { delay: 150 });
    const ofrecida = pagina.getByRole('button', { name: /^Rosa Pérez debe/ });
    await ofrecida.waitFor(espera);
    await ofrecida.click();
    await pagina.locator('.fiado__elegido').waitFor(espera);
  }

  it.each(medios)('$boton (customer: $cliente): the scan is no sale, and the next sale holds it', async ({ medio, boton, cliente }) => {
    await entrar();
    await expect.poll(() => enfocado(pagina), espera).toBe('Código (SKU), descripción o lector');
    await lector(pagina, agua.codigoBarras);
    await expect.poll(elegido, espera).toBe(agua.nombre);
    await pagina.keyboard.press('F12');
    await expect.poll(() => enfocado(pagina), espera).toBe('Paga con');
    await elegirMedio(boton, cliente);
    const antes = cuentaVentas();

    // The item the cashier forgot, scanned while the customer pays.
    await lector(pagina, te.codigoBarras);
    await expect.poll(elegido, espera).toBe(te.nombre);
    await expect.poll(enPago, espera).toBe(0);
    expect(await carrito()).toEqual([[agua.codigo, '1']]);
    await pausa(500);
    expect(cuentaVentas()).toBe(antes);
    expect(await pagina.locator('.fiado').count()).toBe(0);
    if (ritmo === 1 && cliente === 'buscando') await capturar(pagina, 'caja-escaneo-al-pagar');

    // F12 takes it in; the same way of paying then records both.
    await pagina.keyboard.press('F12');
    await expect.poll(carrito, espera).toEqual([
      [agua.codigo, '1'],
      [te.codigo, '1'],
    ]);
    await elegirMedio(boton, cliente === 'buscando' ? 'elegido' : null);
    if (medio === 'fiado' && cliente === 'elegido') await pagina.locator('.fiado__elegido').waitFor(espera);
    await pagina.keyboard.press('F12');
    await expect.poll(() => textoAviso(pagina), espera).toMatch(/^Venta CAJA01-\d{6,} (registrada|fiada a Rosa Pérez)/);
    await expect.poll(cuentaVentas, espera).toBe(antes + 1);
    const [venta] = nucleo.consultar(
      `SELECT v.id, p.medio, p.total_cobrado, p.monto_recibido FROM ventas v JOIN venta_pagos p ON p.venta_id = v.id ORDER BY v.numero DESC LIMIT 1`,
    );
    expect(venta.medio).toBe(medio);
    expect(venta.monto_recibido).toBe(agua.precioUnitario + te.precioUnitario);
    const filas = nucleo.consultar(`SELECT codigo, cantidad FROM venta_lineas WHERE venta_id = '${venta.id}' ORDER BY rowid`);
    expect(filas.map((f) => [String(f.codigo), String(f.cantidad)])).toEqual([
      [agua.codigo, '1'],
      [te.codigo, '1'],
    ]);
  }, 240000);

  // The window's engine can hand the page a click's press before the scan's Enter: the press
  // puts the focus on the sell button, and the Enter is still the scan's, not the button's.
  it('reads the scan whose Enter comes after a press on the sell button, then sells both', async () => {
    await entrar();
    await expect.poll(() => enfocado(pagina), espera).toBe('Código (SKU), descripción o lector');
    await lector(pagina, agua.codigoBarras);
    await expect.poll(elegido, espera).toBe(agua.nombre);
    await pagina.keyboard.press('Enter');
    await expect.poll(carrito, espera).toEqual([[agua.codigo, '1']]);
    const antes = cuentaVentas();
    const vender = (await pagina.getByRole('button', { name: /Vender/ }).boundingBox())!;
    await pagina.keyboard.type(te.codigoBarras, { delay: 5 });
    await pagina.mouse.move(vender.x + vender.width / 2, vender.y + vender.height / 2);
    await pagina.mouse.down();
    await pagina.keyboard.press('Enter');
    await pagina.mouse.up();
    await expect.poll(() => enfocado(pagina), espera).toBe('Paga con');
    expect(await carrito()).toEqual([
      [agua.codigo, '1'],
      [te.codigo, '1'],
    ]);
    await pagina.keyboard.press('Enter');
    await expect.poll(cuentaVentas, espera).toBe(antes + 1);
    const [pago] = nucleo.consultar(`SELECT total_cobrado, monto_recibido FROM venta_pagos ORDER BY rowid DESC LIMIT 1`);
    expect(pago.monto_recibido).toBe(pago.total_cobrado);
    expect(pago.total_cobrado).toBe(agua.precioUnitario + te.precioUnitario);
  }, 240000);

  // A RUT typed by hand in the customer search stays a search, Enter and all.
  it('keeps a RUT typed by hand in the customer search as a search', async () => {
    await entrar();
    await expect.poll(() => enfocado(pagina), espera).toBe('Código (SKU), descripción o lector');
    await lector(pagina, agua.codigoBarras);
    await expect.poll(elegido, espera).toBe(agua.nombre);
    await pagina.keyboard.press('F12');
    await elegirMedio('Fiado', 'buscando');
    await pagina.keyboard.type(rosa.rut, { delay: 150 });
    await pagina.keyboard.press('Enter');
    await pagina.getByRole('button', { name: /^Rosa Pérez debe/ }).waitFor(espera);
    if (ritmo === 1) await capturar(pagina, 'caja-fiado-rut');
    await pausa(500);
    expect(await pagina.getByLabel('¿A quién se le fía?').inputValue()).toBe(rosa.rut);
    expect(await enPago()).toBe(1);
    expect(await textoAviso(pagina)).not.toMatch(/código/);
    await pagina.keyboard.press('Escape');
    await expect.poll(enPago, espera).toBe(0);
    for (const tecla of ['Escape', 'Escape']) await pagina.keyboard.press(tecla);
    await expect.poll(carrito, espera).toEqual([]);
  }, 240000);
});
