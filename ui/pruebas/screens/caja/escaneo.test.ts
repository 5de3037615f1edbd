// A scanner at the till, in Chromium against the real core: codes typed as a scanner types
// them (5 ms a key, then Enter), one after another, before or after the cashier's Enter. A
// code that lands in the quantity field is a scan, never a quantity: the chosen product goes
// in with the quantity the field held, and the code is read as a code. After each run the
// cart and the sale in pos.db hold every scanned product, line by line.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import {
  aviso,
  crearProductos,
  crearUsuarios,
  enfocado,
  entrarALaCaja,
  lineas,
  textoAviso,
  usuariosCaja,
} from '../../apoyo/caja';
import { abrirPagina, capturar, lanzarNavegador, Nucleo, sinFallasGraves } from '../../apoyo/navegador';

const id = (n: number) => `01957a3b-c000-7000-8000-${String(n).padStart(12, '0')}`;
// Twenty products by the unit, each with an EAN-13, and one sold by weight.
const productos = Array.from({ length: 20 }, (_, i) => ({
  id: id(i + 1),
  codigo: String(9001 + i),
  codigoBarras: `78020000${String(i + 1).padStart(5, '0')}`,
  nombre: `Producto ${String(i + 1).padStart(2, '0')}`,
  precioUnitario: 100 * (i + 1) + 90,
}));
const pan = { id: id(50), codigo: '20', codigoBarras: '2000000000020', nombre: 'Pan amasado', precioUnitario: 1990, unidad: 'kg' as const };

// What a scanner does: the code's keys 5 ms apart, then Enter.
async function lector(pagina: Page, codigo: string): Promise<void> {
  await pagina.keyboard.type(codigo, { delay: 5 });
  await pagina.keyboard.press('Enter');
}

const pausa = (ms: number) => new Promise((r) => setTimeout(r, ms));

// What a cashier's hand does: keys well apart.
const aMano = (pagina: Page, texto: string) => pagina.keyboard.type(texto, { delay: 150 });

// The lines a run of scans gives, in the order products were first added: code and quantity.
function esperadas(indices: number[]): [string, string][] {
  const orden: number[] = [];
  const cantidades = new Map<number, number>();
  for (const i of indices) {
    if (!cantidades.has(i)) orden.push(i);
    cantidades.set(i, (cantidades.get(i) ?? 0) + 1);
  }
  return orden.map((i) => [productos[i].codigo, String(cantidades.get(i))]);
}

describe('a scanner at the till, against the real core', () => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let pagina: Page;

  beforeAll(async () => {
    await nucleo.iniciar();
    await crearUsuarios(nucleo);
    await crearProductos(nucleo, [...productos, pan]);
    navegador = await lanzarNavegador();
    pagina = (await abrirPagina(navegador, { conPuente: true })).pagina;
    await pagina.goto(nucleo.direccion);
  });

  // Signed in once, by the first test that runs.
  const entrar = async () => {
    if (await campoCodigoVisible()) return;
    await entrarALaCaja(pagina, usuariosCaja.cajera.nombre, usuariosCaja.cajera.pin);
  };
  const campoCodigoVisible = () => pagina.getByRole('combobox').isVisible();

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  // The cart as code and quantity per line.
  const carrito = async () => (await lineas(pagina)).map((l) => [l[0], l[2]]);

  // Charges the cart in cash (exact amount) and answers the sale's lines as pos.db holds them.
  async function cobrar(): Promise<[string, string][]> {
    const antes = nucleo.consultar(`SELECT count(*) AS n FROM ventas`)[0].n as number;
    await pagina.keyboard.press('F12');
    await expect.poll(() => enfocado(pagina)).toBe('Paga con');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => textoAviso(pagina)).toMatch(/^Venta CAJA01-\d{6,} registrada · Vuelto \$0$/);
    await expect.poll(() => nucleo.consultar(`SELECT count(*) AS n FROM ventas`)[0].n).toBe(antes + 1);
    const [venta] = nucleo.consultar(`SELECT id, total FROM ventas ORDER BY numero DESC LIMIT 1`);
    const filas = nucleo.consultar(
      `SELECT codigo, cantidad, subtotal FROM venta_lineas WHERE venta_id = '${venta.id}' ORDER BY rowid`,
    );
    expect(venta.total).toBe(filas.reduce((s, f) => s + (f.subtotal as number), 0));
    for (const f of filas) {
      const p = productos.find((x) => x.codigo === f.codigo)!;
      expect(f.subtotal, String(f.codigo)).toBe(p.precioUnitario * (f.cantidad as number));
    }
    return filas.map((f) => [String(f.codigo), String(f.cantidad)]);
  }

  // Every scan after the first lands in the quantity field of the product before it (the
  // cashier never presses that second Enter); the last product waits for the cashier's Enter.
  it.each([
    { n: 2, pausaMs: 0 },
    { n: 2, pausaMs: 1500 },
    { n: 5, pausaMs: 0 },
    { n: 5, pausaMs: 400 },
    { n: 20, pausaMs: 0 },
    { n: 20, pausaMs: 400 },
  ])('a run of $n scans with a pause of $pausaMs ms between them is $n products, never a quantity', async ({ n, pausaMs }) => {
    // A product scanned twice in the longer runs: its line counts two.
    await entrar();
    const indices = Array.from({ length: n }, (_, i) => (n >= 5 && i === n - 2 ? 0 : i % 20));
    for (const [k, i] of indices.entries()) {
      if (k > 0 && pausaMs > 0) await pausa(pausaMs);
      await lector(pagina, productos[i].codigoBarras);
    }
    const ultimo = productos[indices.at(-1)!];
    await expect.poll(() => pagina.locator('.caja__elegido strong').textContent(), { timeout: 15000 }).toBe(ultimo.nombre);
    await expect.poll(() => enfocado(pagina)).toBe('Cantidad');
    expect(await pagina.getByLabel('Cantidad', { exact: true }).inputValue()).toBe('1');
    await expect.poll(carrito, { timeout: 15000 }).toEqual(esperadas(indices.slice(0, -1)));
    // The cashier's Enter adds the last one.
    await pagina.keyboard.press('Enter');
    await expect.poll(carrito).toEqual(esperadas(indices));
    expect(await textoAviso(pagina)).toBe('');
    expect(await cobrar()).toEqual(esperadas(indices));
  }, 90000);

  it('keeps a quantity the cashier typed before scanning the next product', async () => {
    await entrar();
    await lector(pagina, productos[3].codigoBarras);
    await expect.poll(() => enfocado(pagina)).toBe('Cantidad');
    await aMano(pagina, '3');
    await pausa(400);
    await lector(pagina, productos[4].codigoBarras);
    await expect.poll(() => pagina.locator('.caja__elegido strong').textContent()).toBe(productos[4].nombre);
    await expect.poll(carrito).toEqual([[productos[3].codigo, '3']]);
    await pagina.keyboard.press('Enter');
    await expect.poll(carrito).toEqual([
      [productos[3].codigo, '3'],
      [productos[4].codigo, '1'],
    ]);
    expect(await cobrar()).toEqual([
      [productos[3].codigo, '3'],
      [productos[4].codigo, '1'],
    ]);
  });

  it('does not add a product sold by weight without its weight, says so, and reads the code scanned after it', async () => {
    await entrar();
    await lector(pagina, pan.codigoBarras);
    await expect.poll(() => enfocado(pagina)).toBe('Peso en kilos');
    await lector(pagina, productos[5].codigoBarras);
    await expect.poll(() => pagina.locator('.caja__elegido strong').textContent()).toBe(productos[5].nombre);
    await expect
      .poll(() => textoAviso(pagina))
      .toBe('Pan amasado no se agregó: se vende por kilo. Escanéalo otra vez y escribe el peso');
    expect(await aviso(pagina).getAttribute('role')).toBe('status');
    expect(await carrito()).toEqual([]);
    await capturar(pagina, 'caja-escaneo-sin-peso');
    await sinFallasGraves(pagina, 'caja, escaneo sin peso');

    // With its weight typed, the next scan adds it.
    await lector(pagina, pan.codigoBarras);
    await expect.poll(() => enfocado(pagina)).toBe('Peso en kilos');
    await aMano(pagina, '0,5');
    await pausa(400);
    await lector(pagina, productos[6].codigoBarras);
    await expect.poll(() => pagina.locator('.caja__elegido strong').textContent()).toBe(productos[6].nombre);
    await pagina.keyboard.press('Enter');
    await expect.poll(carrito).toEqual([
      [productos[5].codigo, '1'],
      [pan.codigo, '0,5 kg'],
      [productos[6].codigo, '1'],
    ]);
  });

  it('reads a code scanned into the quantity field that no product has as a code not found', async () => {
    await entrar();
    await pagina.keyboard.press('Escape');
    await pagina.keyboard.press('Escape');
    await lector(pagina, productos[7].codigoBarras);
    await expect.poll(() => enfocado(pagina)).toBe('Cantidad');
    await lector(pagina, '7809999999999');
    await expect.poll(() => textoAviso(pagina)).toBe('No existe un producto con el código 7809999999999. Presiona F7 para crearlo');
    expect(await carrito()).toEqual([[productos[7].codigo, '1']]);
    expect(await enfocado(pagina)).toBe('Código (SKU), descripción o lector');
  });

  const cuentaVentas = () => nucleo.consultar(`SELECT count(*) AS n FROM ventas`)[0].n as number;
  const elegido = () => pagina.locator('.caja__elegido strong').textContent();
  // Signed in, on an empty sale.
  const aUnaVentaNueva = async () => {
    await entrar();
    for (const tecla of ['Escape', 'Escape', 'Escape']) await pagina.keyboard.press(tecla);
    await expect.poll(carrito).toEqual([]);
  };

  it('reads a code scanned into "Paga con" as a code: no sale, the product added, the payment going on', async () => {
    await aUnaVentaNueva();
    await lector(pagina, productos[8].codigoBarras);
    await expect.poll(() => enfocado(pagina)).toBe('Cantidad');
    await pagina.keyboard.press('Enter');
    await pagina.keyboard.press('F12');
    await expect.poll(() => enfocado(pagina)).toBe('Paga con');
    const antes = cuentaVentas();
    await lector(pagina, productos[9].codigoBarras);
    await expect.poll(carrito).toEqual([
      [productos[8].codigo, '1'],
      [productos[9].codigo, '1'],
    ]);
    await expect.poll(() => enfocado(pagina)).toBe('Paga con');
    expect(await pagina.getByLabel('Paga con').inputValue()).toBe('');
    expect(await pagina.getByText('Confirmar venta').count()).toBe(1);
    await pausa(300);
    expect(cuentaVentas()).toBe(antes);
    // Enter then sells both, for the exact amount.
    await pagina.keyboard.press('Enter');
    await expect.poll(cuentaVentas).toBe(antes + 1);
    const [pago] = nucleo.consultar(`SELECT monto_recibido FROM venta_pagos ORDER BY rowid DESC LIMIT 1`);
    expect(pago.monto_recibido).toBe(productos[8].precioUnitario + productos[9].precioUnitario);
  });

  // F12 or the sell button with a product chosen and not added: it goes in first, with the
  // quantity shown, also when it is the only product in view.
  it.each([
    { como: 'F12', antesEnCarrito: true },
    { como: 'F12', antesEnCarrito: false },
    { como: 'el botón Vender', antesEnCarrito: false },
    { como: '"*" en la cantidad', antesEnCarrito: true },
  ])('opening the payment with $como takes the chosen product in (cart before: $antesEnCarrito)', async ({ como, antesEnCarrito }) => {
    await aUnaVentaNueva();
    if (antesEnCarrito) {
      await lector(pagina, productos[10].codigoBarras);
      await expect.poll(() => enfocado(pagina)).toBe('Cantidad');
      await pagina.keyboard.press('Enter');
    }
    await lector(pagina, productos[11].codigoBarras);
    await expect.poll(elegido).toBe(productos[11].nombre);
    await aMano(pagina, '2');
    if (como === 'F12') await pagina.keyboard.press('F12');
    else if (como === 'el botón Vender') await pagina.getByRole('button', { name: /Vender/ }).click();
    else await pagina.keyboard.press('*');
    await expect.poll(() => enfocado(pagina)).toBe('Paga con');
    const esperadas: [string, string][] = [
      ...(antesEnCarrito ? [[productos[10].codigo, '1'] as [string, string]] : []),
      [productos[11].codigo, '2'],
    ];
    expect(await carrito()).toEqual(esperadas);
    await pagina.keyboard.press('Enter');
    await expect.poll(() => textoAviso(pagina)).toMatch(/^Venta CAJA01-\d{6,} registrada · Vuelto \$0$/);
    const [venta] = nucleo.consultar(`SELECT id FROM ventas ORDER BY numero DESC LIMIT 1`);
    const filas = nucleo.consultar(`SELECT codigo, cantidad FROM venta_lineas WHERE venta_id = '${venta.id}' ORDER BY rowid`);
    expect(filas.map((f) => [String(f.codigo), String(f.cantidad)])).toEqual(esperadas);
  });

  it('takes a scan into the code field wherever the focus was left (a line button clicked)', async () => {
    await aUnaVentaNueva();
    await lector(pagina, productos[12].codigoBarras);
    await expect.poll(elegido).toBe(productos[12].nombre);
    await pagina.keyboard.press('Enter');
    await expect.poll(carrito).toEqual([[productos[12].codigo, '1']]);
    await pagina.getByRole('button', { name: `Agregar uno de ${productos[12].nombre}` }).click();
    await expect.poll(carrito).toEqual([[productos[12].codigo, '2']]);
    await pagina.locator('.caja__tabla').click({ position: { x: 5, y: 5 } });
    await lector(pagina, productos[13].codigoBarras);
    await expect.poll(elegido).toBe(productos[13].nombre);
    await pagina.keyboard.press('Enter');
    await expect.poll(carrito).toEqual([
      [productos[12].codigo, '2'],
      [productos[13].codigo, '1'],
    ]);
  });
});
