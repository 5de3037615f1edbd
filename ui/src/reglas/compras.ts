// Purchases, supplier debts and petty cash: the document types with their VAT treatment,
// the totals of a purchase as its document states them, the margin a new cost leaves, the
// days to a due date, and the labels the two screens show.

import type { TotalesCompra } from '../registros';
import { productoRedondeado, redondeado } from './enteros';
import { montoLinea, reglaVigente, type ReglasRegionales } from './regionales';

export interface Opcion {
  clave: string;
  etiqueta: string;
}

export const tiposDocumento: readonly Opcion[] = [
  { clave: 'factura', etiqueta: 'Factura' },
  { clave: 'boleta', etiqueta: 'Boleta' },
  { clave: 'guia', etiqueta: 'Guía de despacho' },
  { clave: 'sin_documento', etiqueta: 'Sin documento' },
];

// On these the VAT is a tax credit, so costs are typed net; on the others, as paid.
export const daCreditoFiscal: ReadonlySet<string> = new Set(['factura', 'guia']);

export const origenesPago: readonly Opcion[] = [
  { clave: 'caja', etiqueta: 'Dinero de la caja (turno)' },
  { clave: 'caja_chica', etiqueta: 'Caja chica' },
  { clave: 'transferencia', etiqueta: 'Transferencia o cheque' },
];

export const categoriasGasto: readonly Opcion[] = [
  { clave: 'arriendo', etiqueta: 'Arriendo' },
  { clave: 'servicios', etiqueta: 'Luz, agua, gas e internet' },
  { clave: 'sueldos', etiqueta: 'Sueldos' },
  { clave: 'transporte', etiqueta: 'Transporte' },
  { clave: 'otros', etiqueta: 'Otros gastos' },
];

export const accionesCajaChica: readonly Opcion[] = [
  { clave: 'reponer_desde_caja', etiqueta: 'Reponer desde la caja' },
  { clave: 'ingreso_externo', etiqueta: 'Ingresar dinero' },
  { clave: 'gasto', etiqueta: 'Registrar un gasto' },
];

export function etiquetaDe(opciones: readonly Opcion[], clave: string): string {
  return opciones.find((o) => o.clave === clave)?.etiqueta ?? clave;
}

// A margin below this many percent is low.
export const umbralMargenBajo = 10;

export interface LineaCosteada {
  cantidad: number; // units, or grams; 0 when it cannot be read
  costoUnitario: number; // per unit, or per kilogram; 0 when not typed
  unidad?: string;
}

function tasaIva(reglas: ReglasRegionales, fecha: string): number | undefined {
  return reglaVigente(reglas.iva, fecha)?.tasaPb;
}

// Net, VAT and total the way the document states them: costs typed net on a tax invoice or
// a dispatch note, VAT included on the others. Halves round up, as the core checks them.
export function totalesCompra(
  lineas: readonly LineaCosteada[],
  tipoDocumento: string,
  reglas: ReglasRegionales,
  fecha: string,
): TotalesCompra {
  const r = tasaIva(reglas, fecha);
  if (r === undefined) throw new Error(`No hay regla de IVA vigente para ${reglas.pais} el ${fecha}`);
  const suma = lineas.reduce((s, l) => s + montoLinea(l.costoUnitario, l.cantidad, l.unidad ?? 'u'), 0);
  if (daCreditoFiscal.has(tipoDocumento)) {
    const iva = productoRedondeado(suma, r, 10000);
    return { neto: suma, iva, total: suma + iva };
  }
  const neto = productoRedondeado(suma, 10000, 10000 + r);
  return { neto, iva: suma - neto, total: suma };
}

// Whole percent of the sale price net of VAT that the cost leaves, halves up; undefined
// without a VAT rule on that date or without a price. Exact: (p·10000 − c·(10000 + r))·100
// over p·10000.
export function margenSobreCosto(
  precio: number,
  costo: number,
  reglas: ReglasRegionales,
  fecha: string,
): number | undefined {
  const r = tasaIva(reglas, fecha);
  if (r === undefined || !(precio > 0)) return undefined;
  const numerador = (BigInt(precio) * 10000n - BigInt(costo) * BigInt(10000 + r)) * 100n;
  return redondeado(numerador, BigInt(precio) * 10000n);
}

export function margenBajo(margen: number | undefined): boolean {
  return margen !== undefined && margen < umbralMargenBajo;
}

// The warning under the lines, or null when no line is low.
export function avisoMargenBajo(nombres: readonly string[]): string | null {
  if (nombres.length === 0) return null;
  const verbo = nombres.length > 1 ? 'quedan' : 'queda';
  return `Ojo: ${nombres.join(', ')} ${verbo} con margen bajo el ${umbralMargenBajo} %. Revisa el precio de venta (F8 en la caja).`;
}

function diaUtc(fecha: string): number {
  const [a, m, d] = fecha.split('-').map(Number);
  return Date.UTC(a, m - 1, d);
}

// Days from `hoy` to the due date, negative once past; undefined without a due date.
export function diasHasta(venceEn: string | null | undefined, hoy: string): number | undefined {
  if (!venceEn) return undefined;
  return Math.round((diaUtc(venceEn) - diaUtc(hoy)) / 86_400_000);
}

export type Vencimiento =
  | { tipo: 'texto'; texto: string }
  | { tipo: 'error'; texto: string }
  | { tipo: 'alerta'; texto: string };

// How close a debt is to its due date: a plain text, a warning from 3 days down, an error once past.
export function vencimiento(venceEn: string | null | undefined, hoy: string): Vencimiento {
  const d = diasHasta(venceEn, hoy);
  if (d === undefined) return { tipo: 'texto', texto: 'sin vencimiento' };
  if (d < 0) return { tipo: 'error', texto: `vencida hace ${-d} días` };
  if (d <= 3) return { tipo: 'alerta', texto: `vence en ${d} días` };
  return { tipo: 'texto', texto: `vence en ${d} días` };
}

// The line a petty-cash movement shows under its reason.
export function etiquetaCategoriaCajaChica(categoria: string): string {
  const gasto = categoriasGasto.find((c) => c.clave === categoria);
  if (gasto) return gasto.etiqueta;
  return categoria === 'proveedor' ? 'Pago a proveedor' : 'Reposición';
}
