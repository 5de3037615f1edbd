import { describe, expect, it } from 'vitest';

import { todosLosDestinos } from '../../src/navegacion/permisos';
import type { Rol } from '../../src/registros';
import {
  destinoDeTecla,
  entradasVisibles,
  misionesPrimerosPasos,
  productosEjemplo,
  saludo,
} from '../../src/reglas/inicio';

describe('the greeting by the local hour', () => {
  it.each([
    [0, 'Buenos días, Ana'],
    [11, 'Buenos días, Ana'],
    [12, 'Buenas tardes, Ana'],
    [19, 'Buenas tardes, Ana'],
    [20, 'Buenas noches, Ana'],
    [23, 'Buenas noches, Ana'],
  ])('at %i:59 h', (hora, esperado) => {
    expect(saludo(new Date(2025, 4, 6, hora, 59), 'Ana Soto')).toBe(esperado);
  });

  it('takes the name up to its first space', () => {
    expect(saludo(new Date(2025, 4, 6, 9), 'María José Pérez')).toBe('Buenos días, María');
    expect(saludo(new Date(2025, 4, 6, 9), 'Ñuño')).toBe('Buenos días, Ñuño');
  });
});

const tecla = (t: string, mod: Partial<{ alt: boolean; ctrl: boolean; meta: boolean }> = {}) => ({
  tecla: t,
  alt: false,
  ctrl: false,
  meta: false,
  ...mod,
});

describe('home keys per role', () => {
  // [role, key, destination opened or undefined]
  it.each([
    ['cajero', '1', 'caja'],
    ['cajero', '2', 'arqueo'],
    ['cajero', 'c', 'clientes'],
    ['cajero', 'C', 'clientes'],
    ['cajero', '5', 'cuenta'],
    ['cajero', '8', undefined], // profit: not visible to a cashier
    ['cajero', '3', undefined],
    ['cajero', '4', undefined],
    ['cajero', 'p', undefined],
    ['cajero', '0', undefined],
    ['supervisor', '8', 'ganancias'],
    ['supervisor', '3', 'reporte'],
    ['supervisor', 'i', 'inventario'],
    ['supervisor', 'S', 'sugeridos'],
    ['supervisor', '4', undefined], // users: administrators only
    ['administrador', '4', 'usuarios'],
    ['administrador', '6', 'productos'],
    ['administrador', '7', 'compras'],
    ['administrador', '9', 'pagos'],
    ['administrador', '0', 'mermas'],
    ['administrador', 'x', undefined],
    ['administrador', 'Enter', undefined],
  ] as [Rol, string, string | undefined][])('%s pressing %s opens %s', (rol, t, esperado) => {
    expect(destinoDeTecla(tecla(t), entradasVisibles(rol, todosLosDestinos))).toBe(esperado);
  });

  it.each([{ alt: true }, { ctrl: true }, { meta: true }])('a key held with %o opens nothing', (mod) => {
    expect(destinoDeTecla(tecla('1', mod), entradasVisibles('administrador', todosLosDestinos))).toBeUndefined();
  });

  it('an entry whose destination is not available is neither shown nor keyed', () => {
    const visibles = entradasVisibles('administrador', ['caja', 'clientes']);
    expect(visibles.map((e) => e.destino)).toEqual(['caja', 'clientes']);
    expect(destinoDeTecla(tecla('2'), visibles)).toBeUndefined();
  });

  it.each([
    ['cajero', ['caja', 'arqueo', 'clientes', 'cuenta']],
    ['supervisor', todosLosDestinos.filter((d) => d !== 'usuarios')],
    ['administrador', todosLosDestinos],
  ] as [Rol, string[]][])('%s sees its entries', (rol, esperados) => {
    expect(entradasVisibles(rol, todosLosDestinos).map((e) => e.destino).sort()).toEqual([...esperados].sort());
  });
});

describe('onboarding', () => {
  it.each([
    [{ productos: 0, ventas: 0, turnosCerrados: 0, usuarios: 1 }, []],
    [{ productos: 1, ventas: 0, turnosCerrados: 0, usuarios: 1 }, ['producto']],
    [{ productos: 0, ventas: 1, turnosCerrados: 1, usuarios: 1 }, ['venta', 'arqueo']],
    [{ productos: 0, ventas: 0, turnosCerrados: 0, usuarios: 2 }, ['equipo']],
    [{ productos: 3, ventas: 5, turnosCerrados: 2, usuarios: 4 }, ['producto', 'venta', 'arqueo', 'equipo']],
  ])('progress %o has these missions done: %j', (progreso, hechas) => {
    const misiones = misionesPrimerosPasos({ ...progreso, oculto: false });
    expect(misiones.map((m) => m.id)).toEqual(['producto', 'venta', 'arqueo', 'equipo']);
    expect(misiones.filter((m) => m.hecha).map((m) => m.id)).toEqual(hechas);
  });

  it('the twelve examples share one instant, and only the two sold by weight carry a unit', () => {
    let n = 0;
    const ejemplos = productosEjemplo(() => `id-${++n}`, new Date(Date.UTC(2025, 4, 6, 13, 5, 9, 7)));
    expect(ejemplos).toHaveLength(12);
    expect(new Set(ejemplos.map((e) => e.creadoEn))).toEqual(new Set(['2025-05-06T13:05:09.007Z']));
    expect(new Set(ejemplos.map((e) => e.id)).size).toBe(12);
    expect(ejemplos.every((e) => e.nombre.endsWith('(ejemplo)') && e.codigoBarras === null)).toBe(true);
    expect(ejemplos.filter((e) => 'unidad' in e).map((e) => [e.codigo, e.unidad, e.stockInicial])).toEqual([
      ['EJ11', 'kg', 5000],
      ['EJ12', 'kg', 2000],
    ]);
  });
});
