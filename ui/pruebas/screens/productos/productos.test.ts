// The products screen in Chromium: products created by the unit and by the kilo, changed,
// switched off; categories and departments; special prices; a pack; the kardex. Against
// the real core, each flow ending with the rows of pos.db as the screen showed them, and
// the same flows on the demonstration storage of a page without the bridge.

import type { Browser, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import type { Producto } from '../../../src/registros';
import { armarVenta } from '../../../src/reglas/calculo';
import { reglasRegionales } from '../../../src/reglas/regionales';
import { abrirPagina, capturar, lanzarNavegador, Nucleo, sinFallasGraves, type PaginaAbierta } from '../../apoyo/navegador';
import {
  abrirDesdeInicio,
  esperarTitulo,
  eventosEnviados,
  ingresar,
  pedidosDe,
  textoAlerta,
  textoExito,
  titulo,
} from '../../apoyo/productos';

const kCodigoInterno = 'El código interno lleva hasta 20 letras o números, sin espacios.';
const kDigito = 'El código de barras no es válido (el último dígito no corresponde). Revisa que esté bien escrito.';
const kMaestro =
  'También se propondrá al catálogo maestro de Mercavanti, para revisión, para que otros almacenes lo encuentren listo.';

const filas = (pagina: Page) => pagina.locator('.catalogo__lista tbody tr');
const celdas = async (fila: Locator) => (await fila.locator('td').allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());
const todasLasFilas = async (pagina: Page) => Promise.all((await filas(pagina).all()).map(celdas));

for (const modo of ['nucleo', 'demo'] as const) {
  const conNucleo = modo === 'nucleo';
  const prefijo = conNucleo ? '' : 'demo-';

  describe(conNucleo ? 'products screen against the real core' : 'products screen on the demonstration storage', () => {
    const nucleo = new Nucleo();
    let navegador: Browser;
    let abierta: PaginaAbierta;
    let pagina: Page;
    // Filled as the flows create them.
    const ids: Record<string, string> = {};
    const codigos: Record<string, string> = {};

    const buscar = (texto: string) => pagina.getByLabel('Buscar por descripción o código').fill(texto);
    const formulario = (nombre: 'Nuevo producto' | 'Modificar producto') => pagina.getByRole('form', { name: nombre });
    const campo = (f: Locator, etiqueta: string) => f.getByLabel(etiqueta, { exact: true });
    const fila = (sql: string) => nucleo.consultar(sql);

    async function elegirFila(texto: string, nombre: string) {
      await buscar(texto);
      const f = filas(pagina).filter({ hasText: nombre });
      await expect.poll(() => f.count()).toBe(1);
      await f.click();
      await expect.poll(() => pagina.locator('.catalogo__panel h2').first().innerText()).toBe(`Modificar ${nombre}`);
    }

    // A new product through F7: the fields, then "Crear producto", then its success line.
    async function crear(datos: { nombre: string; precio: string; barras?: string; stock?: string; kilo?: boolean }) {
      await pagina.keyboard.press('F7');
      const f = formulario('Nuevo producto');
      await f.waitFor();
      await expect.poll(() => campo(f, 'Código interno (SKU)').inputValue()).not.toBe('');
      if (datos.kilo) await f.getByRole('radio', { name: 'Por kilo (granel)' }).check();
      await campo(f, 'Descripción').fill(datos.nombre);
      if (datos.barras) await campo(f, 'Código de barras').fill(datos.barras);
      await campo(f, datos.kilo ? 'Precio por kilo' : 'Precio de venta').fill(datos.precio);
      if (datos.stock) await campo(f, datos.kilo ? 'Stock inicial en kilos (opcional)' : 'Stock inicial (opcional)').fill(datos.stock);
      const codigo = await campo(f, 'Código interno (SKU)').inputValue();
      await f.getByRole('button', { name: 'Crear producto' }).click();
      await expect.poll(() => textoExito(pagina)).toBe(`${datos.nombre} creado.`);
      codigos[datos.nombre] = codigo;
      if (conNucleo) ids[datos.nombre] = (pedidosDe(abierta, 'crear_producto').at(-1)!.args.producto as { id: string }).id;
      return codigo;
    }

    beforeAll(async () => {
      await nucleo.iniciar();
      navegador = await lanzarNavegador();
      abierta = await abrirPagina(navegador, { conPuente: conNucleo });
      pagina = abierta.pagina;
      pagina.setDefaultTimeout(8000);
    });

    afterAll(async () => {
      await navegador?.close();
      nucleo.detener();
    });

    it('creates a product by the unit and one by the kilo, with the suggested code and the page’s checks', async () => {
      await ingresar(abierta, nucleo, conNucleo);
      await abrirDesdeInicio(pagina, '6', 'PRODUCTOS');
      await expect.poll(() => pagina.evaluate(() => document.activeElement?.getAttribute('placeholder'))).toBe('Por ejemplo: arroz');
      expect(await pagina.getByText('Escribe al menos 2 letras para buscar.').count()).toBe(1);
      expect(await pagina.getByText('Elige un producto de la lista para modificarlo, o crea uno nuevo.').count()).toBe(1);
      await sinFallasGraves(pagina, 'productos');
      await capturar(pagina, `${prefijo}productos`);

      await pagina.keyboard.press('F7');
      const f = formulario('Nuevo producto');
      await f.waitFor();
      await expect.poll(() => pagina.evaluate(() => document.activeElement?.closest('label')?.innerText)).toBe('Descripción');
      // The next free numeric code: the core's on an empty catalogue, the demonstration's after its ten.
      await expect.poll(() => campo(f, 'Código interno (SKU)').inputValue()).toBe(conNucleo ? '1' : '1011');
      if (conNucleo) await expect.poll(() => pedidosDe(abierta, 'sugerir_codigo').at(-1)?.respuesta?.ok).toBe('1');
      // No category yet: no select.
      expect(await campo(f, 'Categoría').count()).toBe(0);

      const enviados = () => pedidosDe(abierta, 'crear_producto').length;
      for (const [cambios, texto] of [
        [{ Descripción: 'A', 'Precio de venta': '390' }, 'Escribe la descripción del producto.'],
        [{ Descripción: 'Yogur frutilla 125 g', 'Código interno (SKU)': 'A 1' }, kCodigoInterno],
        [{ 'Código interno (SKU)': 'CAFÉ' }, kCodigoInterno],
        [{ 'Código interno (SKU)': conNucleo ? '1' : '1011', 'Precio de venta': '' }, 'El precio debe ser un número entero de pesos.'],
        [{ 'Precio de venta': '390', 'Código de barras': '7802800000000' }, kDigito],
        [{ 'Código de barras': '780 280' }, 'El código de barras no es válido.'],
        [{ 'Código de barras': '7802800000005', 'Stock inicial (opcional)': '0' }, 'El stock inicial debe ser un número entero'],
      ] as [Record<string, string>, string][]) {
        for (const [etiqueta, valor] of Object.entries(cambios)) await campo(f, etiqueta).fill(valor);
        await f.getByRole('button', { name: 'Crear producto' }).click();
        await expect.poll(() => textoAlerta(pagina)).toBe(texto);
      }
      expect(enviados()).toBe(0);
      // Any change of a field clears the error.
      await campo(f, 'Stock inicial (opcional)').fill('');
      expect(await pagina.getByRole('alert').count()).toBe(0);

      // Letters never reach the price; the shared-catalogue note for a real GS1 code only.
      await campo(f, 'Precio de venta').fill('');
      await campo(f, 'Precio de venta').pressSequentially('3a9$0');
      expect(await campo(f, 'Precio de venta').inputValue()).toBe('390');
      expect(await f.getByText(kMaestro).count()).toBe(1);
      await campo(f, 'Código de barras').fill('2000000001234');
      expect(await f.getByText(kMaestro).count()).toBe(0);
      await campo(f, 'Código de barras').fill('7802800000005');
      await campo(f, 'Stock inicial (opcional)').pressSequentially('2,4');
      expect(await campo(f, 'Stock inicial (opcional)').inputValue()).toBe('24');
      await sinFallasGraves(pagina, 'producto nuevo');
      await capturar(pagina, `${prefijo}producto-nuevo`);

      await campo(f, 'Stock inicial (opcional)').press('Enter');
      await expect.poll(() => textoExito(pagina)).toBe('Yogur frutilla 125 g creado.');
      codigos['Yogur frutilla 125 g'] = conNucleo ? '1' : '1011';
      expect(await formulario('Nuevo producto').count()).toBe(0);
      expect(await pagina.getByLabel('Buscar por descripción o código').inputValue()).toBe('Yogur frutilla 125 g');
      await expect.poll(() => todasLasFilas(pagina)).toEqual([[codigos['Yogur frutilla 125 g'], 'Yogur frutilla 125 g', '$390', '24']]);

      // By the kilo: the labels change, the stock takes a decimal comma, grams are sent.
      await pagina.keyboard.press('F7');
      await formulario('Nuevo producto').getByRole('radio', { name: 'Por kilo (granel)' }).check();
      const kilo = formulario('Nuevo producto');
      expect(await campo(kilo, 'Precio por kilo').count()).toBe(1);
      await campo(kilo, 'Stock inicial en kilos (opcional)').pressSequentially('2,5x');
      expect(await campo(kilo, 'Stock inicial en kilos (opcional)').inputValue()).toBe('2,5');
      await campo(kilo, 'Stock inicial en kilos (opcional)').fill('');
      await crear({ nombre: 'Queso mantecoso granel', precio: '8990', stock: '2,5', kilo: true });
      expect(codigos['Queso mantecoso granel']).toBe(conNucleo ? '2' : '1012');
      await expect
        .poll(() => todasLasFilas(pagina))
        .toEqual([[codigos['Queso mantecoso granel'], 'Queso mantecoso granel', '$8.990/kg', '2,5 kg']]);

      // A code already used: the core's text, the fields as typed.
      await pagina.keyboard.press('F7');
      const otro = formulario('Nuevo producto');
      await expect.poll(() => campo(otro, 'Código interno (SKU)').inputValue()).not.toBe('');
      await campo(otro, 'Descripción').fill('Otro producto');
      await campo(otro, 'Código interno (SKU)').fill(codigos['Yogur frutilla 125 g']);
      await campo(otro, 'Precio de venta').fill('100');
      await otro.getByRole('button', { name: 'Crear producto' }).click();
      await expect.poll(() => textoAlerta(pagina)).toBe(`Ya existe un producto con el código ${codigos['Yogur frutilla 125 g']}`);
      expect(await campo(otro, 'Descripción').inputValue()).toBe('Otro producto');
      // Esc closes the form and stays on the screen.
      await pagina.keyboard.press('Escape');
      await expect.poll(() => formulario('Nuevo producto').count()).toBe(0);
      expect(await titulo(pagina)).toBe('PRODUCTOS');

      if (!conNucleo) return;
      await expect.poll(() => pedidosDe(abierta, 'crear_producto').filter((p) => p.respuesta?.ok).length).toBe(2);
      const creados = pedidosDe(abierta, 'crear_producto').filter((p) => p.respuesta?.ok);
      expect(creados.map((p) => p.args.producto)).toMatchObject([
        { codigo: '1', codigoBarras: '7802800000005', nombre: 'Yogur frutilla 125 g', precioUnitario: 390, stockInicial: 24, categoriaId: null, unidad: 'u' },
        { codigo: '2', codigoBarras: null, nombre: 'Queso mantecoso granel', precioUnitario: 8990, stockInicial: 2500, unidad: 'kg' },
      ]);
      expect(creados.map((p) => p.args.terminal)).toEqual(['CAJA01', 'CAJA01']);
      ids['Yogur frutilla 125 g'] = (creados[0].args.producto as { id: string }).id;
      ids['Queso mantecoso granel'] = (creados[1].args.producto as { id: string }).id;
      expect(
        fila(
          'SELECT p.codigo, p.codigo_barras, p.nombre, p.precio_unitario, p.unidad, p.activo,' +
            ' (SELECT SUM(cantidad) FROM movimientos_stock m WHERE m.producto_id = p.id AND m.tipo = \'ajuste_inicial\') AS inicial' +
            ' FROM productos p ORDER BY p.codigo',
        ),
      ).toEqual([
        { codigo: '1', codigo_barras: '7802800000005', nombre: 'Yogur frutilla 125 g', precio_unitario: 390, unidad: 'u', activo: 1, inicial: 24 },
        { codigo: '2', codigo_barras: null, nombre: 'Queso mantecoso granel', precio_unitario: 8990, unidad: 'kg', activo: 1, inicial: 2500 },
      ]);
      expect(eventosEnviados(abierta, 'productos.')).toEqual([
        ['productos.abierto', {}],
        ['productos.creado', { origen: 'productos' }],
        ['productos.creado', { origen: 'productos' }],
      ]);
    });

    it('changes a product, refuses a new unit for one with stock, and switches one off so it is found no more', async () => {
      await elegirFila('yogur', 'Yogur frutilla 125 g');
      const f = formulario('Modificar producto');
      expect(await campo(f, 'Descripción').inputValue()).toBe('Yogur frutilla 125 g');
      expect(await campo(f, 'Código de barras').inputValue()).toBe('7802800000005');
      expect(await campo(f, 'Precio de venta').inputValue()).toBe('390');
      expect(await campo(f, 'Stock inicial (opcional)').count()).toBe(0);
      expect(await f.getByLabel('Se vende (si lo desactivas deja de aparecer en la caja)').isChecked()).toBe(true);
      await sinFallasGraves(pagina, 'ficha de producto');
      await capturar(pagina, `${prefijo}producto-ficha`);

      await f.getByRole('radio', { name: 'Por kilo (granel)' }).check();
      await f.getByRole('button', { name: 'Guardar cambios' }).click();
      await expect.poll(() => textoAlerta(pagina)).toBe('No se puede cambiar la unidad de un producto con stock o ventas: crea uno nuevo');
      expect(await f.getByRole('radio', { name: 'Por kilo (granel)' }).isChecked()).toBe(true);
      await f.getByRole('radio', { name: 'Por unidad' }).check();
      await campo(f, 'Precio de venta').fill('420');
      await campo(f, 'Precio de venta').press('Enter');
      await expect.poll(() => textoExito(pagina)).toBe('Yogur frutilla 125 g guardado.');
      await expect.poll(() => todasLasFilas(pagina)).toEqual([[codigos['Yogur frutilla 125 g'], 'Yogur frutilla 125 g', '$420', '24']]);

      // Switched off: gone from the searches (the till's among them).
      const codigo = await crear({ nombre: 'Bebida descontinuada', precio: '990', barras: '7801234567894' });
      await elegirFila('descontinuada', 'Bebida descontinuada');
      await formulario('Modificar producto').getByLabel('Se vende (si lo desactivas deja de aparecer en la caja)').uncheck();
      await formulario('Modificar producto').getByRole('button', { name: 'Guardar cambios' }).click();
      await expect.poll(() => textoExito(pagina)).toBe('Bebida descontinuada guardado.');
      await expect.poll(() => pagina.getByText('No hay productos que coincidan.').count()).toBe(1);
      await buscar('7801234567894');
      await expect.poll(() => pagina.getByText('No hay productos que coincidan.').count()).toBe(1);

      if (!conNucleo) return;
      await expect.poll(() => pedidosDe(abierta, 'modificar_producto').some((p) => p.respuesta?.ok)).toBe(true);
      const cambio = pedidosDe(abierta, 'modificar_producto').filter((p) => p.respuesta?.ok)[0];
      expect(cambio.args).toEqual({
        terminal: 'CAJA01',
        id: ids['Yogur frutilla 125 g'],
        cambios: {
          codigo: '1',
          codigoBarras: '7802800000005',
          nombre: 'Yogur frutilla 125 g',
          precioUnitario: 420,
          categoriaId: null,
          unidad: 'u',
          activo: true,
        },
      });
      expect((await nucleo.pedir('buscar_productos', { texto: 'descontinuada', limite: 50 })).ok).toEqual([]);
      expect((await nucleo.pedir('buscar_por_codigo', { codigo })).ok).toEqual([]);
      expect((await nucleo.pedir('buscar_por_codigo', { codigo: '7801234567894' })).ok).toEqual([]);
      expect(fila("SELECT nombre, precio_unitario, unidad, activo FROM productos WHERE codigo IN ('1', '3') ORDER BY codigo")).toEqual([
        { nombre: 'Yogur frutilla 125 g', precio_unitario: 420, unidad: 'u', activo: 1 },
        { nombre: 'Bebida descontinuada', precio_unitario: 990, unidad: 'u', activo: 0 },
      ]);
    });

    it('creates a department and a category, moves the category, and puts a product in it', async () => {
      await pagina.getByRole('button', { name: 'Categorías' }).click();
      const panel = pagina.getByRole('region', { name: 'Categorías y departamentos' });
      await panel.waitFor();
      expect(await pagina.locator('.aviso--exito').count()).toBe(0); // opening cleared the success line

      const nuevaCategoria = panel.getByRole('textbox', { name: 'Nueva categoría' });
      const nuevoDepartamento = panel.getByRole('textbox', { name: 'Nuevo departamento' });
      await nuevaCategoria.fill(' L ');
      await panel.getByRole('button', { name: 'Agregar categoría' }).click();
      await expect.poll(() => textoAlerta(pagina)).toBe('El nombre debe tener entre 2 y 40 letras');
      await nuevoDepartamento.fill('  Almacén ');
      await nuevoDepartamento.press('Enter');
      await expect.poll(() => textoExito(pagina)).toBe('Departamento Almacén creado.');
      expect(await nuevoDepartamento.inputValue()).toBe('');
      await nuevaCategoria.fill('  Lácteos  ');
      await panel.getByLabel('Departamento', { exact: true }).selectOption({ label: 'Almacén' });
      await panel.getByRole('button', { name: 'Agregar categoría' }).click();
      await expect.poll(() => textoExito(pagina)).toBe('Categoría Lácteos creada. Asígnala en la ficha de cada producto.');
      expect(await nuevaCategoria.inputValue()).toBe('');
      const departamentoDe = panel.getByLabel('Departamento de Lácteos');
      await expect.poll(() => departamentoDe.locator('option:checked').innerText()).toBe('Almacén');

      await departamentoDe.selectOption({ label: 'Sin departamento' });
      await expect.poll(() => textoExito(pagina)).toBe('Lácteos quedó en ningún departamento.');
      await departamentoDe.selectOption({ label: 'Almacén' });
      await expect.poll(() => textoExito(pagina)).toBe('Lácteos quedó en Almacén.');
      await nuevaCategoria.fill('lácteos');
      await nuevaCategoria.press('Enter');
      await expect.poll(() => textoAlerta(pagina)).toBe('Ya existe una categoría con ese nombre');
      await sinFallasGraves(pagina, 'categorías');
      await capturar(pagina, `${prefijo}categorias`);
      await panel.getByRole('button', { name: 'Listo' }).click();
      await expect.poll(() => panel.count()).toBe(0);

      // The category in a product's form, "name (department)".
      await elegirFila('yogur', 'Yogur frutilla 125 g');
      const f = formulario('Modificar producto');
      await campo(f, 'Categoría').selectOption({ label: 'Lácteos (Almacén)' });
      await f.getByRole('button', { name: 'Guardar cambios' }).click();
      await expect.poll(() => textoExito(pagina)).toBe('Yogur frutilla 125 g guardado.');
      await pagina.getByRole('button', { name: 'Categorías' }).click();
      const categoria = pagina.getByRole('region', { name: 'Categorías y departamentos' }).locator('tbody tr').first();
      await expect.poll(async () => [(await celdas(categoria))[0], (await celdas(categoria))[2]]).toEqual(['Lácteos', '1']);
      await pagina.keyboard.press('Escape');

      if (!conNucleo) return;
      expect(eventosEnviados(abierta, 'productos.categorias')).toHaveLength(4);
      expect(pedidosDe(abierta, 'guardar_categoria')[0].args.categoria).toMatchObject({ nombre: '  Lácteos  ' });
      expect(
        fila(
          'SELECT c.nombre AS categoria, d.nombre AS departamento, p.nombre AS producto FROM categorias c' +
            ' JOIN departamentos d ON d.id = c.departamento_id LEFT JOIN productos p ON p.categoria_id = c.id',
        ),
      ).toEqual([{ categoria: 'Lácteos', departamento: 'Almacén', producto: 'Yogur frutilla 125 g' }]);
    });

    it('edits the special prices by quantity and by time, and saves the list shown', async () => {
      await elegirFila('yogur', 'Yogur frutilla 125 g');
      const editor = pagina.getByRole('region', { name: 'Precios especiales' });
      expect(await editor.getByText('Precio normal $420. Si aplican varios, la caja cobra el más bajo.').count()).toBe(1);
      const desde = editor.getByLabel('Desde cuántas unidades');
      const precio = editor.getByLabel('Precio especial c/u');
      const agregar = editor.getByRole('button', { name: 'Agregar' });
      for (const [d, p, texto] of [
        ['6', '', 'El precio debe ser mayor que cero.'],
        ['6', '420', 'El precio especial debe ser menor que el precio normal.'],
        ['1', '350', 'La cantidad mínima debe ser 2 o más.'],
      ]) {
        await desde.fill(d);
        await precio.fill(p);
        await agregar.click();
        await expect.poll(() => editor.getByRole('alert').innerText()).toBe(texto);
      }
      await desde.fill('6');
      await agregar.click();
      await expect.poll(() => editor.locator('.lista-reglas li').allInnerTexts()).toEqual([expect.stringMatching(/^\$350 c\/u desde 6 u\.\s*✕$/)]);
      expect(await precio.inputValue()).toBe('');

      await editor.getByRole('radio', { name: 'Por horario' }).check();
      const dias = editor.getByRole('group', { name: 'Días' });
      expect(await dias.getByLabel('Vie').isChecked()).toBe(true);
      expect(await dias.getByLabel('Sáb').isChecked()).toBe(true);
      expect(await editor.getByLabel('Desde', { exact: true }).inputValue()).toBe('20:00');
      expect(await editor.getByLabel('Hasta', { exact: true }).inputValue()).toBe('23:59');
      await dias.getByLabel('Vie').uncheck();
      await dias.getByLabel('Sáb').uncheck();
      await precio.fill('380');
      await agregar.click();
      await expect.poll(() => editor.getByRole('alert').innerText()).toBe('Elige al menos un día.');
      await dias.getByLabel('Sáb').check();
      await dias.getByLabel('Dom').check();
      await editor.getByLabel('Desde', { exact: true }).fill('09:00');
      await editor.getByLabel('Hasta', { exact: true }).fill('09:00');
      await agregar.click();
      await expect.poll(() => editor.getByRole('alert').innerText()).toBe('La hora de inicio y de término no pueden ser iguales.');
      await editor.getByLabel('Hasta', { exact: true }).fill('13:00');
      await agregar.click();
      await expect.poll(() => editor.locator('.lista-reglas li').count()).toBe(2);
      expect(await editor.getByRole('button', { name: 'Quitar Dom Sáb 09:00–13:00' }).count()).toBe(1);
      await editor.scrollIntoViewIfNeeded();
      await sinFallasGraves(pagina, 'precios especiales');
      await capturar(pagina, `${prefijo}precios-especiales`);

      await editor.getByRole('button', { name: 'Guardar precios especiales' }).click();
      await expect
        .poll(() => editor.locator('.aviso--exito').innerText())
        .toBe('Precios especiales guardados: la caja ya los aplica.');

      // Chosen again, the editor starts from what was saved, as the core answers it (the
      // quantity rules first), and from a change made meanwhile through the core.
      await pagina.keyboard.press('Escape');
      await elegirFila('yogur', 'Yogur frutilla 125 g');
      const reglas = () => pagina.getByRole('region', { name: 'Precios especiales' }).locator('.lista-reglas li strong').allInnerTexts();
      await expect.poll(reglas).toEqual(['$350 c/u', '$380 c/u']);
      if (conNucleo) {
        const [antes] = (await nucleo.pedir('buscar_por_codigo', { codigo: '1' })).ok as Producto[];
        const otra = { id: '01957a3b-c000-7000-8000-00000000e012', tipo: 'cantidad', desdeCantidad: 12, dias: null, horaDesde: null, horaHasta: null, precio: 300 };
        const r = await nucleo.pedir('guardar_precios_especiales', { productoId: antes.id, precios: [...antes.preciosEspeciales!, otra] });
        expect(r.err).toBeUndefined();
        await elegirFila('queso', 'Queso mantecoso granel');
        await elegirFila('yogur', 'Yogur frutilla 125 g');
        await expect.poll(reglas).toEqual(['$350 c/u', '$300 c/u', '$380 c/u']);
        await nucleo.pedir('guardar_precios_especiales', { productoId: antes.id, precios: antes.preciosEspeciales });
        await pagina.keyboard.press('Escape');
        await elegirFila('yogur', 'Yogur frutilla 125 g');
        await expect.poll(reglas).toEqual(['$350 c/u', '$380 c/u']);
      }

      if (!conNucleo) return;
      expect(eventosEnviados(abierta, 'productos.precios_especiales')).toHaveLength(1);
      expect(fila('SELECT tipo, desde_cantidad, dias, hora_desde, hora_hasta, precio FROM precios_especiales ORDER BY tipo')).toEqual([
        { tipo: 'cantidad', desde_cantidad: 6, dias: null, hora_desde: null, hora_hasta: null, precio: 350 },
        { tipo: 'horario', desde_cantidad: null, dias: '0,6', hora_desde: '09:00', hora_hasta: '13:00', precio: 380 },
      ]);
      const [yogur] = (await nucleo.pedir('buscar_por_codigo', { codigo: '1' })).ok as Producto[];
      expect(yogur.preciosEspeciales?.map((p) => p.precio)).toEqual([350, 380]);
    });

    it('makes a pack of two components and shows the packs their stock allows', async () => {
      await pagina.keyboard.press('Escape');
      await crear({ nombre: 'Pan de molde integral', precio: '1890', stock: '7' });
      await crear({ nombre: 'Promo once', precio: '1990' });
      await elegirFila('promo once', 'Promo once');
      const pack = pagina.getByRole('region', { name: 'Pack' });
      const buscarComponente = pack.getByLabel('Agregar componente');
      const unidades = pack.getByLabel('Unidades por pack');
      const encontrados = pack.getByRole('list', { name: 'Componentes encontrados' });
      expect(await unidades.inputValue()).toBe('1');

      // Neither the pack itself nor a product sold by the kilo is offered.
      await buscarComponente.fill('promo');
      await buscarComponente.fill('queso');
      await pagina.waitForTimeout(300);
      expect(await encontrados.count()).toBe(0);

      await buscarComponente.fill('yogur');
      await unidades.fill('');
      await encontrados.getByRole('button').first().click();
      await expect.poll(() => pack.getByRole('alert').innerText()).toBe('La cantidad de cada componente debe ser mayor que cero');
      await unidades.pressSequentially('2x');
      expect(await unidades.inputValue()).toBe('2');
      await encontrados.getByRole('button', { name: new RegExp('^Yogur frutilla 125 g') }).click();
      await expect.poll(() => buscarComponente.inputValue()).toBe('');
      expect(await unidades.inputValue()).toBe('1');
      await buscarComponente.fill('pan de molde');
      await encontrados.getByRole('button', { name: new RegExp('^Pan de molde integral') }).click();
      await expect.poll(() => pack.locator('.lista-reglas li').allInnerTexts()).toEqual([
        expect.stringMatching(new RegExp(`^2 × Yogur frutilla 125 g\\s+${codigos['Yogur frutilla 125 g']} · stock 24`)),
        expect.stringMatching(new RegExp(`^1 × Pan de molde integral\\s+${codigos['Pan de molde integral']} · stock 7`)),
      ]);
      expect(await pack.getByText('Con el stock actual se pueden armar 7 packs.').count()).toBe(1);
      await pack.scrollIntoViewIfNeeded();
      await sinFallasGraves(pagina, 'pack');
      await capturar(pagina, `${prefijo}pack`);

      await pack.getByRole('button', { name: 'Guardar pack' }).click();
      await expect.poll(() => pack.locator('.aviso--exito').innerText()).toBe('Pack guardado: al venderlo se descuentan sus componentes.');
      await pagina.keyboard.press('Escape');
      await buscar('promo once');
      await expect.poll(() => todasLasFilas(pagina)).toEqual([[codigos['Promo once'], 'Promo once pack', '$1.990', '7']]);

      if (!conNucleo) return;
      expect(eventosEnviados(abierta, 'productos.pack')).toHaveLength(1);
      const [promo] = (await nucleo.pedir('buscar_productos', { texto: 'promo once', limite: 50 })).ok as Producto[];
      expect(promo).toMatchObject({ esPack: true, stock: 7 });
      expect(
        fila(
          'SELECT p.nombre, c.cantidad FROM pack_componentes c JOIN productos p ON p.id = c.componente_id' +
            ` WHERE c.pack_id = '${ids['Promo once']}' ORDER BY p.nombre`,
        ),
      ).toEqual([
        { nombre: 'Pan de molde integral', cantidad: 1 },
        { nombre: 'Yogur frutilla 125 g', cantidad: 2 },
      ]);
    });

    it('shows the kardex of a product, newest first, as the ledger has it', async () => {
      if (conNucleo) {
        // Two sales at the till: the yogurt on its own, then a pack that takes two of it.
        const [yogur] = (await nucleo.pedir('buscar_por_codigo', { codigo: '1' })).ok as Producto[];
        const [promo] = (await nucleo.pedir('buscar_productos', { texto: 'promo once', limite: 1 })).ok as Producto[];
        for (const [p, cantidad] of [
          [yogur, 3],
          [promo, 1],
        ] as const) {
          const venta = armarVenta(
            'CAJA01',
            [{ productoId: p.id, codigo: p.codigo, nombre: p.nombre, precioUnitario: p.precioUnitario, cantidad }],
            'efectivo',
            null,
            reglasRegionales,
            new Date(),
          );
          expect((await nucleo.pedir('registrar_venta', { venta })).err).toBeUndefined();
        }
      }
      await elegirFila('yogur', 'Yogur frutilla 125 g');
      const kardex = pagina.getByRole('region', { name: 'Kardex' });
      await kardex.waitFor();
      const saldo = conNucleo ? 19 : 24;
      await expect
        .poll(async () => (await kardex.locator('dd').allInnerTexts()).map((t) => t.replace(/\s+/g, ' ')))
        .toEqual([String(saldo), '—', '—', `$0 (0 de ${saldo} u. con costo)`]);
      const hoy = new Intl.DateTimeFormat('es-CL', { dateStyle: 'short' }).format(new Date());
      const mostradas = await Promise.all((await kardex.locator('tbody tr').all()).map(celdas));
      const esperadas = [
        ...(conNucleo
          ? [
              ['Venta CAJA01-000002', '', '2', '19'],
              ['Venta CAJA01-000001', '', '3', '21'],
            ]
          : []),
        ['Stock inicial', '24', '', '24'],
      ];
      expect(mostradas.map(([, movimiento, entra, sale, saldoFila]) => [movimiento, entra, sale, saldoFila])).toEqual(esperadas);
      for (const [fecha] of mostradas) expect(fecha.startsWith(hoy)).toBe(true);
      await kardex.scrollIntoViewIfNeeded();
      await sinFallasGraves(pagina, 'kardex');
      await capturar(pagina, `${prefijo}kardex`);

      // A product that came with the catalogue has its stock from no date of its own.
      if (!conNucleo) {
        await elegirFila('chicle', 'Chicle');
        await expect.poll(() => celdas(pagina.getByRole('region', { name: 'Kardex' }).locator('tbody tr').first())).toEqual([
          '—',
          'Stock inicial',
          '100',
          '',
          '100',
          '',
        ]);
        return;
      }
      expect(
        fila(`SELECT tipo, cantidad FROM movimientos_stock WHERE producto_id = '${ids['Yogur frutilla 125 g']}' ORDER BY rowid DESC`),
      ).toEqual([
        { tipo: 'venta', cantidad: -2 },
        { tipo: 'venta', cantidad: -3 },
        { tipo: 'ajuste_inicial', cantidad: 24 },
      ]);
    });

    it('Esc closes the panel first and then goes back; F1 plays the guide while the screen keeps its keys', async () => {
      await elegirFila('yogur', 'Yogur frutilla 125 g');
      await pagina.keyboard.press('F1');
      const guia = pagina.getByRole('dialog', { name: 'Tus productos' });
      await guia.waitFor();
      await pagina.keyboard.press('F7'); // ignored while the guide is open
      await pagina.keyboard.press('Escape');
      await expect.poll(() => guia.count()).toBe(0);
      expect(await formulario('Nuevo producto').count()).toBe(0);
      expect(await formulario('Modificar producto').count()).toBe(1);
      await pagina.keyboard.press('Escape');
      await expect.poll(() => formulario('Modificar producto').count()).toBe(0);
      expect(await titulo(pagina)).toBe('PRODUCTOS');
      await pagina.keyboard.press('Escape');
      await esperarTitulo(pagina, /, Ana$/);
      expect(abierta.errores).toEqual([]);
      if (conNucleo) {
        expect(eventosEnviados(abierta, 'tutorial.iniciado')).toEqual([['tutorial.iniciado', { tutorial: 'productos', version: 3 }]]);
      }
    });
  });
}
