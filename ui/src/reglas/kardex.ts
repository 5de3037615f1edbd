// A product's stock ledger as the kardex panel shows it: the movement labels, the rows
// with what came in and went out, and the note on valued units.

import type { Kardex, MovimientoKardex } from '../registros';

export const etiquetasMovimiento: Readonly<Record<string, string>> = {
  venta: 'Venta',
  devolucion: 'Devolución',
  compra: 'Compra',
  merma: 'Merma',
  ajuste_inventario: 'Ajuste de inventario',
  ajuste_inicial: 'Stock inicial',
  migracion_inicial: 'Traído del sistema anterior',
};

export function etiquetaMovimiento(tipo: string): string {
  return Object.hasOwn(etiquetasMovimiento, tipo) ? etiquetasMovimiento[tipo] : tipo;
}

export interface FilaKardex {
  fecha: string;
  movimiento: string;
  documento: string | null;
  entra: number | null;
  sale: number | null;
  saldo: number;
  costo: number | null;
}

const kEpoca = '1970-01-01T00:00:00Z';
const formatoFecha = new Intl.DateTimeFormat('es-CL', { dateStyle: 'short', timeStyle: 'short' });

// The instant in local time; the epoch (stock brought in with no date of its own) as "—".
export function fechaMovimiento(instante: string): string {
  const fecha = new Date(instante);
  if (Number.isNaN(fecha.getTime())) return instante;
  if (fecha.getTime() === Date.parse(kEpoca)) return '—';
  return formatoFecha.format(fecha);
}

export function filaKardex(m: MovimientoKardex): FilaKardex {
  return {
    fecha: fechaMovimiento(m.fecha),
    movimiento: etiquetaMovimiento(m.tipo),
    documento: m.documento,
    entra: m.cantidad > 0 ? m.cantidad : null,
    sale: m.cantidad < 0 ? -m.cantidad : null,
    saldo: m.saldo,
    costo: m.costo,
  };
}

// " (N de M u. con costo)" when fewer units are valued than the stock holds.
export function notaValorizadas(k: Pick<Kardex, 'stock' | 'unidadesValorizadas'>): string {
  return k.stock > 0 && k.unidadesValorizadas < k.stock ? ` (${k.unidadesValorizadas} de ${k.stock} u. con costo)` : '';
}
