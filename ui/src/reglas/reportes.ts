// The report screens' own arithmetic over the core's figures: running shares, the periods
// and their comparison, changes and margins in whole per cent, and bar lengths. Rounding is
// to the nearest integer with halves toward positive infinity (Math.round).

export type ClavePeriodo = 'dia' | 'semana' | 'mes';

export interface Periodo {
  clave: ClavePeriodo;
  boton: string;
  comparacion: string; // what "vs" names in the comparison lines
}

export const periodos: readonly Periodo[] = [
  { clave: 'dia', boton: 'Hoy', comparacion: 'ayer' },
  { clave: 'semana', boton: 'Esta semana', comparacion: 'la semana pasada a esta altura' },
  { clave: 'mes', boton: 'Este mes', comparacion: 'el mes pasado a esta altura' },
];

export interface Rango {
  desde: string;
  hasta: string;
}

export interface PeriodoConAnterior extends Rango {
  anterior: Rango;
}

// Each item's running share of the whole, in whole per cent; all 0 when the whole is not positive.
export function porcentajeAcumulado(items: readonly { total: number }[], entero: number): number[] {
  if (entero <= 0) return items.map(() => 0);
  let suma = 0;
  return items.map((item) => {
    suma += item.total;
    return Math.round((suma * 100) / entero);
  });
}

// Rows whose running share is at most this make up the first 80 % of the day.
export const kUmbralAcumulado = 80;

const kDiaMs = 86_400_000;

function aFecha(ms: number): string {
  return new Date(ms).toISOString().slice(0, 10);
}

// Plain calendar arithmetic on YYYY-MM-DD texts.
export function sumarDias(fecha: string, dias: number): string {
  return aFecha(Date.parse(`${fecha}T00:00:00.000Z`) + dias * kDiaMs);
}

function diasDelMes(anio: number, mes: number): number {
  return new Date(Date.UTC(anio, mes + 1, 0)).getUTCDate(); // `mes` from 0
}

function dosCifras(n: number): string {
  return String(n).padStart(2, '0');
}

export function periodoConAnterior(clave: string, hoy: string): PeriodoConAnterior {
  if (clave === 'dia') {
    const ayer = sumarDias(hoy, -1);
    return { desde: hoy, hasta: hoy, anterior: { desde: ayer, hasta: ayer } };
  }
  if (clave === 'semana') {
    const diaSemana = (new Date(`${hoy}T00:00:00.000Z`).getUTCDay() + 6) % 7; // Monday 0 … Sunday 6
    const desde = sumarDias(hoy, -diaSemana);
    return { desde, hasta: hoy, anterior: { desde: sumarDias(desde, -7), hasta: sumarDias(hoy, -7) } };
  }
  const [anio, mes, dia] = hoy.split('-').map(Number);
  const anioAnterior = mes === 1 ? anio - 1 : anio;
  const mesAnterior = mes === 1 ? 12 : mes - 1;
  const ultimo = diasDelMes(anioAnterior, mesAnterior - 1);
  const prefijo = `${String(anioAnterior).padStart(4, '0')}-${dosCifras(mesAnterior)}`;
  return {
    desde: `${hoy.slice(0, 8)}01`,
    hasta: hoy,
    anterior: { desde: `${prefijo}-01`, hasta: `${prefijo}-${dosCifras(Math.min(dia, ultimo))}` },
  };
}

// The change from `anterior` to `actual` in whole per cent; undefined against 0.
export function variacionPorcentual(actual: number, anterior: number): number | undefined {
  if (anterior === 0) return undefined;
  return Math.round(((actual - anterior) / Math.abs(anterior)) * 100);
}

// Profit over net in whole per cent; undefined for a net of 0 or less.
export function margenPorcentual(utilidad: number, neto: number): number | undefined {
  if (neto <= 0) return undefined;
  return Math.round((utilidad * 100) / neto);
}

export function promedioPorVenta(total: number, ventas: number): number {
  return ventas > 0 ? Math.round(total / ventas) : 0;
}

export interface Comparacion {
  texto: string;
  tono: 'sube' | 'baja' | 'sin_datos';
}

// The line under a figure: "▲ 12 % vs ayer", "▼ 5 % vs …" or "sin datos de …".
export function textoComparacion(actual: number, anterior: number, comparacion: string): Comparacion {
  const r = variacionPorcentual(actual, anterior);
  if (r === undefined) return { texto: `sin datos de ${comparacion}`, tono: 'sin_datos' };
  if (r >= 0) return { texto: `▲ ${r} % vs ${comparacion}`, tono: 'sube' };
  return { texto: `▼ ${-r} % vs ${comparacion}`, tono: 'baja' };
}

// Bar lengths in per cent of the track. By hour: the largest hour is the scale and a negative
// hour draws nothing; by day: the largest loss or gain is the scale, and a loss draws as long
// as a gain of its size. A scale is never below 1.
export function barrasPorHora(totales: readonly number[]): number[] {
  const escala = Math.max(1, ...totales);
  return totales.map((t) => Math.max(0, (t * 100) / escala));
}

export function barrasPorDia(utilidades: readonly number[]): number[] {
  const escala = Math.max(1, ...utilidades.map(Math.abs));
  return utilidades.map((u) => (Math.abs(u) * 100) / escala);
}

// The `n` entries with the highest quantity; equal quantities keep the order received.
export function masVendidos<T extends { cantidad: number }>(productos: readonly T[], n = 5): T[] {
  return [...productos].sort((a, b) => b.cantidad - a.cantidad).slice(0, n);
}

// "2025-03-07" as "07-03".
export function diaMes(fecha: string): string {
  return `${fecha.slice(8, 10)}-${fecha.slice(5, 7)}`;
}

export function horaDelDia(hora: number): string {
  return `${dosCifras(hora)}:00`;
}
