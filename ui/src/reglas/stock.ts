// Stock counts, write-offs and critical products: the reasons with their labels, how a
// counted quantity is read, the windows of days the screens ask for, and the close summary.

import type { CierreInventario } from '../registros';
import type { Opcion } from './compras';
import { fechaLocal, formatearCantidad, leerCantidad } from './regionales';

export const motivosMerma: readonly Opcion[] = [
  { clave: 'vencido', etiqueta: 'Vencido' },
  { clave: 'danado', etiqueta: 'Dañado o roto' },
  { clave: 'robo', etiqueta: 'Robo o pérdida' },
  { clave: 'consumo_interno', etiqueta: 'Consumo del local' },
  { clave: 'otro', etiqueta: 'Otro motivo' },
];

export const razonesCritico: readonly Opcion[] = [
  { clave: 'clase_a', etiqueta: 'De los que más vendes (80/20)' },
  { clave: 'mermas', etiqueta: 'Se ha perdido' },
  { clave: 'stock_negativo', etiqueta: 'Stock negativo' },
];

export const diasCriticos = 30;
export const limiteCriticos = 100;

// The local date `dias` days of 24 hours before `ahora`.
export function fechaHaceDias(ahora: Date, dias: number): string {
  return fechaLocal(new Date(ahora.getTime() - dias * 86_400_000));
}

// A counted quantity: 0 written as zeros ("0", "00", "0,0", "0."), otherwise a quantity in
// the product's unit; an error text when it cannot be read.
export function leerConteo(texto: string, unidad: string): { cantidad: number } | { error: string } {
  if (/^0+([.,]0*)?$/.test(texto.trim())) return { cantidad: 0 };
  const cantidad = leerCantidad(texto, unidad);
  if (cantidad !== undefined) return { cantidad };
  return {
    error: unidad === 'kg' ? 'Escribe lo contado en kilos, por ejemplo 1,25' : 'Escribe lo contado como número entero',
  };
}

// Counted minus system stock, with its sign: "+2", "-1", "0"; kilos for a weighed product.
export function textoDiferencia(diferencia: number, unidad: string): string {
  const texto = formatearCantidad(diferencia, unidad);
  return diferencia > 0 ? `+${texto}` : texto;
}

export function textoCierreInventario(c: CierreInventario, monto: (n: number) => string): string {
  return (
    `${c.contados} productos contados, ${c.conDiferencia} con diferencia. ` +
    `Faltan ${c.unidadesFaltantes} unidades (${monto(c.valorFaltante)}) ` +
    `y sobran ${c.unidadesSobrantes} (${monto(c.valorSobrante)}).`
  );
}
