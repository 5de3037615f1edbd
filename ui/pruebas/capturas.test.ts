// Every screen with the longest texts a shop may give it, against the real core: an
// administrator whose name has the 40 characters allowed and a product whose description has
// the 80 allowed, in the cart, the lists and the forms. Each screen is written at 1366×768 and
// 1024×768 to build/capturas/ (largo-*.png), checked by axe and for nothing wider than the
// window; the sale screen's header and footer, its notice of a long code, the tables' headings
// and codes and the promotions' dates are checked for what a cut or broken text would show,
// the promotion editor for its buttons in view, the product form for its fields side by side.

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
    await pedirOk(nucleo, 'guardar_promocion', {
      terminal: 'CAJA01',
      promocion: {
        id: id(50),
        nombre: 'Galletas de avena y leche entera, la oferta de todo el invierno',
        precio: 3500,
        activa: true,
        desde: '2030-06-01',
        hasta: '2030-09-30',
        grupos: [
          { nombre: 'Galletas', cantidad: 1, productoIds: [id(1)] },
          { nombre: 'Leche', cantidad: 2, productoIds: [id(2)] },
        ],
      },
    });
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

  // As the window shows it after it replaced a web process that ended: straight to the sign-in,
  // its notice there from the first drawing, the line of the till's last document in it once
  // the core answers (held back here, and the longest a till may record: a 7-digit amount on
  // another day, a sale and a return); neither that answer nor a refused PIN moves a key, and
  // the notice stands below the card, whole, inside the window. Gone once signed in.
  it.each([
    { tipo: 'venta', que: 'Última venta registrada', captura: 'largo-ingreso-reiniciado' },
    { tipo: 'devolucion', que: 'Última devolución registrada', captura: 'largo-ingreso-reiniciado-devolucion' },
  ])('the sign-in of a page the window loaded again, its last document a $tipo', async ({ tipo, que, captura }) => {
    const otra = (await abrirPagina(navegador, { conPuente: true, ancho: 1024, alto: 768, reiniciada: true })).pagina;
    const ayer = new Date();
    ayer.setDate(ayer.getDate() - 1);
    ayer.setHours(23, 59, 0, 0);
    const signo = tipo === 'venta' ? 1 : -1;
    const ultima = { id: id(90), folio: 'CAJA01-999999', creadaEn: ayer.toISOString(), total: signo * 9999994, totalCobrado: signo * 9999990, tipo };
    // Each load's answer held until `soltar`.
    let soltar!: () => void;
    let suelta!: Promise<void>;
    const retener = () => (suelta = new Promise<void>((r) => (soltar = r)));
    retener();
    await otra.route('**/ipc', async (ruta) => {
      if (JSON.parse(ruta.request().postData() ?? '{}').cmd !== 'ventas_recientes') return ruta.continue();
      await suelta;
      return ruta.fulfill({ contentType: 'application/json', body: JSON.stringify({ id: 1, ok: [ultima] }) });
    });
    await otra.goto(nucleo.direccion);
    const aviso = otra.locator('.ingreso__reinicio');
    const linea = aviso.locator('.ingreso__ultimo-documento');
    await aviso.waitFor({ timeout: 10000 });
    expect(await aviso.locator('p').first().innerText()).toBe(
      'La pantalla se reinició. Vuelve a ingresar: una venta que no alcanzaste a confirmar no quedó registrada.',
    );
    // Below the card and inside the window, whole; before a name is tapped, and with the keypad open.
    const enSuLugar = async (cuando: string) => {
      for (const [ancho, alto] of tamanos) {
        await otra.setViewportSize({ width: ancho, height: alto });
        expect(await cortados(otra, '.ingreso__reinicio, .ingreso__reinicio p, .ingreso__para, .teclado-pin button')).toEqual([]);
        // Within its room: one line.
        expect((await lineasDeTexto(otra, '.ingreso__ultimo-documento'))[0][1], `the last document at ${ancho}, ${cuando}`).toBe(1);
        const [tarjeta, banda] = await otra
          .locator('.tarjeta--ingreso, .ingreso__reinicio')
          .evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON() as DOMRect));
        expect(banda.top, `the notice under the card at ${ancho}×${alto}, ${cuando}`).toBeGreaterThanOrEqual(tarjeta.bottom);
        expect(banda.bottom, `the notice at ${ancho}×${alto}, ${cuando}`).toBeLessThanOrEqual(alto);
      }
      await otra.setViewportSize({ width: 1024, height: 768 });
    };
    await otra.getByRole('button', { name: new RegExp(nombreLargo) }).waitFor();
    await otra.evaluate(() => document.fonts.ready);
    soltar();
    const dia = [ayer.getDate(), ayer.getMonth() + 1].map((n) => String(n).padStart(2, '0')).join('-');
    const esperada = `${que}: CAJA01-999999 por $9.999.990, el ${dia}-${ayer.getFullYear()} a las 23:59.`;
    await expect.poll(() => linea.innerText()).toBe(esperada);
    await enSuLugar('no name tapped');
    await capturar(otra, `${captura}-sin-elegir`);

    retener();
    await otra.reload();
    await aviso.waitFor({ timeout: 10000 });
    await otra.getByRole('button', { name: new RegExp(nombreLargo) }).click();
    await expect.poll(() => enfocado(otra)).toBe('PIN');
    const teclas = () =>
      otra.locator('.ficha, .teclado-pin button').evaluateAll((bs) => bs.map((b) => JSON.stringify(b.getBoundingClientRect())));
    const antes = await teclas();
    expect(await linea.innerText()).toBe('');
    soltar();
    await expect.poll(() => linea.innerText()).toBe(esperada);
    expect(await teclas()).toEqual(antes);
    await otra.keyboard.type('0000');
    await otra.keyboard.press('Enter');
    await otra.getByRole('alert').waitFor();
    expect(await teclas()).toEqual(antes);
    expect(await aviso.isVisible()).toBe(true);
    await enSuLugar('the keypad open');
    await sinFallasGraves(otra, 'ingreso reiniciado');
    await capturar(otra, captura);
    await otra.keyboard.type('4821');
    await otra.keyboard.press('Enter');
    await esperarTitulo(otra, saludo);
    await otra.keyboard.press('Alt+S');
    await esperarTitulo(otra, '¡Hola! ¿Quién atiende?');
    expect(await aviso.count()).toBe(0);
    await otra.close();
  }, 120000);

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

    // A code longer than the line the scanner may send: its notice wraps inside its box.
    await pagina.keyboard.type('7'.repeat(72));
    await pagina.keyboard.press('Enter');
    await expect.poll(() => textoAviso(pagina)).toMatch(/^No existe un producto con el código 7{72}/);
    for (const [ancho, alto] of tamanos) {
      await pagina.setViewportSize({ width: ancho, height: alto });
      expect(await cortados(pagina, '.caja__aviso .aviso'), `notice at ${ancho}`).toEqual([]);
    }
    await foto('caja-codigo-largo');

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
    await pagina.getByRole('button', { name: 'Devolver todo' }).click();
    await pagina.getByRole('button', { name: 'Registrar devolución' }).click();
    await pagina.getByRole('button', { name: 'Confirmar devolución' }).waitFor();
    await foto('caja-devolucion-confirmar');
    await pagina.keyboard.press('Escape');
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

    // The promotions' dates on one line each; the editor's buttons in view without scrolling.
    await pagina.keyboard.press('p');
    await esperarTitulo(pagina, 'PROMOCIONES');
    await pagina.locator('.promocion').waitFor();
    for (const [ancho, alto] of tamanos) {
      await pagina.setViewportSize({ width: ancho, height: alto });
      expect(await lineasDeTexto(pagina, '.promocion__detalle .fecha'), `dates at ${ancho}`).toEqual([
        ['01-06-2030', 1],
        ['30-09-2030', 1],
      ]);
    }
    await pagina.setViewportSize({ width: 1024, height: 768 });
    await pagina.getByRole('button', { name: /^Editar Galletas de avena/ }).click();
    await pagina.getByRole('form', { name: 'Promoción' }).waitFor();
    for (const [ancho, alto] of tamanos) {
      await pagina.setViewportSize({ width: ancho, height: alto });
      const botones = pagina.getByRole('form', { name: 'Promoción' }).locator('.editor-promocion__pie button');
      const abajo = await botones.evaluateAll((bs) => bs.map((b) => b.getBoundingClientRect().bottom <= innerHeight));
      expect(abajo, `editor's buttons at ${ancho}`).toEqual([true, true, true]);
    }
    await pagina.setViewportSize({ width: 1024, height: 768 });
    await foto('promociones-editor');
    await pagina.keyboard.press('Escape');
    await inicio();

    await pagina.keyboard.press('6');
    await esperarTitulo(pagina, 'PRODUCTOS');
    await pagina.keyboard.type('galletas');
    const fila = pagina.locator('.catalogo__lista tbody tr').first();
    await fila.waitFor();
    await fila.click();
    await pagina.getByRole('region', { name: 'Precios especiales' }).locator('.pista').first().waitFor();
    await foto('productos');
    await pagina.keyboard.press('Escape');

    // The whole description typed into the search; then a new product sold by weight, whose
    // longer stock label leaves its field beside the price's.
    const busqueda = pagina.getByLabel('Buscar por descripción o código');
    await busqueda.fill('');
    await busqueda.pressSequentially(descripcionLarga);
    await expect.poll(() => pagina.locator('.catalogo__lista').getAttribute('data-buscado')).toBe(descripcionLarga);
    await foto('productos-busqueda-larga');
    await pagina.keyboard.press('F7');
    const formulario = pagina.getByRole('form', { name: 'Nuevo producto' });
    await formulario.getByLabel('Por kilo (granel)').check();
    await formulario.getByLabel('Código de barras').fill('7802000000027');
    await formulario.getByText('También se propondrá', { exact: false }).waitFor();
    for (const [ancho, alto] of tamanos) {
      await pagina.setViewportSize({ width: ancho, height: alto });
      const filas = await formulario.locator('.formulario-producto__par').evaluateAll((pares) =>
        pares.map((par) => new Set([...par.querySelectorAll('input')].map((i) => Math.round(i.getBoundingClientRect().top))).size),
      );
      expect(filas, `fields side by side at ${ancho}`).toEqual([1, 1]);
    }
    await pagina.setViewportSize({ width: 1024, height: 768 });
    await foto('producto-por-kilo');
    await pagina.keyboard.press('Escape');
    await inicio();

    await pagina.keyboard.press('7');
    await esperarTitulo(pagina, 'COMPRAS');
    const buscar = pagina.getByLabel('Agregar producto (código, lector o descripción)');
    await buscar.fill('7801');
    await buscar.press('Enter');
    await pagina.locator('.tabla--lineas').waitFor();
    await foto('compras');

    // A due date the calendar lacks: refused by name, its field marked.
    await pagina.getByLabel('Nuevo proveedor').fill('Distribuidora Sur');
    await pagina.getByLabel('Nuevo proveedor').press('Enter');
    // Chosen once the core has made it: before that the purchase still lacks its supplier.
    await expect.poll(() => pagina.locator('#compras-proveedor option:checked').innerText()).toBe('Distribuidora Sur');
    await pagina.getByLabel(`Costo de ${descripcionLarga}`).fill('1500');
    await pagina.getByLabel('Vence el').pressSequentially('31-06-2030');
    await pagina.keyboard.press('F12');
    await expect.poll(() => pagina.getByRole('alert').innerText()).toBe('Fecha de vencimiento inválida');
    await foto('compras-fecha-rechazada');
    await inicio();
  }, 240000);
});
