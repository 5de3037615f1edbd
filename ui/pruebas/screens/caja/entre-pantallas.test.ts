// Flows that cross screens, in Chromium against the real core, by the keyboard: a code the
// till does not know created from the sale screen and sold, a price changed there; a product
// switched off on the products screen and no longer found at the till; a promotion made in
// its editor and applied to a cart; the synchronisation badge after a sale and once a fake
// cloud took it. Then, on the demonstration storage, a sale that the critical products, the
// suggested orders and the profit report show.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import {
  campoCodigo,
  crearProductos,
  crearUsuarios,
  enfocado,
  entrarALaCaja,
  escanear,
  esperarFocoDentro,
  lineas,
  pedidosDe,
  textoAviso,
  totalAPagar,
  usuariosCaja,
  venderCodigo,
} from '../../apoyo/caja';
import { NubeFalsa } from '../../apoyo/cuenta';
import { abrirPagina, capturar, lanzarNavegador, Nucleo, sinFallasGraves, type PaginaAbierta } from '../../apoyo/navegador';
import { abrirDesdeInicio, esperarTitulo, eventosEnviados, ingresar, textoExito } from '../../apoyo/productos';
import { dinero, entrarComoAdministrador } from '../../apoyo/reportes';

const id = (n: number) => `01957a3b-c000-7000-8000-${String(n).padStart(12, '0')}`;
const leche = { id: id(1), codigo: '7801', nombre: 'Leche entera 1 L', precioUnitario: 1090 };
const yogur = { id: id(2), codigo: '9401', codigoBarras: '7802800000005', nombre: 'Yogur natural 125 g', precioUnitario: 390 };
const jugo = { id: id(3), codigo: '9501', nombre: 'Jugo naranja 200 ml', precioUnitario: 700 };
const galleta = { id: id(4), codigo: '9502', nombre: 'Galleta de avena', precioUnitario: 650 };

const autorizacion = (pagina: Page) => pagina.getByRole('dialog', { name: 'Autorización de supervisor' });

async function autorizarConSupervisor(pagina: Page): Promise<void> {
  await esperarFocoDentro(autorizacion(pagina));
  await pagina.keyboard.type(usuariosCaja.supervisor.pin);
  await pagina.keyboard.press('Enter');
  await expect.poll(() => autorizacion(pagina).count()).toBe(0);
}

// Payment in cash of exactly what is shown (cash totals here are already multiples of 10).
async function cobrarEnEfectivo(pagina: Page, folio: string): Promise<number> {
  await pagina.keyboard.press('F12');
  await expect.poll(() => enfocado(pagina)).toBe('Paga con');
  const total = await totalAPagar(pagina);
  await pagina.keyboard.type(total.replace(/\D/g, ''));
  await expect.poll(() => pagina.locator('.caja__vuelto').innerText()).toBe('Vuelto $0');
  await pagina.keyboard.press('Enter');
  await expect.poll(() => textoAviso(pagina)).toMatch(new RegExp(`^Venta ${folio} registrada`));
  await expect.poll(() => lineas(pagina)).toEqual([]);
  return Number(total.replace(/\D/g, ''));
}

describe('screens that meet at the till, against the real core', () => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let abierta: PaginaAbierta;
  let pagina: Page;

  beforeAll(async () => {
    await nucleo.iniciar();
    await crearUsuarios(nucleo);
    await crearProductos(nucleo, [leche, yogur, jugo, galleta]);
    navegador = await lanzarNavegador();
    abierta = await abrirPagina(navegador, { conPuente: true });
    pagina = abierta.pagina;
    pagina.setDefaultTimeout(8000);
    await pagina.goto(nucleo.direccion);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  it('a code nobody has becomes a product with F7 (a supervisor allows the cashier), is sold, and F8 changes a price', async () => {
    await entrarALaCaja(pagina, usuariosCaja.cajera.nombre, usuariosCaja.cajera.pin);
    await escanear(pagina, '7801234567894');
    await expect.poll(() => textoAviso(pagina)).toBe('No existe un producto con el código 7801234567894. Presiona F7 para crearlo');

    await pagina.keyboard.press('F7');
    await autorizarConSupervisor(pagina);
    const nuevo = pagina.getByRole('dialog', { name: 'Nuevo producto' });
    await nuevo.waitFor();
    expect(await nuevo.getByLabel('Código de barras').inputValue()).toBe('7801234567894');
    await expect.poll(() => nuevo.getByLabel('Código interno (SKU)').inputValue()).not.toBe('');
    const sku = await nuevo.getByLabel('Código interno (SKU)').inputValue();
    await expect.poll(() => pagina.evaluate(() => document.activeElement?.closest('label')?.innerText)).toBe('Descripción');
    await pagina.keyboard.type('Té verde 20 bolsitas');
    await nuevo.getByLabel('Precio de venta').focus();
    await pagina.keyboard.type('1290');
    await sinFallasGraves(pagina, 'diálogo de producto sobre la caja');
    await capturar(pagina, 'caja-dialogo-producto');
    await pagina.keyboard.press('Enter');

    await expect.poll(() => nuevo.count()).toBe(0);
    await expect.poll(() => textoAviso(pagina)).toBe('Té verde 20 bolsitas creado: presiona Enter para agregarlo');
    expect(await pagina.locator('.caja__elegido').innerText()).toMatch(/Té verde 20 bolsitas\s+SKU \S+\s+Barras 7801234567894\s+Precio \$1\.290/);
    expect(await enfocado(pagina)).toBe('Cantidad');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => lineas(pagina)).toEqual([[sku, 'Té verde 20 bolsitas', '1', '$1.290', '$1.290']]);
    await venderCodigo(pagina, '7801');
    expect(await cobrarEnEfectivo(pagina, 'CAJA01-000001')).toBe(2380);
    // The code not found was forgotten: F7 now opens an empty form, and Esc closes it.
    await pagina.keyboard.press('F7');
    await autorizarConSupervisor(pagina);
    await nuevo.waitFor();
    expect(await nuevo.getByLabel('Código de barras').inputValue()).toBe('');
    await pagina.keyboard.press('Escape');
    await expect.poll(() => nuevo.count()).toBe(0);
    await expect.poll(() => enfocado(pagina)).toBe('Código (SKU), descripción o lector');

    const [creado] = nucleo.consultar("SELECT id, codigo, nombre, precio_unitario, activo FROM productos WHERE codigo_barras = '7801234567894'");
    expect(creado).toMatchObject({ codigo: sku, nombre: 'Té verde 20 bolsitas', precio_unitario: 1290, activo: 1 });
    expect(nucleo.consultar('SELECT l.producto_id, l.codigo, l.cantidad, l.precio_unitario, l.subtotal, v.total FROM venta_lineas l JOIN ventas v ON v.id = l.venta_id ORDER BY l.rowid')).toEqual([
      { producto_id: creado.id, codigo: sku, cantidad: 1, precio_unitario: 1290, subtotal: 1290, total: 2380 },
      { producto_id: leche.id, codigo: '7801', cantidad: 1, precio_unitario: 1090, subtotal: 1090, total: 2380 },
    ]);
    expect(eventosEnviados(abierta, 'productos.')).toEqual([['productos.creado', { origen: 'caja' }]]);

    // F8 with nothing chosen only says how; with the milk chosen it opens the milk.
    await pagina.keyboard.press('F8');
    await expect.poll(() => textoAviso(pagina)).toBe('Busca el producto (código o descripción) y presiona F8 para modificarlo');
    await escanear(pagina, '7801');
    await expect.poll(() => enfocado(pagina)).toBe('Cantidad');
    await pagina.keyboard.press('F8');
    await autorizarConSupervisor(pagina);
    const cambio = pagina.getByRole('dialog', { name: 'Modificar producto' });
    await cambio.waitFor();
    expect(await cambio.getByRole('heading', { level: 2 }).innerText()).toBe('Modificar Leche entera 1 L');
    await cambio.getByLabel('Precio de venta').focus();
    await pagina.keyboard.press('Control+A');
    await pagina.keyboard.type('1190');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => cambio.count()).toBe(0);
    await expect.poll(() => textoAviso(pagina)).toBe('Leche entera 1 L guardado');
    expect(await pagina.locator('.caja__elegido').innerText()).toMatch(/Precio \$1\.190/);
    await expect.poll(() => enfocado(pagina)).toBe('Cantidad');
    await pagina.keyboard.type('2');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => lineas(pagina)).toEqual([['7801', 'Leche entera 1 L', '2', '$1.190', '$2.380']]);
    expect(await cobrarEnEfectivo(pagina, 'CAJA01-000002')).toBe(2380);
    expect(nucleo.consultar(`SELECT precio_unitario FROM productos WHERE id = '${leche.id}'`)).toEqual([{ precio_unitario: 1190 }]);
    expect(
      nucleo.consultar("SELECT l.precio_unitario, l.cantidad, l.subtotal FROM venta_lineas l JOIN ventas v ON v.id = l.venta_id WHERE v.numero = 2"),
    ).toEqual([{ precio_unitario: 1190, cantidad: 2, subtotal: 2380 }]);
    expect(eventosEnviados(abierta, 'productos.')).toEqual([
      ['productos.creado', { origen: 'caja' }],
      ['productos.modificado', { origen: 'caja' }],
    ]);
    expect(abierta.errores).toEqual([]);
  });

  it('a product switched off on the products screen is found no more at the till, by code or by name', async () => {
    await ingresar(abierta, nucleo, true, { existente: true });
    // Found before: by its code, its barcode and its name.
    await pagina.keyboard.press('1');
    await campoCodigo(pagina).waitFor();
    await escanear(pagina, yogur.codigoBarras);
    await expect.poll(() => pagina.locator('.caja__elegido').innerText()).toMatch(/Yogur natural 125 g/);
    await pagina.keyboard.press('Escape');
    await pagina.keyboard.press('Alt+I');
    await esperarTitulo(pagina, /, Ana$/);

    await abrirDesdeInicio(pagina, '6', 'PRODUCTOS');
    await pagina.getByLabel('Buscar por descripción o código').fill('yogur');
    const fila = pagina.locator('.catalogo__lista tbody tr').filter({ hasText: yogur.nombre });
    await expect.poll(() => fila.count()).toBe(1);
    await fila.click();
    const ficha = pagina.getByRole('form', { name: 'Modificar producto' });
    await ficha.getByLabel('Se vende (si lo desactivas deja de aparecer en la caja)').uncheck();
    await ficha.getByRole('button', { name: 'Guardar cambios' }).click();
    await expect.poll(() => textoExito(pagina)).toBe(`${yogur.nombre} guardado.`);
    expect(nucleo.consultar(`SELECT activo FROM productos WHERE id = '${yogur.id}'`)).toEqual([{ activo: 0 }]);
    await pagina.keyboard.press('Escape');
    await esperarTitulo(pagina, /, Ana$/);

    await pagina.keyboard.press('1');
    await campoCodigo(pagina).waitFor();
    await expect.poll(() => enfocado(pagina)).toBe('Código (SKU), descripción o lector');
    for (const codigo of [yogur.codigo, yogur.codigoBarras]) {
      await escanear(pagina, codigo);
      await expect.poll(() => textoAviso(pagina)).toBe(`No existe un producto con el código ${codigo}. Presiona F7 para crearlo`);
    }
    const busquedas = pedidosDe(abierta, 'buscar_productos').length;
    await pagina.keyboard.type('yogur');
    await expect.poll(() => pedidosDe(abierta, 'buscar_productos').slice(busquedas).some((p) => p.respuesta !== undefined)).toBe(true);
    expect(await pagina.getByRole('option').count()).toBe(0);
    await pagina.keyboard.press('Enter');
    await expect.poll(() => textoAviso(pagina)).toBe('No se encontraron productos para «yogur»');
    expect(await pagina.locator('.caja__elegido').count()).toBe(0);
    expect(await lineas(pagina)).toEqual([]);
    await campoCodigo(pagina).fill('');
    await pagina.keyboard.press('Alt+I');
    await esperarTitulo(pagina, /, Ana$/);
  });

  it('a promotion made in its editor is applied by the sale screen, and the stored total is the one shown', async () => {
    await abrirDesdeInicio(pagina, 'p', 'PROMOCIONES');
    await pagina.getByRole('button', { name: 'Nueva promoción' }).click();
    const editor = pagina.getByRole('form', { name: 'Promoción' });
    await editor.waitFor();
    await editor.getByLabel('Nombre', { exact: true }).fill('Jugo + galleta');
    await editor.getByLabel('Precio de la promoción').pressSequentially('1000');
    const agregar = async (n: number, nombreGrupo: string, buscar: string, nombre: string) => {
      const grupo = editor.getByRole('group', { name: `Grupo ${n}` });
      await grupo.getByLabel(`Nombre del grupo ${n}`).fill(nombreGrupo);
      await grupo.getByLabel(`Agregar producto al grupo ${n}`).fill(buscar);
      await grupo.getByRole('list', { name: `Resultados del grupo ${n}` }).getByRole('button', { name: new RegExp(`^${nombre}`) }).click();
      await expect.poll(() => grupo.getByLabel(`Agregar producto al grupo ${n}`).inputValue()).toBe('');
    };
    await agregar(1, 'Jugo', 'naranja', jugo.nombre);
    await editor.getByRole('button', { name: 'Agregar otro grupo' }).click();
    await agregar(2, 'Galleta', 'avena', galleta.nombre);
    await editor.getByLabel('Nombre', { exact: true }).press('Enter');
    await expect.poll(() => textoExito(pagina)).toBe('Jugo + galleta guardada.');
    await pagina.keyboard.press('Escape');
    await esperarTitulo(pagina, /, Ana$/);

    await pagina.keyboard.press('1');
    await campoCodigo(pagina).waitFor();
    await venderCodigo(pagina, jugo.codigo, '2');
    await venderCodigo(pagina, galleta.codigo);
    await venderCodigo(pagina, leche.codigo);
    // 2 × 700 + 650 + 1.190, with one juice and the biscuit for 1.000: 350 less.
    await expect.poll(() => pagina.locator('.caja__promociones').innerText()).toBe('Jugo + galleta (ahorro $350)');
    const mostrado = await totalAPagar(pagina);
    expect(mostrado).toBe('$2.890');
    expect(await cobrarEnEfectivo(pagina, 'CAJA01-000003')).toBe(2890);
    const [venta] = nucleo.consultar('SELECT id, total FROM ventas WHERE numero = 3');
    expect(venta.total).toBe(2890);
    expect(nucleo.consultar(`SELECT total_cobrado FROM venta_pagos WHERE venta_id = '${venta.id}'`)).toEqual([{ total_cobrado: 2890 }]);
    const subtotales = nucleo.consultar(`SELECT subtotal FROM venta_lineas WHERE venta_id = '${venta.id}'`);
    expect(subtotales.reduce((s, l) => s + (l.subtotal as number), 0)).toBe(2890);
    expect(abierta.errores).toEqual([]);
  });
});

describe('the badge of the sale screen, against the core and a fake cloud', () => {
  const nube = new NubeFalsa();
  const nucleo = new Nucleo();
  let navegador: Browser;
  let abierta: PaginaAbierta;
  let pagina: Page;

  const insignia = () => pagina.locator('.caja__insignia [role="status"]');
  const pendientes = () => nucleo.consultar("SELECT COUNT(*) AS n FROM outbox WHERE estado = 'pendiente'")[0].n as number;

  beforeAll(async () => {
    await nube.iniciar();
    nube.modo = 'retener'; // nothing is taken until the test lets it
    await nucleo.iniciar({ entorno: { MERCAVANTI_API_URL: nube.url, MERCAVANTI_CREDENCIAL: 'cred-de-prueba-entre-pantallas' } });
    await crearUsuarios(nucleo);
    await crearProductos(nucleo, [leche]);
    navegador = await lanzarNavegador();
    abierta = await abrirPagina(navegador, { conPuente: true });
    pagina = abierta.pagina;
    pagina.setDefaultTimeout(8000);
    await pagina.goto(nucleo.direccion);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
    await nube.detener();
  });

  it('shows what is pending after a sale, and "Sincronizado" once the cloud took it', async () => {
    await entrarALaCaja(pagina, usuariosCaja.cajera.nombre, usuariosCaja.cajera.pin);
    await venderCodigo(pagina, leche.codigo, '3');
    const antes = pendientes();
    await cobrarEnEfectivo(pagina, 'CAJA01-000001');
    const [venta] = nucleo.consultar('SELECT id FROM ventas');
    expect(pendientes()).toBeGreaterThan(antes);
    const n = pendientes();
    await expect.poll(() => insignia().innerText(), { timeout: 3000 }).toMatch(new RegExp(`^● (Enviando|Sin conexión) · ${n} por enviar$`));
    expect(await insignia().getAttribute('class')).toContain('insignia--aviso');
    await sinFallasGraves(pagina, 'caja con insignia');
    await capturar(pagina, 'caja-insignia-pendiente');

    nube.modo = 'aceptar';
    nube.soltar(200);
    await expect.poll(() => insignia().innerText(), { timeout: 40000, interval: 250 }).toBe('● Sincronizado');
    expect(await insignia().getAttribute('class')).toContain('insignia--ok');
    expect(pendientes()).toBe(0);
    expect(nube.subidas().flat().some((e) => JSON.stringify(e.cuerpo).includes(venta.id as string))).toBe(true);
    await capturar(pagina, 'caja-insignia-sincronizado');
    expect(abierta.errores).toEqual([]);
  }, 90000);
});

describe('a sale on the demonstration storage, then the stock screens and the profit report', () => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let abierta: PaginaAbierta;
  let pagina: Page;
  // The demonstration's own: water with 3 in stock, oil with 12.
  const agua = { codigo: '1009', nombre: 'Agua mineral 1,6 L', precio: 990 };
  const aceite = { codigo: '1004', nombre: 'Aceite vegetal 1 L', precio: 2990 };

  beforeAll(async () => {
    await nucleo.iniciar();
    navegador = await lanzarNavegador();
    abierta = await abrirPagina(navegador, { conPuente: false });
    pagina = abierta.pagina;
    pagina.setDefaultTimeout(8000);
    await pagina.goto(nucleo.direccion);
    await entrarComoAdministrador(pagina);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  it('sells at the till, and the critical products, the suggested orders and the profit show that sale', async () => {
    await pagina.keyboard.press('1');
    await campoCodigo(pagina).waitFor();
    await venderCodigo(pagina, agua.codigo, '3');
    await venderCodigo(pagina, aceite.codigo, '2');
    expect(await totalAPagar(pagina)).toBe(dinero(3 * 990 + 2 * 2990));
    expect(await cobrarEnEfectivo(pagina, 'CAJA01-000001')).toBe(8950);
    await pagina.keyboard.press('Alt+I');
    await esperarTitulo(pagina, /, Ana$/);

    // 5.980 + 2.970 of 8.950: both among the best sellers.
    await abrirDesdeInicio(pagina, 'i', 'INVENTARIO');
    const criticos = pagina.getByRole('list', { name: 'Críticos' }).locator('li');
    await expect.poll(() => criticos.allInnerTexts()).toEqual([
      `${aceite.nombre}\nDe los que más vendes (80/20)`,
      `${agua.nombre}\nDe los que más vendes (80/20)`,
    ]);
    await capturar(pagina, 'demo-inventario-tras-venta');
    await pagina.keyboard.press('Escape');
    await esperarTitulo(pagina, /, Ana$/);

    await abrirDesdeInicio(pagina, 's', 'PEDIDOS SUGERIDOS');
    const grupo = pagina.getByRole('region', { name: 'Pedido para Sin proveedor conocido' });
    await grupo.waitFor();
    const filas = await grupo
      .locator('tbody tr')
      .evaluateAll((trs) =>
        trs.map((tr) =>
          [...tr.querySelectorAll('td')].map((td) => `${td.querySelector('input')?.value ?? ''}${(td as HTMLElement).innerText}`.replace(/\s+/g, ' ').trim()),
        ),
      );
    // The water: 3 sold and none left. The oil's 10 left cover it.
    expect(filas).toEqual([
      [`${agua.nombre} Vendes 0,1 al día. Con 2 días de entrega y 7 de cobertura necesitas 1 más 1 de seguridad; tienes 0: pide 2.`, '0', '2'],
    ]);
    await capturar(pagina, 'demo-sugeridos-tras-venta');
    await pagina.keyboard.press('Escape');
    await esperarTitulo(pagina, /, Ana$/);

    await abrirDesdeInicio(pagina, '8', 'GANANCIAS');
    const tarjeta = (nombre: string) =>
      pagina.locator('.resumen__tarjeta', { has: pagina.locator('.resumen__titulo', { hasText: new RegExp(`^${nombre}$`) }) });
    const textos = async (nombre: string) => (await tarjeta(nombre).locator('p').allInnerTexts()).map((t) => t.trim());
    await expect.poll(() => textos('Vendido \\(con IVA\\)')).toEqual(['Vendido (con IVA)', dinero(8950), 'sin datos de ayer']);
    // No purchase costs on the demonstration: the sale counts, its profit stays out.
    expect(await textos('Ventas')).toEqual(['Ventas', '1', `costo de lo vendido ${dinero(0)}`]);
    expect(await pagina.locator('.aviso--info').innerText()).toMatch(new RegExp(`^${dinero(7521).replace('$', '\\$')} en ventas netas no entran`));
    expect(await pagina.getByRole('alert').count()).toBe(0);
    await capturar(pagina, 'demo-ganancias-tras-venta');
    expect(abierta.errores).toEqual([]);
  });
});
