// What the sign-in says of the till's own documents once the window has loaded the page again
// after its web process ended.

import { fechaDia } from './fechas';
import { fechaLocal, formatearMonto, horaLocal, type ReglasRegionales } from './regionales';
import type { VentaReciente } from '../registros';

// The line under the restart notice: the newest sale whose folio is this till's, among
// documents listed newest first as the core lists them. Returns and other tills' sales are
// not what the cashier was charging here.
export function lineaUltimaVenta(
  documentos: readonly VentaReciente[],
  terminal: string,
  ahora: Date,
  reglas: ReglasRegionales,
): string {
  const venta = documentos.find((d) => d.tipo === 'venta' && d.folio.startsWith(`${terminal}-`));
  if (!venta) return 'Aún no hay ventas registradas en esta caja.';
  const instante = new Date(venta.creadaEn);
  const dia = fechaLocal(instante);
  const cuando = dia === fechaLocal(ahora) ? 'hoy' : `el ${fechaDia(dia)}`;
  return `Última venta registrada: ${venta.folio} por ${formatearMonto(venta.totalCobrado, reglas)}, ${cuando} a las ${horaLocal(instante)}.`;
}
