// A scan while the customer is already paying, in Chromium against the real core: in every
// way of paying (cash with "Paga con" empty or with an amount typed, RedCompra, credit card,
// on credit with a customer chosen or a name typed in the search), a code scanned adds the
// product and the payment goes on as the cashier chose it; nothing is confirmed. The sale
// finished then holds both products, in that way of paying, with that customer and amount,
// and only a cash sale opens the drawer. At full speed, and with the page 20× slower and
// every answer of the core 150 ms late.

import type { Browser, CDPSession, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { crearProductos, crearUsuarios, enfocado, entrarALaCaja, ImpresoraFalsa, lineas, pedirOk, textoAviso, usuariosCaja } from '../../apoyo/caja';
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

// Each way of paying as the cashier leaves it before the scan: "Paga con" as typed, the
// customer chosen or the name in the search; and what the cashier does after it to finish.
const medios = [
  { caso: 'cash, "Paga con" empty', medio: 'efectivo', boton: null, pagaCon: '', cliente: null, recibido: null, luego: null },
  { caso: 'cash, "Paga con" typed', medio: 'efectivo', boton: null, pagaCon: '5000', cliente: null, recibido: 5000, luego: null },
  { caso: 'cash, "Paga con" no longer enough', medio: 'efectivo', boton: null, pagaCon: '1000', cliente: null, recibido: 2000, luego: '2000' },
  { caso: 'RedCompra', medio: 'debito', boton: 'RedCompra', pagaCon: '', cliente: null, recibido: null, luego: null },
  { caso: 'credit card', medio: 'credito', boton: 'Tarjeta de crédito', pagaCon: '', cliente: null, recibido: null, luego: null },
  { caso: 'on credit, a customer chosen', medio: 'fiado', boton: 'Fiado', pagaCon: '', cliente: 'elegido', recibido: null, luego: null },
  { caso: 'on credit, a name in the search', medio: 'fiado', boton: 'Fiado', pagaCon: '', cliente: 'buscando', recibido: null, luego: 'Rosa' },
] as const;

describe.each([
  { ritmo: 1, demoraMs: 0 },
  { ritmo: 20, demoraMs: 150 },
])('a scan while paying, the page $ritmo× slower and the core $demoraMs ms late', ({ ritmo, demoraMs }) => {
  const nucleo = new Nucleo();
  const impresora = new ImpresoraFalsa();
  let navegador: Browser;
  let pagina: Page;
  let cdp: CDPSession | null = null;
  let rosaId = '';
  const espera = { timeout: ritmo > 1 ? 60000 : 15000 };

  beforeAll(async () => {
    await impresora.iniciar();
    await nucleo.iniciar({ terminal: { impresora: impresora.direccion } });
    await crearUsuarios(nucleo);
    await crearProductos(nucleo, [agua, te]);
    const creada = await pedirOk<{ id: string }>(nucleo, 'crear_cliente', {
      cliente: { nombre: rosa.nombre, rut: rosa.rut, telefono: null, limiteCredito: 0 },
    });
    rosaId = creada.id;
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
    await impresora.detener();
  });

  const cuentaVentas = () => nucleo.consultar(`SELECT count(*) AS n FROM ventas`)[0].n as number;
  const carrito = async () => (await lineas(pagina)).map((l) => [l[0], l[2]]);
  const elegido = () => pagina.locator('.caja__elegido strong').textContent();
  const enPago = () => pagina.getByRole('button', { name: 'Confirmar venta' }).count();
  const medioElegido = () => pagina.locator('.caja__medio[aria-pressed="true"]').textContent();
  const pagaCon = () => pagina.getByLabel('Paga con').inputValue();
  const busqueda = () => pagina.getByLabel('¿A quién se le fía?').inputValue();
  const vuelto = () => pagina.locator('.caja__vuelto').textContent();

  async function elegirCliente(): Promise<void> {
    const ofrecida = pagina.getByRole('button', { name: /^Rosa Pérez debe/ });
    await ofrecida.waitFor(espera);
    await ofrecida.click();
    await pagina.locator('.fiado__elegido').waitFor(espera);
  }

  it.each(medios)('$caso: the scan adds the product, and the sale finished holds both', async (m) => {
    await entrar();
    await expect.poll(() => enfocado(pagina), espera).toBe('Código (SKU), descripción o lector');
    await lector(pagina, agua.codigoBarras);
    await expect.poll(elegido, espera).toBe(agua.nombre);
    await pagina.keyboard.press('F12');
    await expect.poll(() => enfocado(pagina), espera).toBe('Paga con');
    if (m.boton) await pagina.getByRole('button', { name: m.boton, exact: true }).click();
    if (m.medio === 'fiado') {
      await expect.poll(() => enfocado(pagina), espera).toBe('¿A quién se le fía?');
      await pagina.keyboard.type('Ro', { delay: 150 });
      await expect.poll(busqueda, espera).toBe('Ro');
      if (m.cliente === 'elegido') await elegirCliente();
    }
    if (m.pagaCon) {
      await pagina.keyboard.type(m.pagaCon, { delay: 150 });
      await expect.poll(pagaCon, espera).toBe(m.pagaCon);
    }
    const antes = cuentaVentas();
    const trabajos = impresora.trabajos.length;
    const etiqueta = await medioElegido();

    // The item the cashier forgot, scanned while the customer pays.
    await lector(pagina, te.codigoBarras);
    await expect.poll(carrito, espera).toEqual([
      [agua.codigo, '1'],
      [te.codigo, '1'],
    ]);
    await pausa(500);
    expect(cuentaVentas()).toBe(antes);
    expect([await enPago(), await medioElegido()]).toEqual([1, etiqueta]);
    if (m.medio === 'efectivo') {
      expect(await pagaCon()).toBe(m.pagaCon);
      expect(await vuelto()).toMatch(m.pagaCon === '1000' ? /^No alcanza$/ : /^Vuelto/);
    }
    if (m.cliente === 'buscando') expect(await busqueda()).toBe('Ro');
    if (m.cliente === 'elegido') expect(await pagina.locator('.fiado__elegido').textContent()).toMatch(/^Fiado a Rosa Pérez/);
    if (ritmo === 1 && m.cliente === 'buscando') await capturar(pagina, 'caja-escaneo-al-pagar');

    // What the cashier does to finish: an amount that covers the new total, the customer.
    if (m.luego && m.medio === 'efectivo') {
      await pagina.keyboard.press('F12');
      await pausa(300);
      expect(cuentaVentas()).toBe(antes);
      await pagina.getByLabel('Paga con').fill('');
      await pagina.keyboard.type(m.luego, { delay: 150 });
      await expect.poll(vuelto, espera).toMatch(/^Vuelto/);
    }
    if (m.luego && m.medio === 'fiado') await elegirCliente();
    await pagina.keyboard.press(m.medio === 'efectivo' ? 'Enter' : 'F12');
    await expect.poll(() => textoAviso(pagina), espera).toMatch(/^Venta CAJA01-\d{6,} (registrada|fiada a Rosa Pérez)/);
    await expect.poll(cuentaVentas, espera).toBe(antes + 1);
    const [venta] = nucleo.consultar(
      `SELECT v.id, v.cliente_id, p.medio, p.total_cobrado, p.monto_recibido FROM ventas v JOIN venta_pagos p ON p.venta_id = v.id ORDER BY v.numero DESC LIMIT 1`,
    );
    const total = agua.precioUnitario + te.precioUnitario;
    expect([venta.medio, venta.cliente_id, venta.total_cobrado, venta.monto_recibido]).toEqual([
      m.medio,
      m.medio === 'fiado' ? rosaId : null,
      total,
      m.recibido ?? total,
    ]);
    const filas = nucleo.consultar(`SELECT codigo, cantidad FROM venta_lineas WHERE venta_id = '${venta.id}' ORDER BY rowid`);
    expect(filas.map((f) => [String(f.codigo), String(f.cantidad)])).toEqual([
      [agua.codigo, '1'],
      [te.codigo, '1'],
    ]);
    // The receipt, with the drawer's pulse only for cash.
    await expect.poll(() => impresora.trabajos.length, espera).toBe(trabajos + 1);
    expect(impresora.texto(trabajos).includes('\x1bp')).toBe(m.medio === 'efectivo');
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

  // "*" confirms a card or credit sale in its turn: a code typed by hand right after it waits for
  // the sale and goes whole into the code field.
  it.each([
    { boton: 'Tarjeta de crédito', fiado: false },
    { boton: 'Fiado', fiado: true },
  ])('a code typed 300 ms after "*" confirmed a sale by $boton is read whole', async ({ boton, fiado }) => {
    await entrar();
    for (let vuelta = 0; vuelta < 3; vuelta++) {
      await expect.poll(() => enfocado(pagina), espera).toBe('Código (SKU), descripción o lector');
      await lector(pagina, agua.codigoBarras);
      await expect.poll(elegido, espera).toBe(agua.nombre);
      await pagina.keyboard.press('F12');
      await expect.poll(() => enfocado(pagina), espera).toBe('Paga con');
      await pagina.getByRole('button', { name: boton, exact: true }).click();
      if (fiado) {
        await expect.poll(() => enfocado(pagina), espera).toBe('¿A quién se le fía?');
        await pagina.keyboard.type('Ro', { delay: 150 });
        await elegirCliente();
      } else {
        await pagina.locator('.caja__tarjeta').waitFor(espera);
      }
      const antes = cuentaVentas();
      await pagina.keyboard.press('*');
      await pausa(300);
      await pagina.keyboard.type(te.codigo, { delay: 120 });
      await pagina.keyboard.press('Enter');
      await expect.poll(elegido, espera).toBe(te.nombre);
      expect(await textoAviso(pagina)).not.toMatch(/No existe/);
      expect(cuentaVentas()).toBe(antes + 1);
      await pagina.keyboard.press('Escape');
      await expect.poll(() => pagina.locator('.caja__elegido').count(), espera).toBe(0);
    }
  }, 240000);

  // A RUT typed by hand in the customer search stays a search, Enter and all.
  it('keeps a RUT typed by hand in the customer search as a search', async () => {
    await entrar();
    await expect.poll(() => enfocado(pagina), espera).toBe('Código (SKU), descripción o lector');
    await lector(pagina, agua.codigoBarras);
    await expect.poll(elegido, espera).toBe(agua.nombre);
    await pagina.keyboard.press('F12');
    await pagina.getByRole('button', { name: 'Fiado', exact: true }).click();
    await expect.poll(() => enfocado(pagina), espera).toBe('¿A quién se le fía?');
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
