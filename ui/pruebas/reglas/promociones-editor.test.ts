import { describe, expect, it } from 'vitest';

import {
  aplicarPromociones,
  borradorDe,
  datosDeBorrador,
  nuevoBorrador,
  resumenGrupos,
  validarPromocion,
} from '../../src/reglas/promociones';
import type { DatosPromocion, Promocion } from '../../src/registros';

const grupo = (nombre: string, cantidad: number, productoIds: string[]) => ({ nombre, cantidad, productoIds });
const base: DatosPromocion = {
  id: 'p1',
  nombre: 'Jugo + galleta',
  precio: 1000,
  activa: true,
  desde: null,
  hasta: null,
  grupos: [grupo('Jugo', 1, ['j1', 'j2']), grupo('Galleta', 1, ['g1'])],
};

describe('validarPromocion', () => {
  it.each<[string, Partial<DatosPromocion>, string | undefined]>([
    ['a valid promotion', {}, undefined],
    ['a single letter', { nombre: ' J ' }, 'Ponle un nombre a la promoción'],
    ['price 0 (empty field)', { precio: 0 }, 'El precio debe ser mayor que cero'],
    ['price fractional', { precio: 9.5 }, 'El precio debe ser mayor que cero'],
    ['no group', { grupos: [] }, 'Agrega al menos un grupo de productos'],
    ['a blank group name', { grupos: [grupo('  ', 1, ['j1'])] }, 'Cada grupo necesita un nombre'],
    ['units empty', { grupos: [grupo(' Jugo ', 0, ['j1'])] }, 'La cantidad de « Jugo » debe ser mayor que cero'],
    ['no product', { grupos: [grupo('Jugo', 1, ['j1']), grupo('Galleta', 2, [])] }, 'Elige los productos de «Galleta»'],
    ['groups checked in order', { grupos: [grupo('A', 0, []), grupo('', 1, [])] }, 'La cantidad de «A» debe ser mayor que cero'],
    ['only hasta', { hasta: '2025-03-31' }, undefined],
    ['only desde', { desde: '2025-03-01' }, undefined],
    ['equal dates', { desde: '2025-03-01', hasta: '2025-03-01' }, undefined],
    ['desde after hasta', { desde: '2025-03-02', hasta: '2025-03-01' }, 'La fecha de término es anterior al inicio'],
    ['a malformed date', { desde: '2025-3-01' }, 'Fecha inválida'],
    ['a malformed hasta', { hasta: '01-03-2025' }, 'Fecha inválida'],
    ['dates checked after groups', { desde: 'x', grupos: [] }, 'Agrega al menos un grupo de productos'],
  ])('%s', (_caso, cambios, esperado) => {
    expect(validarPromocion({ ...base, ...cambios })).toBe(esperado);
  });
});

describe('resumenGrupos', () => {
  const p = (grupos: [string, number, number][]) => ({
    grupos: grupos.map(([nombre, cantidad, n]) => ({ nombre, cantidad, productos: Array.from({ length: n }, () => ({})) })),
  });
  it.each<[[string, number, number][], string]>([
    [[['Jugo', 1, 1]], '1 Jugo (1 opción)'],
    [[['Chocolate', 3, 4]], '3 Chocolate (4 opciones)'],
    [
      [
        ['Jugo', 1, 2],
        ['Galleta', 1, 1],
      ],
      '1 Jugo (2 opciones) + 1 Galleta (1 opción)',
    ],
    [[], ''],
  ])('%j', (grupos, texto) => {
    expect(resumenGrupos(p(grupos))).toBe(texto);
  });
});

describe('the working copy', () => {
  it('a new one has a name and price to fill, is active and holds one empty group', () => {
    const b = nuevoBorrador();
    expect(b).toMatchObject({ nombre: '', precio: '', activa: true, desde: '', hasta: '' });
    expect(b.grupos).toHaveLength(1);
    expect(b.grupos[0]).toMatchObject({ nombre: '', cantidad: '1', productos: [] });
    expect(nuevoBorrador().id).not.toBe(b.id);
  });

  it('a stored promotion goes to texts and back unchanged; an empty field counts as 0, an empty date as null', () => {
    const guardada: Promocion = {
      id: 'p9',
      nombre: 'Tres chocolates',
      precio: 1000,
      activa: false,
      desde: '2025-03-01',
      hasta: null,
      grupos: [{ nombre: 'Chocolate', cantidad: 3, productos: [{ id: 'c1', codigo: '10', nombre: 'Chocolate blanco' }] }],
    };
    const b = borradorDe(guardada);
    expect(b).toMatchObject({ precio: '1000', desde: '2025-03-01', hasta: '' });
    expect(b.grupos[0].cantidad).toBe('3');
    expect(datosDeBorrador(b)).toEqual({
      id: 'p9',
      nombre: 'Tres chocolates',
      precio: 1000,
      activa: false,
      desde: '2025-03-01',
      hasta: null,
      grupos: [{ nombre: 'Chocolate', cantidad: 3, productoIds: ['c1'] }],
    });
    const vacio = datosDeBorrador({ ...b, nombre: ' x ', precio: '', grupos: [{ ...b.grupos[0], cantidad: '' }] });
    expect(vacio).toMatchObject({ nombre: ' x ', precio: 0, grupos: [{ cantidad: 0 }] });
  });

  it('what the editor saves, listed back, is what the engine applies to a cart', () => {
    const datos = datosDeBorrador({
      ...nuevoBorrador(),
      nombre: 'Jugo + galleta',
      precio: '1000',
      grupos: [
        { clave: 'a', nombre: 'Jugo', cantidad: '1', productos: [{ id: 'j', codigo: '1', nombre: 'Jugo' }] },
        { clave: 'b', nombre: 'Galleta', cantidad: '1', productos: [{ id: 'g', codigo: '2', nombre: 'Galleta' }] },
      ],
    });
    expect(validarPromocion(datos)).toBeUndefined();
    const listada: Promocion = {
      id: datos.id,
      nombre: datos.nombre,
      precio: datos.precio,
      activa: datos.activa,
      desde: datos.desde ?? null,
      hasta: datos.hasta ?? null,
      grupos: datos.grupos.map((g) => ({ nombre: g.nombre, cantidad: g.cantidad, productos: g.productoIds.map((id) => ({ id, codigo: id, nombre: id })) })),
    };
    const carrito = [
      { productoId: 'j', codigo: '1', nombre: 'Jugo', precioUnitario: 700, cantidad: 1 },
      { productoId: 'g', codigo: '2', nombre: 'Galleta', precioUnitario: 650, cantidad: 1 },
    ];
    const r = aplicarPromociones(carrito, [listada], '2025-03-07');
    expect(r.aplicadas).toEqual([{ promocionId: datos.id, nombre: 'Jugo + galleta', veces: 1, ahorro: 350 }]);
  });
});
