// For the customers' and the reports' browser tests: signing in as the first administrator,
// and the shop's documents written straight to the core (products, purchases, sales,
// returns, shrinkage, petty cash, a count) with the same record builders the page uses.

import type { Producto, VentaDevolvible } from '../../src/registros';
import { armarDevolucion, armarVenta, type LineaCarrito } from '../../src/reglas/calculo';
import { instanteUtc, reglasRegionales } from '../../src/reglas/regionales';
import type { Nucleo } from './navegador';

export { entrarComoAdministrador, esperarTitulo, titulo } from './pagina';

// The page's money text, for comparing what a screen shows with the core's figures.
export const dinero = (m: number) => new Intl.NumberFormat('es-CL', { style: 'currency', currency: 'CLP', maximumFractionDigits: 0 }).format(m);

// The usage events the page sent, by name.
export function eventos(pedidos: { cmd: string; args: Record<string, unknown> }[]): string[] {
  return pedidos.filter((p) => p.cmd === 'registrar_evento').map((p) => (p.args.evento as { nombre: string }).nombre);
}

export class Tienda {
  #n = 0;
  constructor(readonly nucleo: Nucleo) {}

  #id(): string {
    this.#n += 1;
    return `0195a000-0000-7000-8000-${String(this.#n).padStart(12, '0')}`;
  }

  async ok<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    const r = await this.nucleo.pedir(cmd, args);
    if ('err' in r) throw new Error(`${cmd}: ${r.err}`);
    return r.ok as T;
  }

  async producto(codigo: string, nombre: string, precio: number, unidad = 'u', categoriaId?: string): Promise<Producto> {
    return this.ok<Producto>('crear_producto', {
      terminal: 'CAJA01',
      producto: {
        id: this.#id(),
        codigo,
        codigoBarras: null,
        nombre,
        precioUnitario: precio,
        stockInicial: 0,
        creadoEn: instanteUtc(new Date()),
        unidad,
        ...(categoriaId ? { categoriaId } : {}),
      },
    });
  }

  async categoria(nombre: string, departamento: string): Promise<string> {
    const departamentoId = this.#id();
    const id = this.#id();
    await this.ok('guardar_departamento', { terminal: 'CAJA01', departamento: { id: departamentoId, nombre: departamento } });
    await this.ok('guardar_categoria', { terminal: 'CAJA01', categoria: { id, nombre, departamentoId } });
    return id;
  }

  async proveedor(nombre: string): Promise<string> {
    return (await this.ok<{ id: string }>('crear_proveedor', { nombre, rut: null })).id;
  }

  // A purchase on credit with its invoice: the cost layers the profit report reads.
  async compra(proveedorId: string, lineas: [Producto, number, number][], instante: Date): Promise<void> {
    const costo = ([p, cantidad, unitario]: [Producto, number, number]) =>
      p.unidad === 'kg' ? Math.floor((unitario * cantidad * 2 + 1000) / 2000) : unitario * cantidad;
    const neto = lineas.reduce((s, l) => s + costo(l), 0);
    const iva = Math.round((neto * 19) / 100);
    const id = this.#id();
    await this.ok('registrar_compra', {
      compra: {
        id,
        terminal: 'CAJA01',
        proveedorId,
        tipoDocumento: 'factura',
        folioDocumento: null,
        fechaDocumento: instanteUtc(instante).slice(0, 10),
        pago: 'credito',
        venceEn: null,
        creadaEn: instanteUtc(instante),
        totales: { neto, iva, total: neto + iva },
        lineas: lineas.map(([p, cantidad, costoUnitario]) => ({
          id: this.#id(),
          productoId: p.id,
          cantidad,
          costoUnitario,
          lote: 'sin lote',
          ubicacion: 'bodega principal',
        })),
      },
    });
  }

  async venta(
    lineas: [Producto, number][],
    medio: string,
    instante: Date,
    clienteId?: string,
  ): Promise<{ id: string; folio: string; total: number }> {
    const carrito: LineaCarrito[] = lineas.map(([p, cantidad]) => ({
      productoId: p.id,
      codigo: p.codigo,
      nombre: p.nombre,
      precioUnitario: p.precioUnitario,
      cantidad,
      ...(p.unidad === 'kg' ? { unidad: 'kg' } : {}),
    }));
    const venta = armarVenta('CAJA01', carrito, medio, null, reglasRegionales, instante, clienteId, () => this.#id());
    const folio = await this.ok<string>('registrar_venta', { venta });
    return { id: venta.id, folio, total: venta.totales.total };
  }

  // Returns `cantidad` of the sale's line `linea` (its position).
  async devolucion(ventaId: string, linea: number, cantidad: number, instante: Date): Promise<number> {
    const origen = await this.ok<VentaDevolvible>('obtener_venta', { id: ventaId });
    const devolucion = armarDevolucion({
      origen,
      cantidades: { [origen.lineas[linea].id]: cantidad },
      terminal: 'CAJA01',
      reglas: reglasRegionales,
      instante,
      generarId: () => this.#id(),
    });
    await this.ok('registrar_devolucion', { devolucion });
    return devolucion.totales.total;
  }

  async merma(producto: Producto, cantidad: number, instante: Date): Promise<number> {
    return this.ok<number>('registrar_merma', {
      merma: {
        id: this.#id(),
        terminal: 'CAJA01',
        motivo: 'vencido',
        nota: null,
        creadaEn: instanteUtc(instante),
        lineas: [{ id: this.#id(), productoId: producto.id, cantidad, lote: 'sin lote', ubicacion: 'bodega principal' }],
      },
    });
  }

  async cajaChica(accion: string, monto: number, motivo: string, categoria: string | null = null): Promise<void> {
    await this.ok('operar_caja_chica', {
      terminal: 'CAJA01',
      operacion: { id: this.#id(), accion, monto, motivo, ...(categoria ? { categoria } : {}) },
    });
  }

  // A count of one product that finds `contado` where the stock says more: a shortfall today.
  async tomaConFaltante(producto: Producto, contado: number): Promise<{ valorFaltante: number }> {
    const id = await this.ok<string>('iniciar_inventario', { terminal: 'CAJA01', alcance: 'general' });
    await this.ok('contar_inventario', { inventarioId: id, productoId: producto.id, contado });
    return this.ok('cerrar_inventario', { terminal: 'CAJA01', inventarioId: id });
  }
}
