// The demonstration's data, all in memory: what the core keeps in its database, held here as
// plain collections that every area of the demonstration reads and changes, with the few
// helpers that several areas share (pack data, the cost of a quantity, a stock movement).

import type { OfertaActualizacion } from '../almacenamiento';
import type * as R from '../../registros';
import { instanteUtc, montoLinea } from '../../reglas/regionales';

export interface OpcionesDemo {
  usuarios?: readonly R.NuevoUsuario[];
  ayudaRemota?: R.AyudaRemota;
  balanza?: R.ConfigBalanza | null;
  tramaBalanza?: string | null;
  actualizacion?: OfertaActualizacion | null;
  solicitudesNube?: readonly R.SolicitudNube[];
}

export interface UsuarioDemo extends R.Usuario {
  pin: string;
}

export interface MovimientoStock {
  productoId: string;
  fecha: string;
  tipo: string;
  documento: string | null;
  cantidad: number;
  costo: number | null;
}

export interface ProveedorDemo extends R.Proveedor {
  plazoEntrega: number;
  diasCobertura: number;
}

export interface TurnoDemo {
  turnoId: string;
  numero: number;
  abiertoEn: string;
  fondoInicial: number;
  ventas: number;
  porMedio: Map<string, number>;
  entradas: number;
  salidas: number;
}

export interface ClienteDemo {
  id: string;
  nombre: string;
  rut: string | null;
  telefono: string | null;
  limiteCredito: number;
  cuenta: R.MovimientoCuenta[]; // newest first
}

export interface LineaReporte {
  productoId: string;
  codigo: string;
  nombre: string;
  cantidad: number;
  subtotal: number;
  costo: number | null;
  tasaIvaPb: number;
}

export interface DocumentoReporte {
  tipo: 'venta' | 'devolucion';
  creadaEn: string;
  total: number;
  neto: number;
  iva: number;
  pagos: { medio: string; totalCobrado: number }[];
  lineas: LineaReporte[];
}

export const espanol = new Intl.Collator('es');

// Byte order of two texts (identifiers, YYYY-MM-DD dates).
export function textoAntes(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

export function copia<T>(valor: T): T {
  return structuredClone(valor);
}

export function ahora(): string {
  return instanteUtc(new Date());
}

export class EstadoDemo {
  readonly opciones: OpcionesDemo;
  // Every usage event received and every receipt "printed", for whoever shows the demo.
  readonly eventos: R.Evento[] = [];
  readonly tickets: { lineas: string[]; abrirCajon: boolean }[] = [];

  // Users.
  readonly usuarios: UsuarioDemo[] = [];
  sesion: UsuarioDemo | null = null;

  // Support and onboarding.
  readonly solicitudes: R.ResumenSolicitud[] = [];
  primerosPasosOcultos = false;

  // Catalogue.
  readonly catalogo = new Map<string, R.Producto>();
  readonly categorias = new Map<string, { id: string; nombre: string; departamentoId: string | null }>();
  readonly departamentos = new Map<string, { id: string; nombre: string }>();
  readonly promociones = new Map<string, R.Promocion>();
  readonly recetas = new Map<string, { productoId: string; cantidad: number }[]>();

  // Stock: the ledger of every movement, oldest first.
  readonly libro: MovimientoStock[] = [];

  // The till: documents, shifts, customers.
  readonly recientes: R.VentaReciente[] = [];
  readonly devolvibles = new Map<string, R.VentaDevolvible>();
  readonly reporte: DocumentoReporte[] = [];
  readonly folios = new Map<string, number>();
  readonly turnos = new Map<string, TurnoDemo>();
  readonly turnosAbiertos = new Map<string, number>(); // terminal → shifts opened
  readonly clientes: ClienteDemo[] = [];
  readonly clienteDeVenta = new Map<string, string>();

  // Purchasing.
  readonly ultimoCosto = new Map<string, number>();
  readonly ultimoProveedor = new Map<string, string>(); // product → supplier of its last purchase
  readonly proveedores: ProveedorDemo[] = [];
  readonly compras: R.CompraReciente[] = []; // newest first
  readonly cuentas = new Map<string, R.CuentaPorPagar>(); // purchase id → payable, in order of purchase
  readonly cajaChica: R.MovimientoCajaChica[] = []; // newest first

  // Shrinkage and counts.
  readonly mermas: (R.MermaReciente & { fecha: string })[] = []; // newest first, with the local date
  inventario: R.InventarioAbierto | null = null;
  readonly faltantes: { fecha: string; valor: number }[] = []; // shortage value of each closed count

  constructor(productos: readonly R.Producto[], opciones: OpcionesDemo) {
    this.opciones = opciones;
    const epoca = instanteUtc(new Date(0));
    for (const p of productos) {
      this.catalogo.set(p.id, copia(p));
      this.libro.push({ productoId: p.id, fecha: epoca, tipo: 'ajuste_inicial', documento: null, cantidad: p.stock, costo: null });
    }
  }

  // The product as searches answer it, with its pack data.
  comoProducto(p: R.Producto): R.Producto {
    const r = copia(p);
    const receta = this.recetas.get(p.id);
    if (!receta) return r;
    r.esPack = true;
    r.stock = Math.min(...receta.map((c) => Math.trunc((this.catalogo.get(c.productoId)?.stock ?? 0) / c.cantidad)));
    return r;
  }

  // The last purchase cost applied to a quantity; null when never bought.
  costoDe(productoId: string, cantidad: number): number | null {
    const costo = this.ultimoCosto.get(productoId);
    if (costo === undefined) return null;
    return montoLinea(costo, cantidad, this.catalogo.get(productoId)?.unidad ?? 'u');
  }

  // A movement of a product still in the catalogue: its stock and the ledger.
  moverStock(productoId: string, cantidad: number, fecha: string, tipo: string, documento: string | null, costo: number | null) {
    const p = this.catalogo.get(productoId);
    if (!p) return;
    p.stock += cantidad;
    this.libro.push({ productoId, fecha, tipo, documento, cantidad, costo });
  }
}
