import { describe, expect, it } from 'vitest';

import { catalogoEventos, crearEvento, remitente } from '../../src/uso/eventos';
import { tutoriales } from '../../src/uso/tutoriales';
import type { Almacenamiento } from '../../src/almacenamiento';

describe('crearEvento', () => {
  it('builds the event with the instant as ISO text and the properties as given', () => {
    const instante = new Date(Date.UTC(2025, 0, 2, 3, 4, 5, 6));
    expect(crearEvento('caja.venta_registrada', { medio: 'efectivo', cantidad_lineas: 3 }, instante)).toEqual({
      nombre: 'caja.venta_registrada',
      ocurridoEn: '2025-01-02T03:04:05.006Z',
      propiedades: { medio: 'efectivo', cantidad_lineas: 3 },
    });
    expect(crearEvento('sesion.cerrada').propiedades).toEqual({});
  });

  it.each([
    ['caja.venta_registrada', { medio: 'efectivo', total: 100 }, 'Propiedad «total» no está en el catálogo para caja.venta_registrada'],
    ['sesion.cerrada', { rol: 'cajero' }, 'Propiedad «rol» no está en el catálogo para sesion.cerrada'],
    ['tutorial.completado', { tutorial: 'x', paso: 'y' }, 'Propiedad «paso» no está en el catálogo para tutorial.completado'],
  ] as const)('%s with %o fails', (nombre, propiedades, texto) => {
    expect(() => crearEvento(nombre, propiedades)).toThrow(texto);
  });

  it('the catalogue holds the 63 names', () => {
    expect(catalogoEventos.size).toBe(63);
    expect(catalogoEventos.get('autorizacion.solicitada')).toEqual(['accion', 'resultado']);
  });

  it('a sender never throws: a refused store and a key outside the catalogue are both ignored', async () => {
    const enviados: unknown[] = [];
    const almacenamiento = {
      registrarEvento: (e: unknown) => (enviados.push(e), Promise.reject('La base local quedó bloqueada')),
    } as unknown as Almacenamiento;
    const registrar = remitente(almacenamiento);
    expect(() => registrar('sesion.iniciada', { rol: 'cajero' })).not.toThrow();
    expect(() => registrar('sesion.cerrada', { sobra: 1 })).not.toThrow();
    await new Promise((r) => setTimeout(r, 0));
    expect(enviados).toHaveLength(1);
  });
});

describe('the guides', () => {
  const guias = Object.entries(tutoriales);

  it('eighteen guides with 57 steps, each keyed by its screen', () => {
    expect(guias).toHaveLength(18);
    expect(guias.reduce((s, [, g]) => s + g.pasos.length, 0)).toBe(57);
    for (const [clave, g] of guias) {
      expect(g.pantalla).toBe(clave);
      expect(g.id).toBe(clave === 'reporte_dia' ? 'reporte-dia' : clave);
      expect(new Set(g.pasos.map((p) => p.id)).size).toBe(g.pasos.length);
      for (const p of g.pasos) expect(p.texto.length).toBeGreaterThan(20);
    }
  });

  it.each([
    ['ingreso', 1, ['usuario:ingreso-usuarios', 'pin:ingreso-pin']],
    ['inicio', 2, ['resumen:inicio-resumen', 'accesos:inicio-accesos', 'administracion:inicio-administracion']],
    ['usuarios', 1, ['lista:usuarios-lista', 'formulario:usuarios-formulario', 'rol:usuarios-rol']],
    ['productos', 3, ['buscar:productos-buscar', 'nuevo:productos-nuevo', 'categorias:productos-categorias', 'formulario:productos-lista-ayuda']],
  ])('%s, version %i, steps and anchors', (clave, version, pasos) => {
    const g = tutoriales[clave];
    expect(g.version).toBe(version);
    expect(g.pasos.map((p) => `${p.id}:${p.objetivo}`)).toEqual(pasos);
  });

  it('every anchor follows its screen', () => {
    for (const [, g] of guias) {
      const prefijo = g.id === 'reporte-dia' ? 'reporte-' : `${g.pantalla}-`;
      for (const p of g.pasos) expect(p.objetivo.startsWith(prefijo)).toBe(true);
    }
  });
});
