// The till of the demonstration: product search, sales and returns with their folios, the
// shifts and their cash, customers with their credit accounts, the printer and the scale.

import type { AlmacenamientoVentas } from '../almacenamiento';
import type * as R from '../../registros';
import { sumarConteo, validarMovimientoCaja } from '../../reglas/arqueo';
import { comoDevolvible, dentroDelLimite } from '../../reglas/calculo';
import { ahora, copia, espanol, textoAntes, type ClienteDemo, type EstadoDemo, type LineaReporte, type TurnoDemo } from './estado';

// Lower case without marks: "Ñ" and "ñ" become "n", "Á" becomes "a".
export function normalizarTexto(texto: string): string {
  return texto.toLowerCase().normalize('NFD').replace(/\p{M}/gu, '');
}

export function coincideProducto(producto: Pick<R.Producto, 'nombre' | 'codigo'>, texto: string): boolean {
  const palabras = normalizarTexto(texto).split(/\s+/).filter(Boolean);
  if (palabras.length === 0) return false;
  const nombre = normalizarTexto(producto.nombre);
  return (
    palabras.every((p) => nombre.includes(p)) || normalizarTexto(producto.codigo).startsWith(normalizarTexto(texto.trim()))
  );
}

export function validarFondoSiguiente(contado: number, fondo: number): string | undefined {
  if (!Number.isInteger(fondo) || fondo < 0) return 'El fondo para el próximo turno debe ser un monto positivo';
  if (fondo > contado) return 'El fondo para el próximo turno no puede ser mayor que lo contado';
  return undefined;
}

export function calcularEfectivoEsperado(turno: {
  fondoInicial: number;
  porMedio: ReadonlyMap<string, number>;
  entradas: number;
  salidas: number;
}): number {
  return turno.fondoInicial + (turno.porMedio.get('efectivo') ?? 0) + turno.entradas - turno.salidas;
}

function sumaCobrada(pagos: readonly { totalCobrado: number }[]): number {
  return pagos.reduce((s, p) => s + p.totalCobrado, 0);
}

// Each stock movement of `cantidad` of a line's product: its components for a pack.
function moverLinea(e: EstadoDemo, productoId: string, cantidad: number, fecha: string, tipo: string, documento: string, costear: boolean) {
  const receta = e.recetas.get(productoId);
  const partes = receta ? receta.map((c) => ({ id: c.productoId, cantidad: c.cantidad * cantidad })) : [{ id: productoId, cantidad }];
  for (const parte of partes) {
    const costo = costear ? e.costoDe(parte.id, Math.abs(parte.cantidad)) : null;
    e.moverStock(parte.id, parte.cantidad, fecha, tipo, documento, costo);
  }
}

// Sales and returns of a terminal share one numbering.
function siguienteFolio(e: EstadoDemo, terminal: string): string {
  const n = (e.folios.get(terminal) ?? 0) + 1;
  e.folios.set(terminal, n);
  return `${terminal}-${String(n).padStart(6, '0')}`;
}

// The terminal's open shift; the first document or cash movement of a terminal opens one.
function turno(e: EstadoDemo, terminal: string, instante: string, fondoInicial = 0): TurnoDemo {
  const abierto = e.turnos.get(terminal);
  if (abierto) return abierto;
  const numero = (e.turnosAbiertos.get(terminal) ?? 0) + 1;
  e.turnosAbiertos.set(terminal, numero);
  const nuevo: TurnoDemo = {
    turnoId: `turno-${terminal}-${numero}`,
    numero,
    abiertoEn: instante,
    fondoInicial,
    ventas: 0,
    porMedio: new Map(),
    entradas: 0,
    salidas: 0,
  };
  e.turnos.set(terminal, nuevo);
  return nuevo;
}

function saldo(c: ClienteDemo): number {
  return c.cuenta.reduce((s, m) => s + (m.tipo === 'cargo' ? m.monto : -m.monto), 0);
}

function comoCliente(c: ClienteDemo): R.Cliente {
  return { id: c.id, nombre: c.nombre, rut: c.rut, telefono: c.telefono, limiteCredito: c.limiteCredito, saldo: saldo(c) };
}

// The cost a return takes back: the share of the product's first costed sale line.
function costoDevuelto(e: EstadoDemo, productoId: string, cantidad: number): number | null {
  for (const d of e.reporte) {
    if (d.tipo !== 'venta') continue;
    const l = d.lineas.find((x) => x.productoId === productoId && x.cantidad > 0);
    if (!l) continue;
    return l.costo === null ? null : -Math.round((l.costo * cantidad) / l.cantidad);
  }
  return null;
}

// A cash movement on the terminal's shift: the till's own, and the purchases, supplier
// payments and petty-cash top-ups paid from the till.
export async function registrarMovimientoCaja(e: EstadoDemo, terminal: string, movimiento: R.MovimientoCaja): Promise<null> {
  const fallo = validarMovimientoCaja(movimiento);
  if (fallo) throw new Error(fallo);
  const t = turno(e, terminal, ahora());
  if (movimiento.tipo === 'entrada') t.entradas += movimiento.monto;
  else t.salidas += movimiento.monto;
  return null;
}

export function ventasDemo(e: EstadoDemo): AlmacenamientoVentas {
  return {
    async buscarPorCodigo(codigo: string): Promise<R.Producto[]> {
      const t = codigo.trim();
      return [...e.catalogo.values()]
        .filter((p) => p.codigo === t || p.codigoBarras === t)
        .sort((a, b) => Number(b.codigo === t) - Number(a.codigo === t) || espanol.compare(a.nombre, b.nombre))
        .map((p) => e.comoProducto(p));
    },

    async buscarProductos(texto: string, limite: number): Promise<R.Producto[]> {
      return [...e.catalogo.values()]
        .filter((p) => coincideProducto(p, texto))
        .sort((a, b) => espanol.compare(a.nombre, b.nombre))
        .slice(0, Math.max(0, limite))
        .map((p) => e.comoProducto(p));
    },

    async registrarVenta(venta: R.Venta): Promise<string> {
      for (const l of venta.lineas) {
        const p = e.catalogo.get(l.productoId);
        if (p && (l.unidad ?? 'u') !== (p.unidad ?? 'u')) {
          throw new Error(`La unidad de la línea ${l.codigo} no corresponde al producto`);
        }
      }
      const fiado = venta.pagos.filter((p) => p.medio === 'fiado').reduce((s, p) => s + p.totalCobrado, 0);
      let cliente: ClienteDemo | undefined;
      if (fiado > 0) {
        cliente = e.clientes.find((c) => c.id === venta.clienteId);
        if (!cliente) throw new Error('Elige el cliente para vender fiado');
        if (!dentroDelLimite(comoCliente(cliente), fiado)) throw new Error(`${cliente.nombre} superaría su límite de fiado`);
      }

      const folio = siguienteFolio(e, venta.terminal);
      if (cliente) {
        e.clienteDeVenta.set(venta.id, cliente.id);
        cliente.cuenta.unshift({ tipo: 'cargo', monto: fiado, motivo: `Venta ${folio}`, ocurridoEn: venta.creadaEn });
      }
      for (const l of venta.lineas) moverLinea(e, l.productoId, -l.cantidad, venta.creadaEn, 'venta', folio, true);
      const t = turno(e, venta.terminal, venta.creadaEn);
      t.ventas += 1;
      for (const p of venta.pagos) t.porMedio.set(p.medio, (t.porMedio.get(p.medio) ?? 0) + p.totalCobrado);

      const cobrado = sumaCobrada(venta.pagos);
      e.recientes.unshift({ id: venta.id, folio, creadaEn: venta.creadaEn, total: venta.totales.total, totalCobrado: cobrado, tipo: 'venta' });
      e.reporte.push({
        tipo: 'venta',
        creadaEn: venta.creadaEn,
        total: venta.totales.total,
        neto: venta.totales.neto,
        iva: venta.totales.iva,
        pagos: venta.pagos.map((p) => ({ medio: p.medio, totalCobrado: p.totalCobrado })),
        lineas: venta.lineas.map((l) => ({
          productoId: l.productoId,
          codigo: l.codigo,
          nombre: l.nombre,
          cantidad: l.cantidad,
          subtotal: l.subtotal,
          costo: e.costoDe(l.productoId, l.cantidad),
          tasaIvaPb: venta.totales.tasaIvaPb,
        })),
      });
      e.devolvibles.set(venta.id, comoDevolvible(venta, folio));
      return folio;
    },

    async ventasRecientes(limite: number): Promise<R.VentaReciente[]> {
      return copia(e.recientes.slice(0, Math.max(0, limite)));
    },

    async obtenerVenta(id: string): Promise<R.VentaDevolvible | null> {
      const v = e.devolvibles.get(id);
      return v ? copia(v) : null;
    },

    async registrarDevolucion(devolucion: R.Devolucion): Promise<string> {
      const origen = e.devolvibles.get(devolucion.ventaOrigenId);
      if (!origen) throw new Error('No existe la venta que se quiere devolver');
      // Two lines of one return against the same sale line count together.
      const pedidas = new Map<string, number>();
      for (const l of devolucion.lineas) {
        const o = origen.lineas.find((x) => x.id === l.lineaOrigenId);
        if (!o) throw new Error('Una línea no pertenece a la venta original');
        const total = (pedidas.get(o.id) ?? 0) + l.cantidad;
        if (total > o.cantidad - o.devuelta) throw new Error(`No se pueden devolver ${l.cantidad} de «${o.nombre}»`);
        pedidas.set(o.id, total);
      }
      const reembolso = devolucion.pago.totalCobrado;
      if (reembolso > origen.totalCobrado - origen.reembolsado) {
        throw new Error('El reembolso supera lo que queda por devolver de la venta');
      }

      const lineas = origen.lineas as R.LineaDevolvible[];
      const lineasReporte: LineaReporte[] = [];
      for (const l of devolucion.lineas) {
        const o = lineas.find((x) => x.id === l.lineaOrigenId)!;
        o.devuelta += l.cantidad;
        moverLinea(e, o.productoId, l.cantidad, devolucion.creadaEn, 'devolucion', origen.folio, false);
        lineasReporte.push({
          productoId: o.productoId,
          codigo: o.codigo,
          nombre: o.nombre,
          cantidad: -l.cantidad,
          subtotal: -l.subtotal,
          costo: costoDevuelto(e, o.productoId, l.cantidad),
          tasaIvaPb: devolucion.totales.tasaIvaPb,
        });
      }
      origen.reembolsado += reembolso;
      const medio = devolucion.pago.medio;
      const clienteId = e.clienteDeVenta.get(origen.id);
      const cliente = e.clientes.find((c) => c.id === clienteId);
      if (medio === 'fiado' && cliente) {
        cliente.cuenta.unshift({ tipo: 'abono', monto: reembolso, motivo: 'Devolución', ocurridoEn: devolucion.creadaEn });
      }
      e.reporte.push({
        tipo: 'devolucion',
        creadaEn: devolucion.creadaEn,
        total: -devolucion.totales.total,
        neto: -devolucion.totales.neto,
        iva: -devolucion.totales.iva,
        pagos: [{ medio, totalCobrado: -reembolso }],
        lineas: lineasReporte,
      });

      const folio = siguienteFolio(e, devolucion.terminal);
      const t = turno(e, devolucion.terminal, devolucion.creadaEn);
      t.porMedio.set(medio, (t.porMedio.get(medio) ?? 0) - reembolso);
      e.recientes.unshift({
        id: devolucion.id,
        folio,
        creadaEn: devolucion.creadaEn,
        total: -devolucion.totales.total,
        totalCobrado: -reembolso,
        tipo: 'devolucion',
      });
      return folio;
    },

    async resumenTurno(terminal: string): Promise<R.ResumenTurno | null> {
      const t = e.turnos.get(terminal);
      if (!t) return null;
      return {
        turnoId: t.turnoId,
        numero: t.numero,
        abiertoEn: t.abiertoEn,
        fondoInicial: t.fondoInicial,
        ventas: t.ventas,
        porMedio: [...t.porMedio].sort(([a], [b]) => textoAntes(a, b)).map(([medio, total]) => ({ medio, total })),
        entradas: t.entradas,
        salidas: t.salidas,
        efectivoEsperado: calcularEfectivoEsperado(t),
      };
    },

    async cerrarTurno(terminal: string, conteo: R.ConteoDenominacion[], fondoSiguiente: number): Promise<R.CierreTurno> {
      const t = e.turnos.get(terminal);
      if (!t) throw new Error('No hay un turno abierto en esta caja');
      const contado = sumarConteo(conteo);
      const fallo = validarFondoSiguiente(contado, fondoSiguiente);
      if (fallo) throw new Error(fallo);
      const esperado = calcularEfectivoEsperado(t);
      e.turnos.delete(terminal);
      turno(e, terminal, ahora(), fondoSiguiente);
      return {
        turnoId: t.turnoId,
        numero: t.numero,
        efectivoEsperado: esperado,
        efectivoContado: contado,
        diferencia: contado - esperado,
        fondoSiguiente,
      };
    },

    registrarMovimientoCaja: (terminal: string, movimiento: R.MovimientoCaja) => registrarMovimientoCaja(e, terminal, movimiento),

    async buscarClientes(texto: string, limite: number): Promise<R.Cliente[]> {
      const t = texto.trim();
      const buscado = normalizarTexto(t);
      return e.clientes
        .filter((c) => t === '' || normalizarTexto(c.nombre).includes(buscado) || (c.rut ?? '').includes(texto))
        .map(comoCliente)
        .sort((a, b) => b.saldo - a.saldo || espanol.compare(a.nombre, b.nombre))
        .slice(0, Math.max(0, limite));
    },

    async crearCliente(cliente: R.NuevoCliente): Promise<R.Cliente> {
      const nombre = cliente.nombre.trim();
      if ([...nombre].length < 2) throw new Error('Escribe el nombre del cliente');
      const nuevo: ClienteDemo = {
        id: `cliente-${e.clientes.length + 1}`,
        nombre,
        rut: cliente.rut?.trim() || null,
        telefono: cliente.telefono?.trim() || null,
        limiteCredito: cliente.limiteCredito,
        cuenta: [],
      };
      e.clientes.push(nuevo);
      return comoCliente(nuevo);
    },

    async estadoCuenta(clienteId: string, limite: number): Promise<R.EstadoCuenta> {
      const c = e.clientes.find((x) => x.id === clienteId);
      if (!c) throw new Error('El cliente no existe');
      return { cliente: comoCliente(c), movimientos: copia(c.cuenta.slice(0, Math.max(0, limite))) };
    },

    async abonarCliente(terminal: string, clienteId: string, monto: number): Promise<R.Cliente> {
      const c = e.clientes.find((x) => x.id === clienteId);
      if (!c) throw new Error('El cliente no existe');
      if (!(monto > 0)) throw new Error('El monto debe ser mayor que cero');
      const debe = saldo(c);
      if (monto > debe) throw new Error(`${c.nombre} debe ${debe}: el abono no puede ser mayor`);
      c.cuenta.unshift({ tipo: 'abono', monto, motivo: 'Pago del cliente', ocurridoEn: ahora() });
      await registrarMovimientoCaja(e, terminal, { tipo: 'entrada', monto, motivo: `Abono de ${c.nombre}` });
      return comoCliente(c);
    },

    async configuracionBalanza(): Promise<R.ConfigBalanza | null> {
      return copia(e.opciones.balanza ?? null);
    },

    async imprimirTicket(lineas: string[], abrirCajon: boolean): Promise<boolean> {
      e.tickets.push({ lineas: [...lineas], abrirCajon });
      return true;
    },

    async leerPesoBalanza(): Promise<string> {
      const trama = e.opciones.tramaBalanza;
      if (trama === undefined || trama === null) throw new Error('La balanza no respondió');
      return trama;
    },
  };
}
