import { describe, expect, it } from 'vitest';

import { armarVenta, brutoLinea, type LineaCarrito } from '../../src/reglas/calculo';
import { rechazoVenta } from '../apoyo/chequeo-nucleo';
import { aplicarPromocionUnaVez, aplicarPromociones, promocionVigente, unidadesDisponibles } from '../../src/reglas/promociones';
import { reglasRegionales } from '../../src/reglas/regionales';
import type { Promocion } from '../../src/registros';

const hoy = '2025-03-07';

function linea(productoId: string, precioUnitario: number, cantidad: number, extra: Partial<LineaCarrito> = {}) {
  return { productoId, codigo: productoId, nombre: productoId, precioUnitario, cantidad, ...extra };
}

// A promotion of `grupos` (each: units required and product ids in the group's order).
function promo(nombre: string, precio: number, grupos: Array<[number, string[]]>, extra: Partial<Promocion> = {}) {
  return {
    id: `id-${nombre}`,
    nombre,
    precio,
    activa: true,
    desde: null,
    hasta: null,
    grupos: grupos.map(([cantidad, ids], i) => ({
      nombre: `g${i}`,
      cantidad,
      productos: ids.map((id) => ({ id, codigo: id, nombre: id })),
    })),
    ...extra,
  };
}

const descuentos = (lineas: LineaCarrito[]) => lineas.map((l) => l.descuento ?? 0);

describe('promocionVigente', () => {
  it.each([
    [{}, true],
    [{ activa: false }, false],
    [{ desde: hoy, hasta: hoy }, true],
    [{ desde: '2025-03-08' }, false],
    [{ hasta: '2025-03-06' }, false],
    [{ desde: '2025-01-01', hasta: '2025-12-31' }, true],
  ])('%j → %s', (cambio, vigente) => {
    expect(promocionVigente(promo('p', 1, [[1, ['a']]], cambio), hoy)).toBe(vigente);
  });
});

describe('aplicarPromocionUnaVez', () => {
  it('elige en cada grupo la unidad más cara; a igual precio, la listada primero', () => {
    const disponibles = unidadesDisponibles([linea('barato', 1000, 5), linea('caro', 1200, 1), linea('otro', 1000, 5)]);
    const a = aplicarPromocionUnaVez(promo('p', 2000, [[3, ['barato', 'caro', 'otro']]]), disponibles);
    expect(a).toEqual({
      elegidas: [
        { productoId: 'caro', precio: 1200 },
        { productoId: 'barato', precio: 1000 },
        { productoId: 'barato', precio: 1000 },
      ],
      ahorro: 1200,
    });
  });

  it('no se completa sin unidades, ni se aplica si no ahorra', () => {
    const disponibles = unidadesDisponibles([linea('a', 1000, 1)]);
    expect(aplicarPromocionUnaVez(promo('p', 1, [[1, ['a']], [1, ['a']]]), disponibles)).toBeNull();
    expect(aplicarPromocionUnaVez(promo('p', 1, [[1, ['x']]]), disponibles)).toBeNull();
    expect(aplicarPromocionUnaVez(promo('p', 1000, [[1, ['a']]]), disponibles)).toBeNull();
  });
});

describe('aplicarPromociones', () => {
  it.each([
    [3, 1, 500, [500]],
    [6, 3, 1500, [1500]],
    [1, 0, 0, [0]],
  ])('2 por 1500 sobre %i unidades de 1000: %i veces, ahorro %i', (cantidad, veces, ahorro, desc) => {
    const r = aplicarPromociones([linea('a', 1000, cantidad)], [promo('2x1500', 1500, [[2, ['a']]])], hoy);
    expect(descuentos(r.lineas)).toEqual(desc);
    expect(r.aplicadas).toEqual(veces ? [{ promocionId: 'id-2x1500', nombre: '2x1500', veces, ahorro }] : []);
  });

  it('una promoción que cuesta justo lo que sus unidades no se aplica ni se lista', () => {
    const r = aplicarPromociones([linea('a', 750, 2)], [promo('justo', 1500, [[2, ['a']]])], hoy);
    expect(r).toEqual({ lineas: [linea('a', 750, 2)], aplicadas: [], porProducto: {} });
  });

  it('de dos que compiten, primero la que más ahorra en una aplicación, tantas veces como pueda', () => {
    const lineas = [linea('a', 1000, 5), linea('b', 800, 1)];
    const poco = promo('A poco', 1800, [[2, ['a']]]); // saves 200
    const mucho = promo('Z mucho', 2000, [[3, ['a']]]); // saves 1000
    const r = aplicarPromociones(lineas, [poco, mucho], hoy);
    expect(r.aplicadas).toEqual([
      { promocionId: 'id-Z mucho', nombre: 'Z mucho', veces: 1, ahorro: 1000 },
      { promocionId: 'id-A poco', nombre: 'A poco', veces: 1, ahorro: 200 },
    ]);
    expect(descuentos(r.lineas)).toEqual([1200, 0]);
    expect(r.porProducto).toEqual({ a: ['Z mucho', 'A poco'] });
  });

  it('a igual ahorro se aplican en el orden de la lista', () => {
    const lineas = [linea('a', 1000, 2)];
    const r = aplicarPromociones(lineas, [promo('B', 1500, [[2, ['a']]]), promo('A', 1500, [[2, ['a']]])], hoy);
    expect(r.aplicadas.map((a) => a.nombre)).toEqual(['B']);
  });

  it.each([
    ['100 sobre 300, 300 y 400', [300, 300, 400], 900, [30, 30, 40]],
    ['100 sobre 500 y 250: el resto a la de 500', [500, 250], 650, [67, 33]],
    ['el resto va a la primera de las más caras', [250, 500, 500], 1149, [20, 41, 40]],
  ])('reparte el ahorro: %s', (_caso, precios, precio, desc) => {
    const lineas = precios.map((p, i) => linea(`p${i}`, p, 1));
    const grupos = precios.map((_, i): [number, string[]] => [1, [`p${i}`]]);
    const r = aplicarPromociones(lineas, [promo('combo', precio, grupos)], hoy);
    expect(descuentos(r.lineas)).toEqual(desc);
  });

  it('una línea con descuento o por peso no participa', () => {
    const lineas = [linea('a', 1000, 2, { descuento: 1 }), linea('k', 1000, 2000, { unidad: 'kg' })];
    const r = aplicarPromociones(lineas, [promo('p', 1, [[1, ['a', 'k']]])], hoy);
    expect(r.lineas).toEqual(lineas);
    expect(r.aplicadas).toEqual([]);
  });

  it('no cuenta las promociones fuera de fecha o inactivas, ni cambia el carro', () => {
    const lineas = [linea('a', 1000, 2)];
    const antes = structuredClone(lineas);
    const fuera = [promo('p', 1, [[1, ['a']]], { hasta: '2025-03-06' }), promo('q', 1, [[1, ['a']]], { activa: false })];
    const r = aplicarPromociones(lineas, fuera, hoy);
    expect(r.aplicadas).toEqual([]);
    expect(lineas).toEqual(antes);
  });

  it('anota la promoción en cada producto elegido una sola vez', () => {
    const lineas = [linea('a', 1000, 4), linea('b', 500, 2)];
    const r = aplicarPromociones(lineas, [promo('combo', 1000, [[1, ['a']], [1, ['b']]])], hoy);
    expect(r.aplicadas).toEqual([{ promocionId: 'id-combo', nombre: 'combo', veces: 2, ahorro: 1000 }]);
    expect(r.porProducto).toEqual({ a: ['combo'], b: ['combo'] });
    expect(descuentos(r.lineas)).toEqual([668, 332]); // 333+1 and 166 per application
  });

  it('un resto que pasaría el bruto de una línea se reparte sin que ninguna lo pase', () => {
    // Three products at 1, one unit each, all three for 1: saving 2, shares 0, 0, 0. Put whole
    // on the first unit, the rest would make its line's discount 2 on a gross of 1.
    const lineas = [linea('a', 1, 1), linea('b', 1, 1), linea('c', 1, 1)];
    const r = aplicarPromociones(lineas, [promo('casi gratis', 1, [[1, ['a']], [1, ['b']], [1, ['c']]])], hoy);
    expect(descuentos(r.lineas)).toEqual([1, 1, 0]);
    expect(r.aplicadas[0].ahorro).toBe(2);
    const venta = armarVenta('CAJA01', r.lineas, 'debito', undefined, reglasRegionales, new Date());
    expect(rechazoVenta(venta)).toBeNull();
  });

  it('un resto que cabe en su línea queda donde dice la regla', () => {
    // Three units of one product at 1, all for 1: the whole saving of 2 stays on that line.
    const r = aplicarPromociones([linea('a', 1, 3)], [promo('3x1', 1, [[3, ['a']]])], hoy);
    expect(descuentos(r.lineas)).toEqual([2]);
  });

  it('con precios de promoción casi nulos ninguna línea pasa su bruto', () => {
    const lineas = [linea('a', 1, 3), linea('b', 2, 2), linea('c', 1, 1), linea('d', 3, 1)];
    const todos = ['a', 'b', 'c', 'd'];
    for (let precio = 1; precio <= 6; precio++) {
      const promociones = [promo('uno', precio, [[1, ['a', 'c']], [1, ['b']], [1, todos]]), promo('dos', 1, [[2, todos]])];
      const r = aplicarPromociones(lineas, promociones, hoy);
      for (const l of r.lineas) expect(l.descuento ?? 0).toBeLessThanOrEqual(brutoLinea(l));
      const total = r.aplicadas.reduce((s, a) => s + a.ahorro, 0);
      expect(descuentos(r.lineas).reduce((s, d) => s + d, 0)).toBe(total);
    }
  });
});
