// The page's pricing engine: line amounts, special prices, manual discounts, totals with
// their VAT split, cash rounding, change, and the sale and return records sent to the core.
// Pure: the instant and the regional rules come from the caller; inputs are never changed.

import { decimalExacto, productoRedondeado, productoRedondeadoAbajo, redondeado } from './enteros';
import {
  fechaLocal,
  instanteUtc,
  montoLinea,
  nuevoId,
  reglaVigente,
  type ReglaIva,
  type ReglasRegionales,
} from './regionales';
import type {
  Cliente,
  Devolucion,
  Linea,
  LineaDevolvible,
  LineaDevuelta,
  PrecioEspecial,
  Totales,
  Venta,
  VentaDevolvible,
} from '../registros';

export const lotePorDefecto = 'sin lote';
export const ubicacionPorDefecto = 'bodega principal';

export interface LineaCarrito {
  productoId: string;
  codigo: string;
  nombre: string;
  precioUnitario: number; // per unit, or per kilogram when `unidad` is "kg"
  cantidad: number; // units, or grams
  unidad?: 'kg';
  descuento?: number; // absent or 0: none
}

// --- Line amounts -----------------------------------------------------------------------

export function brutoLinea(linea: LineaCarrito): number {
  return montoLinea(linea.precioUnitario, linea.cantidad, linea.unidad ?? 'u');
}

export function subtotalLinea(linea: LineaCarrito): number {
  if (!Number.isInteger(linea.cantidad) || linea.cantidad <= 0) {
    throw new Error(`Cantidad inválida: ${linea.cantidad}`);
  }
  const bruto = brutoLinea(linea);
  const descuento = linea.descuento ?? 0;
  if (!Number.isInteger(descuento) || descuento < 0 || descuento > bruto) {
    throw new Error(`Descuento inválido en ${linea.nombre}`);
  }
  return bruto - descuento;
}

// --- Special prices ---------------------------------------------------------------------

// The quantity the price rules look at: units, or whole kilograms of a weighed line.
export function unidadesDeVenta(cantidad: number, unidad?: string): number {
  return unidad === 'kg' ? Math.floor(cantidad / 1000) : cantidad;
}

export function minutosDeHora(hora: string): number {
  const [h, m] = hora.split(':');
  return (Number(h) || 0) * 60 + (Number(m) || 0);
}

export function reglaPrecioAplica(regla: PrecioEspecial, cantidad: number, instante: Date): boolean {
  if (regla.tipo === 'cantidad') {
    return regla.desdeCantidad != null && cantidad >= regla.desdeCantidad;
  }
  const dias = regla.dias;
  if (!dias || dias.length === 0 || regla.horaDesde == null || regla.horaHasta == null) return false;
  const ahora = instante.getHours() * 60 + instante.getMinutes();
  const desde = minutosDeHora(regla.horaDesde);
  const hasta = minutosDeHora(regla.horaHasta);
  const hoy = instante.getDay();
  if (desde <= hasta) return dias.includes(hoy) && desde <= ahora && ahora < hasta;
  // Across midnight: the small hours belong to the day the range began.
  if (ahora >= desde) return dias.includes(hoy);
  return ahora < hasta && dias.includes((hoy + 6) % 7);
}

export function mejorPrecio(
  precioLista: number,
  precios: readonly PrecioEspecial[] | undefined,
  cantidad: number,
  instante: Date,
): { precio: number; regla: PrecioEspecial | null } {
  let mejor: { precio: number; regla: PrecioEspecial | null } = { precio: precioLista, regla: null };
  for (const regla of precios ?? []) {
    if (regla.precio < mejor.precio && reglaPrecioAplica(regla, cantidad, instante)) {
      mejor = { precio: regla.precio, regla };
    }
  }
  return mejor;
}

// --- Manual discounts -------------------------------------------------------------------

export type TipoDescuento = 'porcentaje' | 'monto';

export function montoDescuento(base: number, tipo: TipoDescuento, valor: number): number {
  if (typeof valor !== 'number' || !(valor >= 0)) throw new Error('El descuento debe ser positivo');
  if (tipo === 'porcentaje' && valor > 100) throw new Error('El porcentaje no puede pasar de 100');
  if (valor === Infinity) return base;
  // The typed value is taken as the decimal it shows, so 10.05 % of 1000 is exactly 100.5.
  const { mantisa, escala } = decimalExacto(valor);
  const divisor = 10n ** BigInt(escala) * (tipo === 'porcentaje' ? 100n : 1n);
  const monto = redondeado((tipo === 'porcentaje' ? BigInt(base) : 1n) * mantisa, divisor);
  return Math.min(monto, base);
}

export function aplicarDescuento(
  lineas: readonly LineaCarrito[],
  alcance: string, // a product identifier, or "toda"
  tipo: TipoDescuento,
  valor: number,
): LineaCarrito[] {
  if (alcance !== 'toda') {
    return lineas.map((l) =>
      l.productoId === alcance ? { ...l, descuento: montoDescuento(brutoLinea(l), tipo, valor) } : l,
    );
  }
  const brutos = lineas.map(brutoLinea);
  const base = brutos.reduce((a, b) => a + b, 0);
  const total = montoDescuento(base, tipo, valor);
  if (base === 0) return lineas.slice();
  const partes = brutos.map((b) => productoRedondeadoAbajo(total, b, base));
  // The rest goes to the first of the largest lines; should it not fit there (only with a
  // discount close to the whole sale), what is left goes on to the next largest lines. The
  // room of all lines together always covers it, since the discount is at most the base.
  let resto = total - partes.reduce((a, b) => a + b, 0);
  const orden = brutos.map((_, i) => i).sort((a, b) => brutos[b] - brutos[a] || a - b);
  for (const i of orden) {
    const n = Math.min(resto, brutos[i] - partes[i]);
    partes[i] += n;
    resto -= n;
  }
  return lineas.map((l, i) => ({ ...l, descuento: partes[i] }));
}

// --- Totals, VAT, rounding and change ---------------------------------------------------

function reglaIva(reglas: ReglasRegionales, fecha: string): ReglaIva {
  const regla = reglaVigente(reglas.iva, fecha);
  if (!regla) throw new Error(`No hay regla de IVA vigente para ${reglas.pais} el ${fecha}`);
  if (!regla.preciosIncluyenImpuesto) throw new Error('Solo se soportan precios con impuesto incluido');
  return regla;
}

function separarIva(total: number, regla: ReglaIva): Totales {
  const neto = productoRedondeado(total, 10000, 10000 + regla.tasaPb);
  return { total, neto, iva: total - neto, tasaIvaPb: regla.tasaPb };
}

export function calcularTotales(lineas: readonly LineaCarrito[], reglas: ReglasRegionales, fecha: string): Totales {
  const regla = reglaIva(reglas, fecha); // chosen first: a missing rule is reported before a bad line
  return separarIva(
    lineas.reduce((suma, l) => suma + subtotalLinea(l), 0),
    regla,
  );
}

export interface PagoRedondeado {
  medio: string;
  totalDocumento: number;
  ajusteRedondeo: number;
  totalCobrado: number;
}

export function redondearPago(total: number, medio: string, reglas: ReglasRegionales, fecha: string): PagoRedondeado {
  const regla = reglaVigente(reglas.redondeo, fecha);
  let cobrado = total;
  if (regla && regla.medios.includes(medio)) {
    const m = regla.multiplo;
    const resto = ((total % m) + m) % m;
    // remainder / (multiplo / 10) ≤ bajaHasta, without the division.
    cobrado = resto * 10 <= regla.bajaHasta * m ? total - resto : total - resto + m;
  }
  return { medio, totalDocumento: total, ajusteRedondeo: cobrado - total, totalCobrado: cobrado };
}

export function calcularVuelto(pago: { totalCobrado: number }, recibido: number): number {
  if (recibido < pago.totalCobrado) throw new Error('El monto recibido no alcanza para pagar');
  return recibido - pago.totalCobrado;
}

// --- The sale record --------------------------------------------------------------------

export function armarVenta(
  terminal: string,
  lineas: readonly LineaCarrito[],
  medio: string,
  recibido: number | null | undefined,
  reglas: ReglasRegionales,
  instante: Date,
  clienteId?: string | null,
  generarId: () => string = nuevoId,
): Venta {
  if (lineas.length === 0) throw new Error('La venta no tiene productos');
  const fecha = fechaLocal(instante);
  const totales = calcularTotales(lineas, reglas, fecha);
  const pago = redondearPago(totales.total, medio, reglas, fecha);
  const montoRecibido = medio === 'efectivo' && recibido != null ? recibido : pago.totalCobrado;
  const vuelto = calcularVuelto(pago, montoRecibido);

  return {
    id: generarId(),
    terminal,
    creadaEn: instanteUtc(instante),
    pais: reglas.pais,
    totales,
    lineas: lineas.map(
      (l): Linea => ({
        id: generarId(),
        productoId: l.productoId,
        codigo: l.codigo,
        nombre: l.nombre,
        precioUnitario: l.precioUnitario,
        cantidad: l.cantidad,
        subtotal: subtotalLinea(l),
        ...(l.descuento ? { descuento: l.descuento } : {}),
        lote: lotePorDefecto,
        ubicacion: ubicacionPorDefecto,
        ...(l.unidad === 'kg' ? { unidad: 'kg' } : {}),
      }),
    ),
    pagos: [{ id: generarId(), ...pago, montoRecibido, vuelto }],
    ...(clienteId != null ? { clienteId } : {}),
  };
}

// --- Returns ----------------------------------------------------------------------------

export function cantidadDevolvible(linea: LineaDevolvible): number {
  return linea.cantidad - linea.devuelta;
}

// A sale just made, as the core answers it for a return: nothing returned yet.
export function comoDevolvible(venta: Venta, folio: string): VentaDevolvible {
  return {
    id: venta.id,
    folio,
    tipo: 'venta',
    creadaEn: venta.creadaEn,
    total: venta.totales.total,
    totalCobrado: venta.pagos.reduce((s, p) => s + p.totalCobrado, 0),
    reembolsado: 0,
    lineas: venta.lineas.map((l) => ({
      id: l.id,
      productoId: l.productoId,
      codigo: l.codigo,
      nombre: l.nombre,
      precioUnitario: l.precioUnitario,
      cantidad: l.cantidad,
      subtotal: l.subtotal,
      devuelta: 0,
      unidad: l.unidad ?? 'u',
    })),
    pagos: venta.pagos.map((p) => ({ medio: p.medio, totalCobrado: p.totalCobrado })),
  };
}

// The returned quantity's share of the line's subtotal, discounts of the sale included.
export function subtotalDevuelto(linea: LineaDevolvible, cantidad: number): number {
  return productoRedondeado(linea.subtotal, cantidad, linea.cantidad);
}

export interface PedidoDevolucion {
  origen: VentaDevolvible;
  cantidades: Readonly<Record<string, number>>; // origin line id → quantity returned
  terminal: string;
  reglas: ReglasRegionales;
  instante: Date;
  generarId?: () => string;
}

export function armarDevolucion({
  origen,
  cantidades,
  terminal,
  reglas,
  instante,
  generarId = nuevoId,
}: PedidoDevolucion): Devolucion {
  if (origen.tipo !== 'venta') throw new Error('Solo se pueden devolver ventas');
  if (origen.pagos.length !== 1) {
    throw new Error('Esta venta tiene varios pagos: la devolución aún no la soporta');
  }
  const pedida = (l: LineaDevolvible) => (Object.hasOwn(cantidades, l.id) ? cantidades[l.id] : 0);
  const devueltas = origen.lineas.filter((l) => pedida(l) > 0);
  if (devueltas.length === 0) throw new Error('Elige al menos un producto para devolver');
  for (const l of devueltas) {
    const q = pedida(l);
    if (!Number.isInteger(q) || q > cantidadDevolvible(l)) {
      throw new Error(`De «${l.nombre}» se pueden devolver ${cantidadDevolvible(l)}`);
    }
  }

  const fecha = fechaLocal(instante);
  const lineas = devueltas.map(
    (l): LineaDevuelta => ({
      id: generarId(),
      lineaOrigenId: l.id,
      cantidad: pedida(l),
      subtotal: subtotalDevuelto(l, pedida(l)),
    }),
  );
  const totales = separarIva(
    lineas.reduce((s, l) => s + l.subtotal, 0),
    reglaIva(reglas, fecha),
  );
  const medio = origen.pagos[0].medio;
  const queda = origen.totalCobrado - origen.reembolsado;
  const completa = origen.lineas.every((l) => pedida(l) === cantidadDevolvible(l));
  // A rounded partial refund is kept within what is left to refund: after earlier partial
  // returns rounded up, the rounding alone could ask for more than the sale has left.
  const reembolso = completa
    ? queda
    : Math.min(redondearPago(totales.total, medio, reglas, fecha).totalCobrado, queda);
  return {
    id: generarId(),
    ventaOrigenId: origen.id,
    terminal,
    creadaEn: instanteUtc(instante),
    pais: reglas.pais,
    totales,
    lineas,
    pago: {
      id: generarId(),
      medio,
      totalDocumento: totales.total,
      ajusteRedondeo: reembolso - totales.total,
      totalCobrado: reembolso,
    },
  };
}

// --- Small rules of the sale screen -----------------------------------------------------

export function dentroDelLimite(cliente: Pick<Cliente, 'limiteCredito' | 'saldo'>, monto: number): boolean {
  return cliente.limiteCredito === 0 || cliente.saldo + monto <= cliente.limiteCredito;
}

export function pareceNombre(texto: string): boolean {
  const t = texto.trim();
  return [...t].length >= 2 && !t.includes('*') && /\p{L}/u.test(t);
}

export function etiquetaIva(tasaPb: number): string {
  return `${tasaPb / 100} %`;
}
