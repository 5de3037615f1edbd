// The home screen's rules: the greeting, the menu with its keys and who sees each entry,
// the onboarding missions and the example products.

import { tienePermiso, type Accion, type Destino } from '../navegacion/permisos';
import type { NuevoProducto, ProgresoPrimerosPasos, Rol } from '../registros';
import { instanteUtc } from './regionales';

export function saludo(ahora: Date, nombre: string): string {
  const hora = ahora.getHours();
  const parte = hora < 12 ? 'Buenos días' : hora < 20 ? 'Buenas tardes' : 'Buenas noches';
  return `${parte}, ${nombre.trim().split(/\s/)[0]}`;
}

export interface EntradaMenu {
  destino: Destino;
  tecla: string;
  titulo: string;
  detalle: string;
  icono: string; // the emoji the menu names; the screens draw their own line icon for it
  accion: Accion | null; // null: every role sees it
  enCabecera: boolean;
}

function entrada(
  destino: Destino,
  tecla: string,
  titulo: string,
  detalle: string,
  icono: string,
  accion: Accion | null,
  enCabecera = false,
): EntradaMenu {
  return { destino, tecla, titulo, detalle, icono, accion, enCabecera };
}

export const menuInicio: readonly EntradaMenu[] = [
  entrada('caja', '1', 'Vender', 'Abrir la caja', '🛒', null),
  entrada('arqueo', '2', 'Arqueo de caja', 'Contar y cerrar el turno', '💵', null),
  entrada('clientes', 'c', 'Clientes y fiado', 'Lo que te deben y sus pagos', '🤝', null),
  entrada('ganancias', '8', 'Ganancias', 'Utilidad del día, la semana y el mes', '💰', 'reporte_dia'),
  entrada('reporte', '3', 'Ventas del día', 'Totales, horas y productos estrella', '📊', 'reporte_dia'),
  entrada('usuarios', '4', 'Usuarios', 'Cajeros, supervisores y PIN', '👥', 'administrar_usuarios', true),
  entrada('cuenta', '5', 'Mi cuenta y ayuda', 'Soporte, capacitaciones y tus solicitudes', '💬', null, true),
  entrada('productos', '6', 'Productos', 'Crear, buscar y cambiar precios', '🏷️', 'productos'),
  entrada('promociones', 'p', 'Promociones', 'Combos como «jugo + galleta por $1.000»', '🎁', 'productos'),
  entrada('compras', '7', 'Compras', 'Mercadería de los proveedores y su costo', '🚚', 'compras'),
  entrada('sugeridos', 's', 'Pedidos sugeridos', 'Qué pedir a cada proveedor', '🧮', 'compras'),
  entrada('pagos', '9', 'Pagos y caja chica', 'Proveedores por pagar y gastos', '🧾', 'compras'),
  entrada('mermas', '0', 'Mermas', 'Vencidos, dañados o perdidos', '🗑️', 'mermas'),
  entrada('inventario', 'i', 'Inventario', 'Contar lo que hay, general o críticos', '📋', 'inventario'),
];

export function entradasVisibles(rol: Rol, disponibles: readonly Destino[]): EntradaMenu[] {
  return menuInicio.filter(
    (e) => disponibles.includes(e.destino) && (e.accion === null || tienePermiso(rol, e.accion)),
  );
}

// The destination a key opens on the home screen, if any: a plain key (no Alt, Ctrl or
// system key) equal, in lower case, to a visible entry's key.
export function destinoDeTecla(
  tecla: { tecla: string; alt: boolean; ctrl: boolean; meta: boolean },
  visibles: readonly EntradaMenu[],
): Destino | undefined {
  if (tecla.alt || tecla.ctrl || tecla.meta) return undefined;
  const t = tecla.tecla.toLowerCase();
  return visibles.find((e) => e.tecla === t)?.destino;
}

export type IdMision = 'producto' | 'venta' | 'arqueo' | 'equipo';

export interface Mision {
  id: IdMision;
  titulo: string;
  detalle: string;
  destino: Destino;
  hecha: boolean;
}

export function misionesPrimerosPasos(p: ProgresoPrimerosPasos): Mision[] {
  return [
    {
      id: 'producto',
      titulo: 'Agrega tus productos',
      detalle: 'Crea uno con F7 o carga productos de ejemplo para practicar.',
      destino: 'productos',
      hecha: p.productos > 0,
    },
    {
      id: 'venta',
      titulo: 'Haz tu primera venta',
      detalle: 'Escanea o escribe el código, Enter y cobra con F12.',
      destino: 'caja',
      hecha: p.ventas > 0,
    },
    {
      id: 'arqueo',
      titulo: 'Cierra tu primer turno',
      detalle: 'Cuenta el efectivo en el arqueo (Z) y la caja te dice si cuadra.',
      destino: 'arqueo',
      hecha: p.turnosCerrados > 0,
    },
    {
      id: 'equipo',
      titulo: 'Suma a tu equipo',
      detalle: 'Crea un cajero con su propio PIN para saber quién vendió qué.',
      destino: 'usuarios',
      hecha: p.usuarios > 1,
    },
  ];
}

const ejemplos: [codigo: string, nombre: string, precio: number, stock: number, kilos?: true][] = [
  ['EJ01', 'Bebida cola 1,5 L (ejemplo)', 1890, 24],
  ['EJ02', 'Leche entera 1 L (ejemplo)', 1150, 24],
  ['EJ03', 'Arroz grado 1, 1 kg (ejemplo)', 1490, 12],
  ['EJ04', 'Aceite vegetal 1 L (ejemplo)', 2990, 10],
  ['EJ05', 'Fideos 400 g (ejemplo)', 890, 20],
  ['EJ06', 'Galletas de vino (ejemplo)', 650, 30],
  ['EJ07', 'Agua mineral 1,6 L (ejemplo)', 990, 18],
  ['EJ08', 'Huevos, docena (ejemplo)', 3290, 8],
  ['EJ09', 'Chocolate 100 g (ejemplo)', 1290, 15],
  ['EJ10', 'Papel higiénico 4 rollos (ejemplo)', 2490, 10],
  ['EJ11', 'Pan amasado por kilo (ejemplo)', 2400, 5000, true],
  ['EJ12', 'Queso gauda por kilo (ejemplo)', 11990, 2000, true],
];

// The twelve example products, all stamped with the one instant the list is built at.
export function productosEjemplo(nuevoId: () => string, ahora = new Date()): NuevoProducto[] {
  const creadoEn = instanteUtc(ahora);
  return ejemplos.map(([codigo, nombre, precioUnitario, stockInicial, kilos]) => ({
    id: nuevoId(),
    codigo,
    codigoBarras: null,
    nombre,
    precioUnitario,
    stockInicial,
    creadoEn,
    ...(kilos ? { unidad: 'kg' } : {}),
  }));
}
