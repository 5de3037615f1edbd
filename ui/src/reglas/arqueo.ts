// The two small checks of the till's cash: the total of a cash count and a cash movement
// of the drawer, checked before it is sent.

import { formatearMonto, reglasRegionales, type ReglasRegionales } from './regionales';
import type { Conteo, MovimientoCaja } from '../registros';

export function sumarConteo(conteo: readonly Conteo[]): number {
  let total = 0;
  for (const { valor, cantidad } of conteo) {
    if (!Number.isInteger(cantidad) || cantidad < 0) throw new Error(`Cantidad inválida para $${valor}: ${cantidad}`);
    total += valor * cantidad;
  }
  return total;
}

export function validarMovimientoCaja(movimiento: MovimientoCaja): string | undefined {
  if (!Number.isInteger(movimiento.monto) || movimiento.monto <= 0) return 'El monto debe ser mayor que cero';
  if ([...movimiento.motivo.trim()].length < 3) return 'Escribe el motivo (por ejemplo «pago a proveedor»)';
  return undefined;
}

// Whether a count matches what the till expects: "Cuadra", or what is over or short.
export function textoDiferencia(diferencia: number, reglas: ReglasRegionales = reglasRegionales): string {
  if (diferencia === 0) return 'Cuadra';
  return diferencia > 0 ? `Sobran ${formatearMonto(diferencia, reglas)}` : `Faltan ${formatearMonto(-diferencia, reglas)}`;
}
