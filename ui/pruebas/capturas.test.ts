// Every screen with the longest texts a shop may give it, against the real core: an
// administrator whose name has the 40 characters allowed and a product whose description has
// the 80 allowed, in the cart, the lists and the forms. Each screen is written at 1366×768 and
// 1024×768 to build/capturas/ (largo-*.png), checked by axe and for nothing wider than the
// window; the sale screen's header and footer, and the tables' headings and codes, are
// checked for what a cut or broken text would show.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { crearProductos, enfocado, esperarFocoDentro, pedirOk, textoAviso, venderCodigo } from './apoyo/caja';
import { abrirPagina, capturar, lanzarNavegador, Nucleo, sinFallasGraves, tamanos } from './apoyo/navegador';
import { esperarTitulo } from './apoyo/pagina';

const nombreLargo = 'María José Núñez de la Fuente Valenzuela';
const descripcionLarga = 'Galletas de avena con chips de chocolate amargo y pasas, bolsa familiar 400 g x 2';
const id = (n: number) => `01957a3b-c000-7000-8000-${String(n).padStart(12, '0')}`;
const productos = [
  { id: id(1), codigo: '7801', codigoBarras: '7802000000017', nombre: descripcionLarga, precioUnitario: 2990 },
  { id: id(2), codigo: '7802', nombre: 'Leche entera 1 L', precioUnitario: 1090 },
  { id: id(3), codigo: '20', nombre: 'Pan amasado', precioUnitario: 1990, unidad: 'kg' as const, stockInicial: 20000 },
];
const saludo = /^(Buenos días|Buenas tardes|Buenas noches), /;

// Words broken letter by letter: some text node of the matched elements spans more lines
// than it has words.
function palabrasPartidas(pagina: Page, selector: string): Promise<string[]> {
  return pagina.locator(selector).evaluateAll((els) =>
    els
      .filter((el) => {
        const texto = (el.textContent ?? '').trim();
        if (texto === '') return false;
        const r = document.createRange();
        r.selectNodeContents(el);
        const lineas = new Set([...r.getClientRects()].map((c) => Math.round(c.top))).size;
        return lineas > texto.split(/\s+/).length;
      })
      .map((el) => (el.textContent ?? '').trim()),
  );
}

// Each element's text and the lines it takes.
function lineasDeTexto(pagina: Page, selector: string): Promise<[string, number][]> {
  return pagina.locator(selector).evaluateAll((els) =>
    els.map((el) => {
      const r = document.createRange();
      r.selectNodeContents(el);
      return [(el.textContent ?? '').trim(), new Set([...r.getClientRects()].map((c) => Math.round(c.top))).size] as [string, number];
    }),
  );
}

// Elements whose text is cut (wider than their box).
function cortados(pagina: Page, selector: string): Promise<string[]> {
  return pagina.locator(selector).evaluateAll((els) =>
    els.filter((el) => el.scrollWidth > el.clientWidth + 1).map((el) => (el.textContent ?? '').trim()),
  );
}

describe('every screen with the longest texts', () => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let pagina: Page;

  beforeAll(async () => {
    await nucleo.iniciar();
    const admin = await pedirOk<{ id: string }>(nucleo, 'crear_usuario', { usuario: { nombre: nombreLargo, rol: 'administrador', pin: '4821' } });
    await pedirOk(nucleo, 'iniciar_sesion', { id: admin.id, pin: '4821' });
    await pedirOk(nucleo, 'crear_usuario', { usuario: { nombre: 'Carla Rojas', rol: 'cajero', pin: '5930' } });
    await pedirOk(nucleo, 'cerrar_sesion');
    await crearProductos(nucleo, productos);
    navegador = await lanzarNavegador();
    pagina = (await abrirPagina(navegador, { conPuente: true, ancho: 1024, alto: 768 })).pagina;
    await pagina.goto(nucleo.direccion);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  const inicio = async () => {
    await pagina.keyboard.press('Escape');
    await esperarTitulo(pagina, saludo);
  };

  // Both sizes, axe, and no heading or code broken inside a word on any table.
  async function foto(nombre: string) {
    await pagina.evaluate(() => document.fonts.ready);
    for (const [ancho, alto] of tamanos) {
      await pagina.setViewportSize({ width: ancho, height: alto });
      await pagina.evaluate(() => new Promise(requestAnimationFrame));
      expect(await palabrasPartidas(pagina, 'th, td:first-child'), `${nombre} at ${ancho}`).toEqual([]);
    }
    await pagina.setViewportSize({ width: 1024, height: 768 });
    await sinFallasGraves(pagina, nombre);
    await capturar(pagina, `largo-${nombre}`);
  }

  it('sign-in, home and the users screen', async () => {
    await esperarTitulo(pagina, '¡Hola! ¿Quién atiende?');
    await pagina.getByRole('button', { name: new RegExp(nombreLargo) }).click();
    await expect.poll(() => enfocado(pagina)).toBe('PIN');
    await pagina.keyboard.type('0000');
    await pagina.keyboard.press('Enter');
    await pagina.getByRole('alert').waitFor();
    await foto('ingreso');
    await pagina.keyboard.type('4821');
    await pagina.keyboard.press('Enter');
    await esperarTitulo(pagina, saludo);
    await foto('inicio');
    await pagina.keyboard.press('4');
    await esperarTitulo(pagina, 'USUARIOS');
    await pagina.getByRole('button', { name: 'Crear usuario' }).click();
    await pagina.getByRole('alert').waitFor();
    await foto('usuarios');
    await inicio();
  }, 120000);

  it('the sale screen, its payment and its dialogs', async () => {
    await pagina.keyboard.press('1');
    await pagina.getByRole('combobox').waitFor();
    await venderCodigo(pagina, '7802000000017');
    await venderCodigo(pagina, '7802', '3');
    // The header: the badge's state and the user's whole name, on one row with the rest; each
    // payment button's label on one line.
    for (const [ancho, alto] of tamanos) {
      await pagina.setViewportSize({ width: ancho, height: alto });
      await pagina.evaluate(() => new Promise(requestAnimationFrame));
      expect(await cortados(pagina, '.caja__insignia, .caja__insignia .insignia, .caja__lugar, .caja__rol, .caja__usuario, .caja__nombre'), `header at ${ancho}`).toEqual([]);
      expect(await pagina.locator('.caja__nombre').getAttribute('title')).toBe(nombreLargo);
      const cabecera = await pagina.locator('.caja__cabecera').evaluate((h) => {
        const u = h.querySelector('.caja__usuario')!;
        const centros = [...h.children].map((e) => e.getBoundingClientRect()).map((r) => r.top + r.height / 2);
        return { nombreEntero: u.scrollHeight <= u.clientHeight + 1, unaFila: Math.max(...centros) - Math.min(...centros) < 2 };
      });
      expect(cabecera, `header at ${ancho}`).toEqual({ nombreEntero: true, unaFila: true });
      expect(await lineasDeTexto(pagina, '.caja__medio'), `payment at ${ancho}`).toEqual([
        ['Efectivo', 1],
        ['RedCompra', 1],
        ['Tarjeta de crédito', 1],
        ['Fiado', 1],
      ]);
      await pieEnUnaFila(ancho);
    }
    await pagina.setViewportSize({ width: 1024, height: 768 });
    await foto('caja');

    await escanearProductoElegido();
    await foto('caja-elegido');
    await pagina.keyboard.press('Escape');

    await pagina.keyboard.press('F12');
    await expect.poll(() => enfocado(pagina)).toBe('Paga con');
    await pagina.keyboard.type('500');
    await foto('caja-pago-no-alcanza');
    await pagina.keyboard.press('Escape');

    await pagina.keyboard.press('Alt+d');
    await esperarFocoDentro(pagina.getByRole('dialog'));
    await foto('caja-descuento');
    await pagina.keyboard.press('Escape');
    await pagina.keyboard.press('F5');
    await esperarFocoDentro(pagina.getByRole('dialog'));
    await foto('caja-movimiento');
    await pagina.keyboard.press('Escape');
    await pagina.keyboard.press('F8');
    await expect.poll(() => textoAviso(pagina)).toMatch(/F8/);
    await pagina.keyboard.press('F7');
    await esperarFocoDentro(pagina.getByRole('dialog'));
    await foto('caja-producto');
    await pagina.keyboard.press('Escape');
    await expect.poll(() => pagina.getByRole('dialog').count()).toBe(0);

    await pagina.keyboard.press('F12');
    await expect.poll(() => enfocado(pagina)).toBe('Paga con');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => textoAviso(pagina)).toMatch(/registrada/);
    for (const [ancho, alto] of tamanos) {
      await pagina.setViewportSize({ width: ancho, height: alto });
      await pieEnUnaFila(ancho);
    }
    await foto('caja-vendida');
    await pagina.keyboard.press('Alt+u');
    await esperarFocoDentro(pagina.getByRole('dialog'));
    await foto('caja-ultimas-ventas');
    await pagina.keyboard.press('Enter');
    await pagina.getByRole('button', { name: 'Devolver todo' }).waitFor();
    await foto('caja-devolucion');
    await pagina.keyboard.press('Escape');
    await pagina.keyboard.press('Escape');
    await expect.poll(() => pagina.getByRole('dialog').count()).toBe(0);

    await pagina.keyboard.press('Alt+z');
    await esperarTitulo(pagina, 'ARQUEO DE CAJA');
    await pagina.keyboard.type('1');
    await foto('arqueo');
    await pagina.keyboard.press('Escape');
    await pagina.getByRole('combobox').waitFor();
    await pagina.keyboard.press('Alt+i');
    await esperarTitulo(pagina, saludo);
  }, 180000);

  // The footer's buttons on one row, the last-sale line in sight and whole.
  async function pieEnUnaFila(ancho: number) {
    await pagina.evaluate(() => new Promise(requestAnimationFrame));
    const filas = await pagina
      .locator('.caja__botones-pie button')
      .evaluateAll((bs) => new Set(bs.map((b) => Math.round(b.getBoundingClientRect().top))).size);
    expect(filas, `footer rows at ${ancho}`).toBe(1);
    const ultima = await pagina.locator('.caja__ultima').evaluate((e) => {
      const r = e.getBoundingClientRect();
      return r.bottom <= innerHeight && r.right <= innerWidth && e.scrollWidth <= e.clientWidth + 1;
    });
    expect(ultima, `last sale at ${ancho}`).toBe(true);
  }

  async function escanearProductoElegido() {
    await pagina.keyboard.type('7802000000017');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => enfocado(pagina)).toBe('Cantidad');
  }

  it('the back office', async () => {
    const pantallas: [string, string, string][] = [
      ['2', 'ARQUEO DE CAJA', 'arqueo-inicio'],
      ['c', 'CLIENTES Y FIADO', 'clientes'],
      ['8', 'GANANCIAS', 'ganancias'],
      ['3', 'VENTAS POR DÍA', 'reporte'],
      ['5', 'MI CUENTA Y AYUDA', 'cuenta'],
      ['p', 'PROMOCIONES', 'promociones'],
      ['s', 'PEDIDOS SUGERIDOS', 'sugeridos'],
      ['9', 'PAGOS Y CAJA CHICA', 'pagos'],
      ['0', 'MERMAS', 'mermas'],
      ['i', 'INVENTARIO', 'inventario'],
    ];
    for (const [tecla, titulo, nombre] of pantallas) {
      await pagina.keyboard.press(tecla);
      await esperarTitulo(pagina, new RegExp(`^${titulo}`));
      await pagina.waitForTimeout(300); // what the screen loads after it opens
      await foto(nombre);
      await inicio();
    }

    await pagina.keyboard.press('6');
    await esperarTitulo(pagina, 'PRODUCTOS');
    await pagina.keyboard.type('galletas');
    const fila = pagina.locator('.catalogo__lista tbody tr').first();
    await fila.waitFor();
    await fila.click();
    await pagina.getByRole('region', { name: 'Precios especiales' }).locator('.pista').first().waitFor();
    await foto('productos');
    await pagina.keyboard.press('Escape');
    await inicio();

    await pagina.keyboard.press('7');
    await esperarTitulo(pagina, 'COMPRAS');
    const buscar = pagina.getByLabel('Agregar producto (código, lector o descripción)');
    await buscar.fill('7801');
    await buscar.press('Enter');
    await pagina.locator('.tabla--lineas').waitFor();
    await foto('compras');
    await inicio();
  }, 240000);
});
