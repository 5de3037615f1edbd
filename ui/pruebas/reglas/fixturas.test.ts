// The sale records shared with the core's tests (tests/fixtures/ventas): each file holds a
// small cart and the exact `Venta` the page sends for it. The core's test feeds the records
// to registrar_venta; this one proves the page's rules still build exactly those records.

import { readdirSync, readFileSync } from 'node:fs';

import { afterEach, describe, expect, it, vi } from 'vitest';

import {
  aplicarDescuento,
  armarVenta,
  mejorPrecio,
  unidadesDeVenta,
  type LineaCarrito,
  type TipoDescuento,
} from '../../src/reglas/calculo';
import { rechazoVenta } from '../apoyo/chequeo-nucleo';
import { aplicarPromociones } from '../../src/reglas/promociones';
import { fechaLocal, reglasRegionales } from '../../src/reglas/regionales';
import type { Producto, Promocion, Venta } from '../../src/registros';

interface Fixtura {
  descripcion: string;
  zonaHoraria: string;
  productos: Array<Pick<Producto, 'id' | 'codigo' | 'nombre' | 'precioUnitario' | 'unidad' | 'preciosEspeciales'>>;
  promociones: Promocion[];
  clientes: Array<{ id: string; nombre: string; limiteCredito: number }>;
  carrito: {
    instante: string;
    prefijoIds: string; // identifiers are this prefix and a 12-digit counter
    lineas: Array<{ productoId: string; cantidad: number }>;
    descuentos: Array<{ alcance: string; tipo: TipoDescuento; valor: number }>;
    medio: string;
    recibido: number | null;
    clienteId?: string;
  };
  venta: Venta;
}

const carpeta = new URL('../../../tests/fixtures/ventas/', import.meta.url);
const fixturas = readdirSync(carpeta)
  .filter((nombre) => nombre.endsWith('.json'))
  .sort()
  .map((nombre) => [nombre, JSON.parse(readFileSync(new URL(nombre, carpeta), 'utf8')) as Fixtura] as const);

// What the sale screen does with the cart: each line priced by the special-price rule for its
// quantity at the instant, the manual discounts in order, then the promotions, then the record.
function ventaDelCarrito(f: Fixtura): Venta {
  const instante = new Date(f.carrito.instante);
  let lineas = f.carrito.lineas.map(({ productoId, cantidad }): LineaCarrito => {
    const p = f.productos.find((x) => x.id === productoId);
    if (!p) throw new Error(`La fixtura no tiene el producto ${productoId}`);
    const { precio } = mejorPrecio(p.precioUnitario, p.preciosEspeciales, unidadesDeVenta(cantidad, p.unidad), instante);
    return {
      productoId,
      codigo: p.codigo,
      nombre: p.nombre,
      precioUnitario: precio,
      cantidad,
      ...(p.unidad === 'kg' ? { unidad: 'kg' as const } : {}),
    };
  });
  for (const d of f.carrito.descuentos) lineas = aplicarDescuento(lineas, d.alcance, d.tipo, d.valor);
  lineas = aplicarPromociones(lineas, f.promociones, fechaLocal(instante)).lineas;
  let n = 0;
  const generarId = () => f.carrito.prefijoIds + String(++n).padStart(12, '0');
  return armarVenta(
    'CAJA01',
    lineas,
    f.carrito.medio,
    f.carrito.recibido,
    reglasRegionales,
    instante,
    f.carrito.clienteId,
    generarId,
  );
}

afterEach(() => {
  vi.unstubAllEnvs();
});

describe('fixturas de venta compartidas con el núcleo', () => {
  it('hay fixturas', () => {
    expect(fixturas.length).toBeGreaterThan(0);
  });

  it.each(fixturas)('%s: las reglas arman exactamente su venta', (_nombre, f) => {
    vi.stubEnv('TZ', f.zonaHoraria);
    expect(JSON.parse(JSON.stringify(ventaDelCarrito(f)))).toStrictEqual(f.venta);
    expect(rechazoVenta(f.venta)).toBeNull();
  });
});
