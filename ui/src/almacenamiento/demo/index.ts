// `AlmacenamientoDemo`, the in-memory storage of a page that runs without the shell (in an
// ordinary browser): the till's side of the core, closely enough for every screen to work,
// but simpler — no cost layers, no outbox, no lock-out, no total checks — and forgotten on
// reload. Nothing is sent anywhere. Each area of the storage is one file beside this one,
// working on the one set of collections of `estado.ts`.

import { unirAreas, type Almacenamiento, type AreasAlmacenamiento } from '../almacenamiento';
import type * as R from '../../registros';
import { catalogoDemo } from './catalogo';
import { comprasDemo } from './compras';
import { EstadoDemo, type OpcionesDemo } from './estado';
import { inventarioDemo } from './inventario';
import { nubeDemo } from './nube';
import { reportesDemo } from './reportes';
import { agregarUsuario, usuariosDemo } from './usuarios';
import { ventasDemo } from './ventas';

export type { OpcionesDemo } from './estado';

// An in-store code with a valid check digit, shared by the two colas: one scan, two products.
export const codigoBarrasDemo = '2000000000015';

const catalogoInicial: [nombre: string, precio: number, stock: number][] = [
  ['Bebida cola 1,5 L', 1890, 24],
  ['Leche entera 1 L', 1150, 36],
  ['Arroz grado 1 1 kg', 1490, 18],
  ['Aceite vegetal 1 L', 2990, 12],
  ['Fideos spaghetti 400 g', 890, 40],
  ['Galletas de vino', 650, 30],
  ['Chicle', 135, 100],
  ['Caramelo', 25, 200],
  ['Agua mineral 1,6 L', 990, 3],
  ['Bebida cola zero 1,5 L', 1890, 12],
];

export const productosDemo: readonly R.Producto[] = catalogoInicial.map(([nombre, precioUnitario, stock], i) => {
  const n = i + 1;
  return {
    id: `demo-${n}`,
    codigo: String(1000 + n),
    codigoBarras: n === 1 || n === 10 ? codigoBarrasDemo : null,
    nombre,
    precioUnitario,
    stock,
    unidad: 'u',
  };
});

const areasDemo: AreasAlmacenamiento<EstadoDemo> = {
  usuarios: usuariosDemo,
  nube: nubeDemo,
  catalogo: catalogoDemo,
  ventas: ventasDemo,
  compras: comprasDemo,
  inventario: inventarioDemo,
  reportes: reportesDemo,
};

// A class, so that `new` makes one and the root can tell the demonstration by it; each one
// is given the operations of the areas (the interface of the same name tells the compiler so).
export interface AlmacenamientoDemo extends Almacenamiento {}

export class AlmacenamientoDemo {
  // Every usage event received and every receipt "printed", for whoever shows the demo.
  readonly eventos: R.Evento[];
  readonly tickets: { lineas: string[]; abrirCajon: boolean }[];

  constructor(productos: readonly R.Producto[] = productosDemo, opciones: OpcionesDemo = {}) {
    const estado = new EstadoDemo(productos, opciones);
    this.eventos = estado.eventos;
    this.tickets = estado.tickets;
    Object.assign(this, unirAreas(areasDemo, estado, async () => opciones.actualizacion ?? null));
    for (const u of opciones.usuarios ?? []) agregarUsuario(estado, u, false);
  }
}
