// Each shared sale fixture (tests/fixtures/ventas) made again through the sale screen by the
// keyboard, at the fixture's instant and time zone: the record the page sends is the
// fixture's, but for the identifiers it makes itself and the customer's, which the core makes.

import { readdirSync, readFileSync } from 'node:fs';

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { crearProductos, crearUsuarios, enfocado, entrarALaCaja, esperarFocoDentro, lineas, pedidosDe, pedirOk, textoAviso, usuariosCaja } from '../../apoyo/caja';
import { abrirPagina, lanzarNavegador, Nucleo, type PaginaAbierta } from '../../apoyo/navegador';
import type { Producto, Promocion, Venta } from '../../../src/registros';

interface Fixtura {
  zonaHoraria: string;
  productos: Array<Pick<Producto, 'id' | 'codigo' | 'nombre' | 'precioUnitario' | 'unidad' | 'preciosEspeciales'>>;
  promociones: Promocion[];
  clientes: Array<{ id: string; nombre: string; limiteCredito: number }>;
  carrito: {
    instante: string;
    lineas: Array<{ productoId: string; cantidad: number }>;
    descuentos: Array<{ alcance: string; tipo: 'porcentaje' | 'monto'; valor: number }>;
    medio: string;
    recibido: number | null;
    clienteId?: string;
  };
  venta: Venta;
}

const carpeta = new URL('../../../../tests/fixtures/ventas/', import.meta.url);
const fixturas = readdirSync(carpeta)
  .filter((n) => n.endsWith('.json'))
  .sort()
  .map((n) => [n, JSON.parse(readFileSync(new URL(n, carpeta), 'utf8')) as Fixtura] as const);

// Every fixture is of one zone; Chromium takes it from the environment it starts with.
const zonas = new Set(fixturas.map(([, f]) => f.zonaHoraria));
process.env.TZ = [...zonas][0];

const etiquetaMedio: Record<string, string> = { debito: 'RedCompra', credito: 'Tarjeta de crédito', fiado: 'Fiado' };

async function descuento(pagina: Page, d: Fixtura['carrito']['descuentos'][number], hayLinea: boolean): Promise<void> {
  await pagina.keyboard.press('Alt+D');
  const dialogo = pagina.getByRole('dialog', { name: 'Descuento' });
  await esperarFocoDentro(dialogo);
  await pagina.keyboard.press('Shift+Tab'); // the kind
  if (d.tipo === 'monto') await pagina.keyboard.press('ArrowRight');
  if (d.alcance === 'toda' && hayLinea) {
    await pagina.keyboard.press('Shift+Tab'); // the scope
    await pagina.keyboard.press('ArrowRight');
    await pagina.keyboard.press('Tab');
  }
  await pagina.keyboard.press('Tab');
  expect(await enfocado(pagina)).toBe(d.tipo === 'monto' ? 'Monto' : 'Porcentaje');
  await pagina.keyboard.type(String(d.valor));
  await pagina.keyboard.press('Enter');
  await expect.poll(() => dialogo.count()).toBe(0);
}

describe('the shared sale fixtures, made again through the sale screen', () => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let abierta: PaginaAbierta;
  let pagina: Page;
  const clientes = new Map<string, string>(); // fixture's id → core's id

  beforeAll(async () => {
    expect(zonas.size).toBe(1);
    await nucleo.iniciar();
    await crearUsuarios(nucleo);
    for (const [, f] of fixturas) {
      await crearProductos(
        nucleo,
        f.productos.map((p) => ({ ...p, unidad: p.unidad as 'u' | 'kg', stockInicial: 100000 })),
      );
      for (const p of f.productos) {
        if (p.preciosEspeciales) await pedirOk(nucleo, 'guardar_precios_especiales', { productoId: p.id, precios: p.preciosEspeciales });
      }
      for (const p of f.promociones) {
        await pedirOk(nucleo, 'guardar_promocion', {
          terminal: 'CAJA01',
          promocion: { ...p, grupos: p.grupos.map((g) => ({ nombre: g.nombre, cantidad: g.cantidad, productoIds: g.productos.map((x) => x.id) })) },
        });
      }
      for (const c of f.clientes) {
        const creado = await pedirOk<{ id: string }>(nucleo, 'crear_cliente', {
          cliente: { nombre: c.nombre, rut: null, telefono: null, limiteCredito: c.limiteCredito },
        });
        clientes.set(c.id, creado.id);
      }
    }
    navegador = await lanzarNavegador();
    abierta = await abrirPagina(navegador, { conPuente: true });
    pagina = abierta.pagina;
    await pagina.clock.setFixedTime(new Date(fixturas[0][1].carrito.instante));
    await pagina.goto(nucleo.direccion);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  it.each(fixturas)('%s', async (_nombre, f) => {
    if (!(await pagina.getByRole('combobox').count())) {
      await entrarALaCaja(pagina, usuariosCaja.administradora.nombre, usuariosCaja.administradora.pin);
    }
    await pagina.clock.setFixedTime(new Date(f.carrito.instante));
    const hechos = new Set<string>();
    for (const [i, l] of f.carrito.lineas.entries()) {
      const p = f.productos.find((x) => x.id === l.productoId)!;
      const cantidad = p.unidad === 'kg' ? String(l.cantidad / 1000).replace('.', ',') : String(l.cantidad);
      await pagina.keyboard.type(`${cantidad}*${p.codigo}`);
      await pagina.keyboard.press('Enter');
      await expect.poll(() => lineas(pagina).then((x) => x.length)).toBe(i + 1);
      for (const d of f.carrito.descuentos) {
        if (d.alcance === l.productoId) {
          await descuento(pagina, d, true);
          hechos.add(d.alcance);
        }
      }
    }
    for (const d of f.carrito.descuentos) if (!hechos.has(d.alcance)) await descuento(pagina, d, true);

    await pagina.keyboard.press('F12');
    if (f.carrito.medio !== 'efectivo') {
      await pagina.getByRole('button', { name: etiquetaMedio[f.carrito.medio] }).focus();
      await pagina.keyboard.press('Enter');
    }
    if (f.carrito.medio === 'fiado') {
      const nombre = f.clientes.find((c) => c.id === f.carrito.clienteId)!.nombre;
      await expect.poll(() => enfocado(pagina)).toBe('¿A quién se le fía?');
      await pagina.keyboard.type(nombre.split(' ')[0]);
      const boton = pagina.getByRole('button', { name: new RegExp(`^${nombre} debe`) });
      await boton.waitFor();
      await pagina.keyboard.press('Tab');
      await pagina.keyboard.press('Enter');
      await pagina.getByText(`Fiado a ${nombre}`).waitFor();
    }
    const antes = pedidosDe(abierta, 'registrar_venta').length;
    if (f.carrito.medio === 'efectivo' && f.carrito.recibido !== null) {
      await pagina.keyboard.type(String(f.carrito.recibido));
      await pagina.keyboard.press('Enter');
    } else {
      await pagina.keyboard.press('F12');
    }
    await expect.poll(() => pedidosDe(abierta, 'registrar_venta').length).toBe(antes + 1);
    const pedido = pedidosDe(abierta, 'registrar_venta').at(-1)!;
    await expect.poll(() => pedido.respuesta).toBeDefined();
    expect(pedido.respuesta!.err).toBeUndefined();
    await expect.poll(() => textoAviso(pagina)).toMatch(/^Venta CAJA01-\d{6} (registrada|fiada)/);

    // The identifiers the page made, and the customer's, put back as the fixture has them.
    const enviada = structuredClone(pedido.args.venta) as Venta;
    enviada.id = f.venta.id;
    enviada.lineas.forEach((l, i) => (l.id = f.venta.lineas[i]?.id ?? l.id));
    enviada.pagos.forEach((p, i) => (p.id = f.venta.pagos[i]?.id ?? p.id));
    if (f.carrito.clienteId) {
      expect(enviada.clienteId).toBe(clientes.get(f.carrito.clienteId));
      enviada.clienteId = f.carrito.clienteId;
    }
    expect(enviada).toStrictEqual(f.venta);
    const [fila] = nucleo.consultar(`SELECT total, neto, iva FROM ventas WHERE id = '${pedido.args.venta && (pedido.args.venta as Venta).id}'`);
    expect(fila).toEqual({ total: f.venta.totales.total, neto: f.venta.totales.neto, iva: f.venta.totales.iva });
  });
});
