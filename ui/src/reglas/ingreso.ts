// What the sign-in says of the till's own documents once the window has loaded the page again
// after its web process ended.

import { fechaDia } from './fechas';
import { fechaLocal, formatearMonto, horaLocal, type ReglasRegionales } from './regionales';
import type { VentaReciente } from '../registros';

// The number of one of this till's folios ("CAJA01-000123" is 123), null for another till's.
function numeroDeLaCaja(folio: string, terminal: string): number | null {
  const prefijo = `${terminal}-`;
  if (!folio.startsWith(prefijo)) return null;
  const numero = folio.slice(prefijo.length);
  return /^\d+$/.test(numero) ? Number(numero) : null;
}

// The line under the restart notice: the till's last document, sale or return. The last one
// is the highest number of the till's series, not the newest stamp: a till whose clock was
// wrong once stamps a document out of order, and the core lists them by stamp.
export function lineaUltimoDocumento(
  documentos: readonly VentaReciente[],
  terminal: string,
  ahora: Date,
  reglas: ReglasRegionales,
): string {
  let ultimo: VentaReciente | null = null;
  let mayor = -1;
  for (const d of documentos) {
    const numero = numeroDeLaCaja(d.folio, terminal);
    if (numero !== null && numero > mayor) [ultimo, mayor] = [d, numero];
  }
  if (!ultimo) return 'Aún no hay ventas registradas en esta caja.';
  const instante = new Date(ultimo.creadaEn);
  const dia = fechaLocal(instante);
  const cuando = dia === fechaLocal(ahora) ? 'hoy' : `el ${fechaDia(dia)}`;
  const que = ultimo.tipo === 'devolucion' ? 'Última devolución registrada' : 'Última venta registrada';
  // A return's amounts come negative: the cashier counts what she handed back.
  const monto = formatearMonto(Math.abs(ultimo.totalCobrado), reglas);
  return `${que}: ${ultimo.folio} por ${monto}, ${cuando} a las ${horaLocal(instante)}.`;
}
