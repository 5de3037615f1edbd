// The catalogue half of the demonstration storage: products, special prices, categories,
// departments, promotions, packs and the kardex, with the page's own rules.

import { describe, expect, it } from 'vitest';

import { AlmacenamientoDemo, productosDemo } from '../../src/almacenamiento/demo';
import type { NuevoProducto, Producto } from '../../src/registros';
import { armarVenta } from '../../src/reglas/calculo';
import { reglasRegionales } from '../../src/reglas/regionales';

async function fallo(p: Promise<unknown>): Promise<string> {
  try {
    await p;
  } catch (e) {
    expect(e).toBeInstanceOf(Error);
    return (e as Error).message;
  }
  throw new Error('it did not fail');
}

const nuevo = (extra: Partial<NuevoProducto> = {}): NuevoProducto => ({
  id: 'p-nuevo',
  codigo: ' 2001 ',
  codigoBarras: ' ',
  nombre: '  Pan amasado ',
  precioUnitario: 2490,
  stockInicial: 0,
  creadoEn: '2025-03-07T12:00:00.000Z',
  unidad: 'kg',
  ...extra,
});

const cambios = (p: Producto, extra: Record<string, unknown> = {}) => ({
  codigo: p.codigo,
  codigoBarras: p.codigoBarras ?? null,
  nombre: p.nombre,
  precioUnitario: p.precioUnitario,
  activo: true,
  categoriaId: p.categoriaId ?? null,
  unidad: p.unidad,
  ...extra,
});

// A sale of `cantidad` of `producto` through the till.
async function vender(demo: AlmacenamientoDemo, producto: Producto, cantidad: number) {
  const venta = armarVenta(
    'CAJA01',
    [{ productoId: producto.id, codigo: producto.codigo, nombre: producto.nombre, precioUnitario: producto.precioUnitario, cantidad }],
    'efectivo',
    null,
    reglasRegionales,
    new Date('2025-03-07T13:00:00.000Z'),
  );
  return demo.registrarVenta(venta);
}

describe('products in the demonstration', () => {
  it.each<[string[], string]>([
    [[], '1'],
    [['7', '0012', 'A15'], '13'],
    [['999999999', '1000000000'], '1000000000'], // ten digits are not a code to count
  ])('sugerirCodigo over the codes %j answers %s', async (codigos, esperado) => {
    const demo = new AlmacenamientoDemo(codigos.map((codigo, i) => ({ ...productosDemo[0], id: `p${i}`, codigo })));
    expect(await demo.sugerirCodigo()).toBe(esperado);
  });

  it('the ten starting products suggest 1011', async () => {
    expect(await new AlmacenamientoDemo().sugerirCodigo()).toBe('1011');
  });

  it('creates a product by the kilo, trimmed, with its initial stock on the kardex and no cost', async () => {
    const demo = new AlmacenamientoDemo();
    const p = await demo.crearProducto('CAJA01', nuevo({ stockInicial: 2500 }));
    expect(p).toEqual({ id: 'p-nuevo', codigo: '2001', codigoBarras: null, nombre: 'Pan amasado', precioUnitario: 2490, stock: 2500, unidad: 'kg' });
    expect(await demo.buscarPorCodigo('2001')).toEqual([p]);
    const k = await demo.kardex('p-nuevo', 50);
    expect(k).toEqual({
      stock: 2500,
      unidadesValorizadas: 0,
      valorInventario: 0,
      costoUnitarioPromedio: null,
      ultimoCosto: null,
      movimientos: [{ fecha: '2025-03-07T12:00:00.000Z', tipo: 'ajuste_inicial', documento: null, cantidad: 2500, saldo: 2500, costo: null }],
    });
    // No initial stock, no movement.
    await demo.crearProducto('CAJA01', nuevo({ id: 'p2', codigo: '2002', stockInicial: 0 }));
    expect((await demo.kardex('p2', 50)).movimientos).toEqual([]);
  });

  it.each<[string, Partial<NuevoProducto>, string]>([
    ['a broken page rule', { nombre: 'A' }, 'Escribe la descripción del producto.'],
    ['a wrong check digit', { codigoBarras: '7802800000000' }, 'El código de barras no es válido (el último dígito no corresponde). Revisa que esté bien escrito.'],
    ['an unknown category', { categoriaId: 'nada' }, 'La categoría elegida no existe'],
    ['a code in use', { codigo: ' 1001 ' }, 'Ya existe un producto con el código 1001'],
  ])('refuses %s and adds nothing', async (_caso, extra, texto) => {
    const demo = new AlmacenamientoDemo();
    expect(await fallo(demo.crearProducto('CAJA01', nuevo(extra)))).toBe(texto);
    expect(await demo.buscarProductos('pan amasado', 10)).toEqual([]);
  });

  it('changes a product; switched off it is found no more, while its movements stay in the kardex', async () => {
    const demo = new AlmacenamientoDemo();
    const [arroz] = await demo.buscarPorCodigo('1003');
    const r = await demo.modificarProducto('CAJA01', arroz.id, cambios(arroz, { nombre: ' Arroz grado 2 ', precioUnitario: 1290, codigoBarras: '7802800000005' }));
    expect(r).toMatchObject({ nombre: 'Arroz grado 2', precioUnitario: 1290, codigoBarras: '7802800000005', stock: 18 });
    expect((await demo.buscarPorCodigo('7802800000005')).map((p) => p.id)).toEqual([arroz.id]);

    await demo.modificarProducto('CAJA01', arroz.id, cambios(r, { activo: false }));
    expect(await demo.buscarPorCodigo('1003')).toEqual([]);
    expect(await demo.buscarProductos('arroz', 10)).toEqual([]);
    expect((await demo.progresoPrimerosPasos()).productos).toBe(9);
    expect(await demo.kardex(arroz.id, 50)).toMatchObject({ stock: 18, movimientos: [{ tipo: 'ajuste_inicial', cantidad: 18, saldo: 18 }] });
    expect(await fallo(demo.modificarProducto('CAJA01', arroz.id, cambios(r)))).toBe('El producto no existe');
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['a broken page rule', { codigo: 'A 1' }, 'El código interno lleva hasta 20 letras o números, sin espacios.'],
    ['the code of another product', { codigo: '1002' }, 'Ya existe otro producto con el código 1002'],
    ['a new unit for a product with movements', { unidad: 'kg' }, 'No se puede cambiar la unidad de un producto con stock o ventas: crea uno nuevo'],
  ])('refuses a change with %s and keeps the product', async (_caso, extra, texto) => {
    const demo = new AlmacenamientoDemo();
    const [arroz] = await demo.buscarPorCodigo('1003');
    expect(await fallo(demo.modificarProducto('CAJA01', arroz.id, cambios(arroz, extra)))).toBe(texto);
    expect(await demo.buscarPorCodigo('1003')).toEqual([arroz]);
  });

  it('a product without movements may change its unit; its own code stays its own', async () => {
    const demo = new AlmacenamientoDemo();
    const p = await demo.crearProducto('CAJA01', nuevo({ unidad: 'u' }));
    expect((await demo.modificarProducto('CAJA01', p.id, cambios(p, { unidad: 'kg' }))).unidad).toBe('kg');
  });
});

describe('special prices in the demonstration', () => {
  const regla = { id: 'r1', tipo: 'cantidad', desdeCantidad: 3, dias: null, horaDesde: null, horaHasta: null, precio: 1000 };

  it('replaces the whole list and an empty list removes them', async () => {
    const demo = new AlmacenamientoDemo();
    const [arroz] = await demo.buscarPorCodigo('1003');
    await demo.guardarPreciosEspeciales(arroz.id, [regla]);
    expect((await demo.buscarPorCodigo('1003'))[0].preciosEspeciales).toEqual([regla]);
    await demo.guardarPreciosEspeciales(arroz.id, []);
    expect((await demo.buscarPorCodigo('1003'))[0]).not.toHaveProperty('preciosEspeciales');
  });

  it.each<[string, string, object, string]>([
    ['an unknown product', 'nada', regla, 'El producto no existe'],
    ['a price not below the normal one', 'demo-3', { ...regla, precio: 1490 }, 'El precio especial debe ser menor que el precio normal.'],
    ['a quantity rule from 1', 'demo-3', { ...regla, desdeCantidad: 1 }, 'La cantidad mínima debe ser 2 o más.'],
  ])('refuses %s', async (_caso, id, precio, texto) => {
    const demo = new AlmacenamientoDemo();
    await demo.guardarPreciosEspeciales('demo-3', [regla]);
    expect(await fallo(demo.guardarPreciosEspeciales(id, [precio as typeof regla]))).toBe(texto);
    expect((await demo.buscarPorCodigo('1003'))[0].preciosEspeciales).toEqual([regla]);
  });

  it('an unknown product is refused also with an empty list', async () => {
    expect(await fallo(new AlmacenamientoDemo().guardarPreciosEspeciales('nada', []))).toBe('El producto no existe');
  });
});

describe('categories and departments in the demonstration', () => {
  it('creates, moves and counts them; names are trimmed and compared ignoring case', async () => {
    const demo = new AlmacenamientoDemo();
    await demo.guardarDepartamento('CAJA01', { id: 'd1', nombre: ' Almacén ' });
    await demo.guardarCategoria('CAJA01', { id: 'c1', nombre: ' Lácteos ', departamentoId: null });
    await demo.guardarCategoria('CAJA01', { id: 'c2', nombre: 'Abarrotes', departamentoId: 'd1' });
    const [leche] = await demo.buscarPorCodigo('1002');
    await demo.modificarProducto('CAJA01', leche.id, cambios(leche, { categoriaId: 'c1' }));

    expect(await demo.listarCategorias()).toEqual([
      { id: 'c2', nombre: 'Abarrotes', departamentoId: 'd1', departamento: 'Almacén', productos: 0 },
      { id: 'c1', nombre: 'Lácteos', departamentoId: null, departamento: null, productos: 1 },
    ]);
    await demo.guardarCategoria('CAJA01', { id: 'c1', nombre: 'Lácteos', departamentoId: 'd1' });
    expect(await demo.listarDepartamentos()).toEqual([{ id: 'd1', nombre: 'Almacén', categorias: 2 }]);
    // Saving a category again under its own name is no clash.
    await demo.guardarCategoria('CAJA01', { id: 'c1', nombre: 'LÁCTEOS', departamentoId: 'd1' });

    expect(await fallo(demo.guardarCategoria('CAJA01', { id: 'c3', nombre: 'abarrotes' }))).toBe('Ya existe una categoría con ese nombre');
    expect(await fallo(demo.guardarCategoria('CAJA01', { id: 'c3', nombre: 'Bebidas', departamentoId: 'nada' }))).toBe(
      'El departamento elegido no existe',
    );
    expect(await fallo(demo.guardarCategoria('CAJA01', { id: 'c3', nombre: ' B ' }))).toBe('El nombre debe tener entre 2 y 40 letras');
    expect(await fallo(demo.guardarDepartamento('CAJA01', { id: 'd2', nombre: 'ALMACÉN' }))).toBe('Ya existe un departamento con ese nombre');
    expect(await fallo(demo.guardarDepartamento('CAJA01', { id: 'd2', nombre: 'x'.repeat(41) }))).toBe('El nombre debe tener entre 2 y 40 letras');
    expect(await demo.listarCategorias()).toHaveLength(2);
    expect(await demo.listarDepartamentos()).toHaveLength(1);
  });
});

describe('packs in the demonstration', () => {
  it('a pack takes its stock from its components and moves theirs when sold; an empty list ends it', async () => {
    const demo = new AlmacenamientoDemo();
    const pack = await demo.crearProducto('CAJA01', nuevo({ id: 'once', codigo: '3001', nombre: 'Promo once', unidad: 'u' }));
    await demo.guardarPack('CAJA01', pack.id, [
      { productoId: 'demo-6', cantidad: 2 }, // Galletas de vino, 30
      { productoId: 'demo-2', cantidad: 1 }, // Leche entera, 36
    ]);
    expect(await demo.componentesPack(pack.id)).toEqual([
      { productoId: 'demo-6', codigo: '1006', nombre: 'Galletas de vino', cantidad: 2, stock: 30 },
      { productoId: 'demo-2', codigo: '1002', nombre: 'Leche entera 1 L', cantidad: 1, stock: 36 },
    ]);
    const [listado] = await demo.buscarPorCodigo('3001');
    expect(listado).toMatchObject({ esPack: true, stock: 15 });

    await vender(demo, listado, 2);
    expect((await demo.componentesPack(pack.id)).map((c) => c.stock)).toEqual([26, 34]);
    expect(await demo.kardex('demo-6', 1)).toMatchObject({ stock: 26, movimientos: [{ tipo: 'venta', cantidad: -4, saldo: 26 }] });

    await demo.guardarPack('CAJA01', pack.id, []);
    expect(await demo.componentesPack(pack.id)).toEqual([]);
    expect((await demo.buscarPorCodigo('3001'))[0]).not.toHaveProperty('esPack');
  });

  it.each<[string, { productoId: string; cantidad: number }[], string]>([
    ['quantity 0', [{ productoId: 'demo-6', cantidad: 0 }], 'La cantidad de cada componente debe ser mayor que cero'],
    ['itself', [{ productoId: 'once', cantidad: 1 }], 'Un pack no puede contenerse a sí mismo'],
    ['a repeated component', [{ productoId: 'demo-6', cantidad: 1 }, { productoId: 'demo-6', cantidad: 2 }], 'Hay un componente repetido'],
    ['a component not in the catalogue', [{ productoId: 'nada', cantidad: 1 }], 'Uno de los componentes no existe'],
    ['a component that is a pack', [{ productoId: 'otro', cantidad: 1 }], 'Un componente no puede ser otro pack'],
  ])('refuses %s and keeps the recipe', async (_caso, componentes, texto) => {
    const demo = new AlmacenamientoDemo();
    await demo.crearProducto('CAJA01', nuevo({ id: 'once', codigo: '3001', unidad: 'u' }));
    await demo.crearProducto('CAJA01', nuevo({ id: 'otro', codigo: '3002', unidad: 'u' }));
    await demo.guardarPack('CAJA01', 'once', [{ productoId: 'demo-2', cantidad: 1 }]);
    await demo.guardarPack('CAJA01', 'otro', [{ productoId: 'demo-7', cantidad: 5 }]);
    expect(await fallo(demo.guardarPack('CAJA01', 'once', componentes))).toBe(texto);
    expect((await demo.componentesPack('once')).map((c) => c.productoId)).toEqual(['demo-2']);
  });

  it('a component of a pack cannot become a pack itself, and a switched-off component counts 0', async () => {
    const demo = new AlmacenamientoDemo();
    await demo.crearProducto('CAJA01', nuevo({ id: 'once', codigo: '3001', unidad: 'u' }));
    await demo.guardarPack('CAJA01', 'once', [{ productoId: 'demo-2', cantidad: 1 }]);
    expect(await fallo(demo.guardarPack('CAJA01', 'demo-2', [{ productoId: 'demo-7', cantidad: 1 }]))).toBe(
      'Este producto es componente de otro pack: no puede ser pack',
    );
    const [leche] = await demo.buscarPorCodigo('1002');
    await demo.modificarProducto('CAJA01', leche.id, cambios(leche, { activo: false }));
    expect(await demo.componentesPack('once')).toEqual([{ productoId: 'demo-2', codigo: '', nombre: '', cantidad: 1, stock: 0 }]);
    expect((await demo.buscarPorCodigo('3001'))[0].stock).toBe(0);
  });
});

describe('promotions in the demonstration', () => {
  const datos = {
    id: 'promo-1',
    nombre: '  Jugo + galleta ',
    precio: 1000,
    activa: true,
    desde: null,
    hasta: '2025-12-31',
    grupos: [
      { nombre: ' Jugo ', cantidad: 1, productoIds: ['demo-9', 'demo-1', 'demo-9'] },
      { nombre: 'Galleta', cantidad: 1, productoIds: ['demo-6'] },
    ],
  };

  it('stores it trimmed, with each group kept once per product, and lists by name', async () => {
    const demo = new AlmacenamientoDemo();
    await demo.guardarPromocion('CAJA01', datos);
    await demo.guardarPromocion('CAJA01', { ...datos, id: 'promo-0', nombre: 'Chicles', grupos: [{ nombre: 'Chicle', cantidad: 3, productoIds: ['demo-7'] }] });
    const lista = await demo.listarPromociones();
    expect(lista.map((p) => p.nombre)).toEqual(['Chicles', 'Jugo + galleta']);
    expect(lista[1]).toEqual({
      id: 'promo-1',
      nombre: 'Jugo + galleta',
      precio: 1000,
      activa: true,
      desde: null,
      hasta: '2025-12-31',
      grupos: [
        {
          nombre: 'Jugo',
          cantidad: 1,
          productos: [
            { id: 'demo-9', codigo: '1009', nombre: 'Agua mineral 1,6 L' },
            { id: 'demo-1', codigo: '1001', nombre: 'Bebida cola 1,5 L' },
          ],
        },
        { nombre: 'Galleta', cantidad: 1, productos: [{ id: 'demo-6', codigo: '1006', nombre: 'Galletas de vino' }] },
      ],
    });
    // Saving the same id again replaces it.
    await demo.guardarPromocion('CAJA01', { ...datos, activa: false });
    expect((await demo.listarPromociones()).filter((p) => p.id === 'promo-1').map((p) => p.activa)).toEqual([false]);
  });

  it.each<[string, object, string]>([
    ['a broken page rule', { nombre: 'J' }, 'Ponle un nombre a la promoción'],
    ['an empty group', { grupos: [{ nombre: 'Jugo', cantidad: 1, productoIds: [] }] }, 'Elige los productos de «Jugo»'],
    ['an unknown product', { grupos: [{ nombre: 'Jugo', cantidad: 1, productoIds: ['nada'] }] }, 'Uno de los productos de la promoción no existe'],
  ])('refuses %s and stores nothing', async (_caso, extra, texto) => {
    const demo = new AlmacenamientoDemo();
    expect(await fallo(demo.guardarPromocion('CAJA01', { ...datos, ...extra }))).toBe(texto);
    expect(await demo.listarPromociones()).toEqual([]);
  });
});

describe('the kardex of the demonstration', () => {
  it('runs the balance from the oldest, answers the newest first and the first `limite`', async () => {
    const demo = new AlmacenamientoDemo();
    const [chicle] = await demo.buscarPorCodigo('1007');
    await vender(demo, chicle, 3);
    await vender(demo, chicle, 2);
    const k = await demo.kardex(chicle.id, 2);
    expect(k.stock).toBe(95);
    expect(k.movimientos).toEqual([
      { fecha: '2025-03-07T13:00:00.000Z', tipo: 'venta', documento: 'CAJA01-000002', cantidad: -2, saldo: 95, costo: null },
      { fecha: '2025-03-07T13:00:00.000Z', tipo: 'venta', documento: 'CAJA01-000001', cantidad: -3, saldo: 97, costo: null },
    ]);
    expect((await demo.kardex(chicle.id, 50)).movimientos.at(-1)).toMatchObject({
      fecha: '1970-01-01T00:00:00.000Z',
      tipo: 'ajuste_inicial',
      cantidad: 100,
      saldo: 100,
    });
    expect(await demo.kardex('nada', 50)).toMatchObject({ stock: 0, movimientos: [] });
  });
});
