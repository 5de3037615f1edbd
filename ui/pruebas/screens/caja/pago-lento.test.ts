// The payment and the notices on a slow till, in Chromium against the real core, the page at
// full speed and 6× slower, every answer of the core 150 ms late: a scale label scanned after
// an amount typed in "Paga con"; the credit customer's search typed at a person's pace with
// its answers coming out of order, then a click where a customer showed; the notices, which
// move nothing; and Enter on credit, whichever came last, the customer or the scan.

import type { Browser, Page, Route } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { crearProductos, crearUsuarios, enfocado, entrarALaCaja, lineas, pedirOk, textoAviso, usuariosCaja, etiquetasBalanza } from '../../apoyo/caja';
import { abrirPagina, capturar, lanzarNavegador, Nucleo } from '../../apoyo/navegador';

const id = (n: number) => `01957a3b-c000-7000-8000-${String(n).padStart(12, '0')}`;
const agua = { id: id(1), codigo: '101', codigoBarras: '7801234567891', nombre: 'Agua mineral 1,5 L', precioUnitario: 890 };
const te = { id: id(2), codigo: '102', codigoBarras: '7802000000017', nombre: 'Té negro 20 bolsitas', precioUnitario: 1090 };
// Sold by weight; its scale labels carry the code 003001.
const queso = { id: id(3), codigo: '3001', nombre: 'Queso gauda', precioUnitario: 8990, unidad: 'kg' as const, stockInicial: 10000 };
const etiquetas = etiquetasBalanza;
// As the search lists them (who owes more, then by name): with no debts, "Vecina Rosa" second
// for every text but "rosa", which she and "Vecino Rosales" have.
const clientes = ['Ambrosio Díaz', 'Vecina Rosa', 'Vecino Rosales', 'Zoila Pérez'];

const pausa = (ms: number) => new Promise((r) => setTimeout(r, ms));

// A scanner: the code's keys 5 ms apart, then Enter.
async function lector(pagina: Page, codigo: string): Promise<void> {
  await pagina.keyboard.type(codigo, { delay: 5 });
  await pagina.keyboard.press('Enter');
}

type Caja = { x: number; y: number; width: number; height: number };

// The box of every control of the screen shown now, by its name.
const controles = (pagina: Page): Promise<Record<string, Caja>> =>
  pagina.evaluate(() => {
    const cajas: Record<string, Caja> = {};
    for (const e of document.querySelectorAll<HTMLElement>('.caja button, .caja input, .caja__lineas')) {
      if (!e.checkVisibility({ visibilityProperty: true })) continue;
      const r = e.getBoundingClientRect();
      const etiqueta = e.getAttribute('aria-label') ?? e.closest('label')?.querySelector('.campo__etiqueta')?.textContent;
      const nombre = e instanceof HTMLButtonElement ? `${etiqueta ?? ''} ${(e.textContent ?? '').replace(/\s+/g, ' ').trim()}` : (etiqueta ?? e.className);
      cajas[nombre] = { x: r.x, y: r.y, width: r.width, height: r.height };
    }
    return cajas;
  });

// What moved more than 2 px among the controls shown both times.
function movidos(antes: Record<string, Caja>, despues: Record<string, Caja>): string[] {
  return Object.entries(antes).flatMap(([nombre, a]) => {
    const d = despues[nombre];
    if (!d) return [];
    const m = Math.max(Math.abs(a.x - d.x), Math.abs(a.y - d.y), Math.abs(a.width - d.width), Math.abs(a.height - d.height));
    return m > 2 ? [`${nombre}: ${Math.round(m)} px`] : [];
  });
}

describe.each([{ ritmo: 1 }, { ritmo: 6 }])('paying on a till $ritmo× slower, the core 150 ms late', ({ ritmo }) => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let pagina: Page;
  const espera = { timeout: 20000 * ritmo };
  // The customer search's answers: out of order, the shorter texts' latest; the one for
  // `textoRetenido` held until `soltar`.
  const demoraCliente: Record<string, number> = { r: 1200, ro: 800, ros: 150, rosa: 1000 };
  let textoRetenido: string | null = null;
  let soltar: () => void = () => {};
  let retenida: Promise<void> = Promise.resolve();

  beforeAll(async () => {
    await nucleo.iniciar({ terminal: { balanza: { etiquetas, serial: null } } });
    await crearUsuarios(nucleo);
    await crearProductos(nucleo, [agua, te, queso]);
    for (const nombre of clientes) {
      await pedirOk(nucleo, 'crear_cliente', { cliente: { nombre, rut: null, telefono: null, limiteCredito: 0 } });
    }
    navegador = await lanzarNavegador();
    pagina = (await abrirPagina(navegador, { conPuente: true, ancho: 1024, alto: 768 })).pagina;
    await pagina.goto(nucleo.direccion);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  // Signed in at full speed by the first test; only the sale screen runs slowed down.
  let dentro = false;
  async function entrar(): Promise<void> {
    if (dentro) return;
    dentro = true;
    // The administrator: a cash withdrawal needs no supervisor's PIN.
    await entrarALaCaja(pagina, usuariosCaja.administradora.nombre, usuariosCaja.administradora.pin);
    await pagina.route('**/ipc', async (ruta: Route) => {
      const pedido = JSON.parse(ruta.request().postData() ?? '{}') as { cmd?: string; args?: { texto?: string } };
      if (pedido.cmd === 'buscar_clientes') {
        const texto = pedido.args?.texto ?? '';
        if (texto === textoRetenido) await retenida;
        await pausa(demoraCliente[texto] ?? 150);
      } else {
        await pausa(150);
      }
      await ruta.continue();
    });
    if (ritmo > 1) {
      const cdp = await pagina.context().newCDPSession(pagina);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: ritmo });
    }
  }

  const cuentaVentas = () => nucleo.consultar(`SELECT count(*) AS n FROM ventas`)[0].n as number;
  const cuentaClientes = () => nucleo.consultar(`SELECT count(*) AS n FROM clientes`)[0].n as number;
  const ultimaVenta = () =>
    nucleo.consultar(
      `SELECT p.medio, p.monto_recibido AS recibido, (SELECT nombre FROM clientes c WHERE c.id = v.cliente_id) AS cliente,
              (SELECT group_concat(codigo || ' ' || cantidad, ', ') FROM venta_lineas l WHERE l.venta_id = v.id) AS lineas
       FROM ventas v JOIN venta_pagos p ON p.venta_id = v.id ORDER BY v.numero DESC LIMIT 1`,
    )[0];
  const carrito = async () => (await lineas(pagina)).map((l) => [l[0], l[2]]);
  const pagaCon = () => pagina.getByLabel('Paga con').inputValue();
  const enPago = () => pagina.locator('.caja__pago').count();

  // An empty sale, the code field ready, whatever a case left.
  async function cajaVacia(): Promise<void> {
    for (let i = 0; i < 6; i++) {
      const vacia = await pagina.evaluate(
        () => !document.querySelector('.caja__tabla tbody tr') && !document.querySelector('.caja__pago') && !document.querySelector('.caja__elegido'),
      );
      if (vacia) break;
      await pagina.keyboard.press('Escape');
      await pausa(200 * ritmo);
    }
    await expect.poll(() => enfocado(pagina), espera).toBe('Código (SKU), descripción o lector');
  }

  // A product scanned and added, then payment opened (and a way of paying chosen).
  async function venderYCobrar(medio?: string): Promise<void> {
    await entrar();
    await cajaVacia();
    await lector(pagina, agua.codigoBarras);
    await expect.poll(() => enfocado(pagina), espera).toBe('Cantidad');
    await pagina.keyboard.press('Enter');
    await expect.poll(carrito, espera).toEqual([[agua.codigo, '1']]);
    await pagina.keyboard.press('F12');
    await expect.poll(() => enfocado(pagina), espera).toBe('Paga con');
    if (medio) {
      await pagina.getByRole('button', { name: medio, exact: true }).click();
      await expect.poll(() => enfocado(pagina), espera).toBe('¿A quién se le fía?');
    }
  }

  it.each([
    {
      caso: 'a label of a weighed product adds it',
      etiqueta: '2003001005003',
      carrito: [
        [agua.codigo, '1'],
        [queso.codigo, '0,5 kg'],
      ],
      aviso: /^$/,
      lineas: `${agua.codigo} 1, ${queso.codigo} 500`,
    },
    {
      caso: 'a label of no product loses only itself',
      etiqueta: '2009999005006',
      carrito: [[agua.codigo, '1']],
      aviso: /^La etiqueta es del producto 009999, que no existe$/,
      lineas: `${agua.codigo} 1`,
    },
  ])('"20000" typed in "Paga con", then a scale label: $caso, and the amount stays', async ({ etiqueta, carrito: esperado, aviso, lineas: vendidas }) => {
    await venderYCobrar();
    await pagina.keyboard.type('20000', { delay: 150 });
    await expect.poll(pagaCon, espera).toBe('20000');
    await lector(pagina, etiqueta);
    await expect.poll(carrito, espera).toEqual(esperado);
    await expect.poll(() => textoAviso(pagina), espera).toMatch(aviso);
    await pausa(300 * ritmo);
    expect([await pagaCon(), await enPago()]).toEqual(['20000', 1]);
    const antes = cuentaVentas();
    await pagina.keyboard.press('Enter');
    await expect.poll(cuentaVentas, espera).toBe(antes + 1);
    expect(ultimaVenta()).toEqual({ medio: 'efectivo', recibido: 20000, cliente: null, lineas: vendidas });
  }, 240000);

  // A name typed by a person; the answers for its first letters come after the later ones,
  // and the one for the whole text when the case lets it go. Every click is at the second
  // row's place as it showed all along: Vecina Rosa's, then (her sale puts her first)
  // Ambrosio Díaz's, just under where the fresh list ends, where the create button used to
  // come.
  it.each([
    { caso: 'a click on her, made as the fresh list that moves her comes, is hers', cliente: 'Vecina Rosa', tecleo: 'rosa', fila: 1, clicTrasListaMs: null },
    { caso: "a click under the fresh list, long after it came, is no one's", cliente: 'Vecino Rosales', tecleo: 'rosal', fila: 2, clicTrasListaMs: 800 },
  ])('the customer search: $caso; a credit sale to $cliente and no customer made', async ({ cliente, tecleo, fila: lugar, clicTrasListaMs }) => {
    textoRetenido = tecleo;
    retenida = new Promise((r) => (soltar = r));
    try {
      await venderYCobrar('Fiado');
      const fila = pagina.getByRole('button', { name: new RegExp(`^${cliente} debe`) });
      await fila.waitFor(espera);
      await pagina.keyboard.type(tecleo, { delay: 200 });
      await expect.poll(() => pagina.getByLabel('¿A quién se le fía?').inputValue(), espera).toBe(tecleo);
      // The answers for the texts before it have come, or been left, by now.
      await pausa(1500);
      const caja = (await pagina.locator('.fiado__lista .fiado__cliente').nth(1).boundingBox())!;
      expect(await pagina.locator('.fiado__lista .fiado__cliente').nth(lugar).innerText()).toMatch(new RegExp(`^${cliente}`));
      const clientesAntes = cuentaClientes();
      const ventasAntes = cuentaVentas();
      // The fresh list, the moment the page has it: the customer first.
      const fresca = pagina.evaluate(
        (nombre) =>
          new Promise<void>((listo) => {
            const mirar = new MutationObserver(() => {
              if (!document.querySelector('.fiado__lista .fiado__cliente')?.textContent?.startsWith(nombre)) return;
              mirar.disconnect();
              listo();
            });
            mirar.observe(document.body, { childList: true, subtree: true, characterData: true });
            setTimeout(listo, 20000);
          }),
        cliente,
      );
      fresca.catch(() => {});
      soltar();
      if (clicTrasListaMs !== null) {
        await fresca;
        await pausa(clicTrasListaMs);
        if (ritmo === 1) await capturar(pagina, 'caja-fiado-crear');
      } else {
        // Pressed just before the answer leaves for the page: a busy page may draw it first.
        await pausa(demoraCliente[tecleo] - 50);
      }
      await pagina.mouse.click(caja.x + caja.width / 2, caja.y + caja.height / 2);
      if (clicTrasListaMs !== null) {
        await pausa(500 * ritmo);
        expect(await pagina.locator('.fiado__elegido').count()).toBe(0);
        await fila.click();
      }
      await expect.poll(() => pagina.locator('.fiado__elegido').textContent(), espera).toMatch(new RegExp(`^Fiado a ${cliente}`));
      await pagina.keyboard.press('F12');
      await expect.poll(cuentaVentas, espera).toBe(ventasAntes + 1);
      expect(ultimaVenta()).toEqual({ medio: 'fiado', recibido: agua.precioUnitario, cliente, lineas: `${agua.codigo} 1` });
      expect(cuentaClientes()).toBe(clientesAntes);
    } finally {
      textoRetenido = null;
      soltar();
    }
  }, 240000);

  // A double click on "+ Crear cliente": the second press comes while the first one's customer
  // is still being made; one customer, chosen, and the sale is hers.
  it('makes one customer of a double click on "+ Crear cliente"', async () => {
    await venderYCobrar('Fiado');
    await pagina.keyboard.type('Vecina nueva', { delay: 150 });
    const crear = pagina.getByRole('button', { name: '+ Crear cliente «Vecina nueva»' });
    await crear.waitFor(espera);
    const antes = cuentaClientes();
    await crear.dblclick();
    await expect.poll(() => pagina.locator('.fiado__elegido').textContent(), espera).toMatch(/^Fiado a Vecina nueva/);
    await pausa(600 * ritmo);
    expect(cuentaClientes()).toBe(antes + 1);
    const ventas = cuentaVentas();
    await pagina.keyboard.press('F12');
    await expect.poll(cuentaVentas, espera).toBe(ventas + 1);
    expect(ultimaVenta()).toEqual({ medio: 'fiado', recibido: agua.precioUnitario, cliente: 'Vecina nueva', lineas: `${agua.codigo} 1` });
  }, 240000);

  // Enter is "Paga con"'s key, and on credit there is none: it charges nothing, whichever came
  // last; F12 then sells both products to her.
  it.each([
    { orden: 'chosen before the last scan', antesDelEscaneo: true },
    { orden: 'chosen after the last scan', antesDelEscaneo: false },
  ])('on credit, the customer $orden: Enter does nothing, F12 sells', async ({ antesDelEscaneo }) => {
    await venderYCobrar('Fiado');
    const elegir = async () => {
      const fila = pagina.getByRole('button', { name: /^Vecina Rosa debe/ });
      await fila.waitFor(espera);
      await pausa(300);
      await fila.click();
      await expect.poll(() => pagina.locator('.fiado__elegido').textContent(), espera).toMatch(/^Fiado a Vecina Rosa/);
    };
    if (antesDelEscaneo) await elegir();
    await lector(pagina, te.codigoBarras);
    await expect.poll(carrito, espera).toEqual([
      [agua.codigo, '1'],
      [te.codigo, '1'],
    ]);
    if (!antesDelEscaneo) await elegir();
    const antes = cuentaVentas();
    await pagina.keyboard.press('Enter');
    await pausa(600 * ritmo);
    expect([cuentaVentas(), await enPago()]).toEqual([antes, 1]);
    await pagina.keyboard.press('F12');
    await expect.poll(cuentaVentas, espera).toBe(antes + 1);
    expect(ultimaVenta()).toEqual({
      medio: 'fiado',
      recibido: agua.precioUnitario + te.precioUnitario,
      cliente: 'Vecina Rosa',
      lineas: `${agua.codigo} 1, ${te.codigo} 1`,
    });
  }, 240000);

  // Each notice comes and goes with two lines in the cart: nothing of the screen moves, and a
  // long notice is whole in its room at 1024×768.
  it('moves nothing when a notice comes or goes', async () => {
    await entrar();
    await cajaVacia();
    for (const codigo of [agua.codigoBarras, te.codigoBarras]) {
      await lector(pagina, codigo);
      await expect.poll(() => enfocado(pagina), espera).toBe('Cantidad');
      await pagina.keyboard.press('Enter');
      await expect.poll(() => enfocado(pagina), espera).toBe('Código (SKU), descripción o lector');
    }
    await expect.poll(() => lineas(pagina).then((l) => l.length), espera).toBe(2);
    const antes = await controles(pagina);
    // One more of a line: its notice-free state, then each notice and the add that clears it.
    const agregarUno = async () => {
      await lector(pagina, agua.codigoBarras);
      await expect.poll(() => enfocado(pagina), espera).toBe('Cantidad');
      await pagina.keyboard.press('Enter');
      await expect.poll(() => textoAviso(pagina), espera).toBe('');
      await expect.poll(() => enfocado(pagina), espera).toBe('Código (SKU), descripción o lector');
    };
    const avisos = [
      {
        aviso: /^No existe un producto con el código 200002003001005003\. Presiona F7 para crearlo$/,
        dar: () => lector(pagina, '200002003001005003'),
      },
      {
        aviso: /^Salida de \$2\.000 registrada$/,
        dar: async () => {
          await pagina.keyboard.press('F5');
          const dialogo = pagina.getByRole('dialog');
          await dialogo.getByLabel('Monto').waitFor(espera);
          await dialogo.getByLabel('Monto').fill('2000');
          await dialogo.getByLabel('Motivo').fill('Pago al proveedor de pan');
          await dialogo.getByLabel('Motivo').press('Enter');
          await expect.poll(() => dialogo.count(), espera).toBe(0);
        },
      },
      { aviso: /^Presiona Esc otra vez para cancelar la venta$/, dar: () => pagina.keyboard.press('Escape') },
    ];
    for (const { aviso, dar } of avisos) {
      await dar();
      await expect.poll(() => textoAviso(pagina), espera).toMatch(aviso);
      await pagina.evaluate(() => new Promise(requestAnimationFrame));
      expect(movidos(antes, await controles(pagina)), `${aviso}`).toEqual([]);
      const entero = await pagina.locator('.caja__aviso .aviso').evaluate((e) => e.scrollHeight <= e.clientHeight + 1 && e.scrollWidth <= e.clientWidth + 1);
      expect(entero, `${aviso} whole in its room`).toBe(true);
      if (ritmo === 1 && aviso.source.startsWith('^No existe')) await capturar(pagina, 'caja-aviso-largo');
      await agregarUno();
      expect(movidos(antes, await controles(pagina)), `${aviso} gone`).toEqual([]);
    }
    // "Venta cancelada": the lines go with the sale; the rest stays where it was.
    await pagina.keyboard.press('Escape');
    await expect.poll(() => textoAviso(pagina), espera).toMatch(/^Presiona Esc otra vez/);
    await pagina.keyboard.press('Escape');
    await expect.poll(() => textoAviso(pagina), espera).toBe('Venta cancelada');
    expect(movidos(antes, await controles(pagina))).toEqual([]);
  }, 240000);
});
