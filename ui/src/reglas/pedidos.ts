// Suggested orders: how much of a product to order given what sold over 28 days, the stock,
// and the supplier's delivery and coverage days; and the order as a text to send.

export const factorSeguridad = 0.5;
export const diasDeVentas = 28;
export const plazoPorDefecto = 2;
export const coberturaPorDefecto = 7;
export const sinProveedorConocido = 'Sin proveedor conocido';

export interface Sugerencia {
  demandaDiaria: number;
  stockIdeal: number;
  sugerido: number;
  explicacion: string;
}

// One decimal with a comma, as the core writes it: exact halves go to the even digit, so
// 0,25 is "0,2" and 0,75 is "0,8" (the binary value of any other half is never exact).
export function decimalConComa(x: number): string {
  const cuartos = x * 4;
  const haciaAbajo = Number.isInteger(cuartos) && ((cuartos % 4) + 4) % 4 === 1;
  const texto = haciaAbajo ? (Math.floor(x * 10) / 10).toFixed(1) : x.toFixed(1);
  return texto.replace('.', ',');
}

// Floating-point in the core's order of operations, so that both round up to the same units.
export function calcularSugerido(unidades: number, stock: number, plazo: number, cobertura: number): Sugerencia {
  const d = unidades / diasDeVentas;
  const base = d * (plazo + cobertura);
  const seguridad = Math.ceil(plazo * d * factorSeguridad);
  const stockIdeal = Math.ceil(base + seguridad);
  const sugerido = Math.max(0, stockIdeal - stock);
  return {
    demandaDiaria: Math.round(d * 100) / 100,
    stockIdeal,
    sugerido,
    explicacion:
      `Vendes ${decimalConComa(d)} al día. Con ${plazo} días de entrega y ${cobertura} de cobertura ` +
      `necesitas ${Math.ceil(base)} más ${seguridad} de seguridad; tienes ${stock}: pide ${sugerido}.`,
  };
}

export interface LineaPedido {
  nombre: string;
  codigo: string;
  cantidad: number;
}

export function textoPedido(local: string, proveedor: string, lineas: readonly LineaPedido[]): string {
  const pedidas = lineas.filter((l) => l.cantidad > 0).map((l) => `- ${l.cantidad} × ${l.nombre} (${l.codigo})`);
  return `Hola ${proveedor}, te escribo de ${local}. Quisiera pedir:\n${pedidas.join('\n')}\nGracias.`;
}

// What a group would cost at the last purchase costs (a line without one counts 0). A line
// sold by weight has its quantity in grams and its cost per kilo.
export function costoEstimado(
  lineas: readonly { costoUnitario: number | null; cantidad: number; porKilo?: boolean }[],
): number {
  return lineas.reduce((s, l) => {
    const costo = (l.costoUnitario ?? 0) * l.cantidad;
    return s + (l.porKilo ? Math.round(costo / 1000) : costo);
  }, 0);
}
