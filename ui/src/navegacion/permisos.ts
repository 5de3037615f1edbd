// Roles, the actions under permission and the screens of the page with what each needs.
// The core's `autorizar` accepts the same table: only an administrator for
// "administrar_usuarios", an administrator or a supervisor for every other action.

import type { Rol } from '../registros';

export const etiquetaRol: Readonly<Record<Rol, string>> = {
  administrador: 'Administrador',
  supervisor: 'Supervisor',
  cajero: 'Cajero',
};

export type Accion =
  | 'devolucion'
  | 'descuento'
  | 'salida_dinero'
  | 'reporte_dia'
  | 'productos'
  | 'compras'
  | 'mermas'
  | 'inventario'
  | 'administrar_usuarios';

// What the authorisation dialog puts into "Para {frase} se necesita el PIN…".
export const fraseAccion: Readonly<Record<Accion, string>> = {
  devolucion: 'hacer una devolución o anulación',
  descuento: 'aplicar un descuento',
  salida_dinero: 'sacar dinero de la caja',
  reporte_dia: 'ver las ventas del día',
  productos: 'crear o modificar productos',
  compras: 'registrar compras a proveedores',
  mermas: 'registrar mermas',
  inventario: 'hacer inventario',
  administrar_usuarios: 'administrar usuarios',
};

const todas = Object.keys(fraseAccion) as Accion[];

export const permisosPorRol: Readonly<Record<Rol, readonly Accion[]>> = {
  administrador: todas,
  supervisor: todas.filter((a) => a !== 'administrar_usuarios'),
  cajero: [],
};

export function tienePermiso(rol: Rol, accion: Accion): boolean {
  return permisosPorRol[rol]?.includes(accion) ?? false;
}

export type Destino =
  | 'caja'
  | 'arqueo'
  | 'reporte'
  | 'usuarios'
  | 'cuenta'
  | 'productos'
  | 'compras'
  | 'ganancias'
  | 'pagos'
  | 'mermas'
  | 'inventario'
  | 'sugeridos'
  | 'promociones'
  | 'clientes';

interface DatosDestino {
  accion: Accion | null;
  // Where "back" leads: the screen it was opened from, or always home.
  regreso: 'origen' | 'inicio';
}

export const destinos: Readonly<Record<Destino, DatosDestino>> = {
  caja: { accion: null, regreso: 'inicio' },
  arqueo: { accion: null, regreso: 'origen' },
  reporte: { accion: 'reporte_dia', regreso: 'origen' },
  usuarios: { accion: 'administrar_usuarios', regreso: 'inicio' },
  cuenta: { accion: null, regreso: 'origen' },
  productos: { accion: 'productos', regreso: 'origen' },
  compras: { accion: 'compras', regreso: 'origen' },
  ganancias: { accion: 'reporte_dia', regreso: 'origen' },
  pagos: { accion: 'compras', regreso: 'origen' },
  mermas: { accion: 'mermas', regreso: 'origen' },
  inventario: { accion: 'inventario', regreso: 'origen' },
  sugeridos: { accion: 'compras', regreso: 'origen' },
  promociones: { accion: 'productos', regreso: 'origen' },
  clientes: { accion: null, regreso: 'origen' },
};

export const todosLosDestinos = Object.keys(destinos) as Destino[];

export function esDestino(pantalla: string): pantalla is Destino {
  return Object.hasOwn(destinos, pantalla);
}
