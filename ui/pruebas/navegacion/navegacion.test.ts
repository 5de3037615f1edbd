import { describe, expect, it } from 'vitest';

import { abrir, volver, type EstadoNavegacion } from '../../src/navegacion/navegacion';
import { destinos, tienePermiso, todosLosDestinos, type Accion } from '../../src/navegacion/permisos';
import { PuertaAutorizacion } from '../../src/navegacion/puerta';
import type { Rol } from '../../src/registros';
import type { Propiedades } from '../../src/uso/eventos';

// The gate with a recording sender; `abrirDestino` follows the root's algorithm.
function puertaDePrueba() {
  const eventos: [string, Propiedades | undefined][] = [];
  const dialogos: (Accion | null)[] = [];
  const puerta = new PuertaAutorizacion(
    (a) => dialogos.push(a),
    (nombre, propiedades) => eventos.push([nombre, propiedades]),
  );
  return { puerta, eventos, dialogos };
}

async function abrirDestino(puerta: PuertaAutorizacion, rol: Rol, destino: (typeof todosLosDestinos)[number]) {
  const accion = destinos[destino].accion;
  return accion === null ? true : puerta.autorizar(rol, accion);
}

const enEspera = () => new Promise((r) => setTimeout(r, 0));

describe('role × destination', () => {
  // The destinations that ask a role for a supervisor's PIN.
  const conDialogo: Record<Rol, string[]> = {
    administrador: [],
    supervisor: ['usuarios'],
    cajero: ['reporte', 'usuarios', 'productos', 'compras', 'ganancias', 'pagos', 'mermas', 'inventario', 'sugeridos', 'promociones'],
  };

  for (const rol of ['administrador', 'supervisor', 'cajero'] as Rol[]) {
    it.each(todosLosDestinos)(`${rol} opening %s`, async (destino) => {
      const pide = conDialogo[rol].includes(destino);
      for (const concedida of [true, false]) {
        const { puerta, eventos, dialogos } = puertaDePrueba();
        let respuesta: boolean | undefined;
        abrirDestino(puerta, rol, destino).then((r) => (respuesta = r));
        await enEspera();
        if (!pide) {
          expect(respuesta).toBe(true);
          expect(dialogos).toEqual([]);
          expect(eventos).toEqual([]);
          return;
        }
        const accion = destinos[destino].accion!;
        expect(respuesta).toBeUndefined(); // waiting on the dialog
        expect(puerta.pendiente).toBe(accion);
        puerta.cerrar(concedida);
        await enEspera();
        expect(respuesta).toBe(concedida);
        expect(dialogos).toEqual([accion, null]);
        expect(eventos).toEqual([
          ['autorizacion.solicitada', { accion, resultado: concedida ? 'autorizada' : 'rechazada' }],
        ]);
        expect(puerta.pendiente).toBeNull();
      }
    });
  }

  it('nobody signed in is asked like a cashier', async () => {
    const { puerta, dialogos } = puertaDePrueba();
    const r = puerta.autorizar(null, 'descuento');
    expect(dialogos).toEqual(['descuento']);
    puerta.cerrar(true);
    expect(await r).toBe(true);
  });

  it('one authorisation at a time: a second request while the dialog is open is a no', async () => {
    const { puerta, eventos } = puertaDePrueba();
    const primera = puerta.autorizar('cajero', 'devolucion');
    expect(await puerta.autorizar('cajero', 'descuento')).toBe(false);
    expect(puerta.pendiente).toBe('devolucion');
    puerta.cerrar(false);
    puerta.cerrar(true); // a late second close changes nothing
    expect(await primera).toBe(false);
    expect(eventos).toHaveLength(1);
  });

  it.each([
    ['supervisor', 'administrar_usuarios', false],
    ['supervisor', 'salida_dinero', true],
    ['supervisor', 'descuento', true],
    ['administrador', 'administrar_usuarios', true],
    ['cajero', 'devolucion', false],
  ] as [Rol, Accion, boolean][])('tienePermiso(%s, %s) is %s', (rol, accion, esperado) => {
    expect(tienePermiso(rol, accion)).toBe(esperado);
  });
});

describe('going back', () => {
  const desde = (pantalla: EstadoNavegacion['pantalla']): EstadoNavegacion => ({ pantalla, origen: 'inicio' });

  it.each([
    // [screen left, destination opened, shown after "back"]
    ['caja', 'arqueo', 'caja'],
    ['inicio', 'arqueo', 'inicio'],
    ['caja', 'reporte', 'caja'],
    ['caja', 'compras', 'caja'],
    ['caja', 'mermas', 'caja'],
    ['inicio', 'clientes', 'inicio'],
    ['caja', 'usuarios', 'inicio'], // the users screen always goes home
    ['inicio', 'caja', 'inicio'],
  ] as const)('left %s, opened %s: back shows %s', (dejada, destino, esperada) => {
    expect(volver(abrir(desde(dejada), destino)).pantalla).toBe(esperada);
  });

  it('a destination opened from home returns home even after the sale screen was visited', () => {
    let n = abrir(desde('inicio'), 'caja');
    n = abrir(n, 'arqueo');
    n = volver(n); // back to the sale screen
    n = volver(n); // the sale screen goes home
    expect(n.pantalla).toBe('inicio');
    n = volver(abrir(n, 'productos'));
    expect(n.pantalla).toBe('inicio');
  });

  it('home, the sign-in and the start-up screen have no "back"', () => {
    for (const p of ['inicio', 'ingreso', 'presentacion'] as const) expect(volver(desde(p)).pantalla).toBe(p);
  });
});
