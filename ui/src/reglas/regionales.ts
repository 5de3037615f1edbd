// The regional rules of the till (VAT, cash rounding, banknotes and coins), the money and
// quantity texts, the typed-quantity parser, the amount of a line, the local date and time and
// the identifiers of new records.

import { productoRedondeado } from './enteros';

export interface ReglaIva {
  tasaPb: number; // basis points: 1900 = 19 %
  preciosIncluyenImpuesto: boolean;
  vigenteDesde: string; // YYYY-MM-DD, first day in force
  vigenteHasta?: string; // first day no longer in force; absent = no end
  fuente: string;
}

export interface ReglaRedondeo {
  multiplo: number;
  bajaHasta: number; // largest remainder, in tenths of `multiplo`, that goes down
  medios: readonly string[];
  vigenteDesde: string;
  vigenteHasta?: string;
  fuente: string;
}

export interface Denominacion {
  valor: number;
  tipo: 'billete' | 'moneda';
}

export interface ReglasRegionales {
  pais: string;
  moneda: string;
  locale: string;
  iva: readonly ReglaIva[];
  redondeo: readonly ReglaRedondeo[];
  denominaciones: readonly Denominacion[];
}

export const reglasRegionales: ReglasRegionales = {
  pais: 'CL',
  moneda: 'CLP',
  locale: 'es-CL',
  iva: [
    {
      tasaPb: 1900,
      preciosIncluyenImpuesto: true,
      vigenteDesde: '2003-10-01',
      fuente: 'DL 825 (tasa del 19 % según Ley 19.888)',
    },
  ],
  redondeo: [
    {
      multiplo: 10,
      bajaHasta: 5,
      medios: ['efectivo'],
      vigenteDesde: '2017-11-01',
      fuente: 'Ley 20.956 (redondeo de pagos en efectivo)',
    },
  ],
  denominaciones: [
    { valor: 20000, tipo: 'billete' },
    { valor: 10000, tipo: 'billete' },
    { valor: 5000, tipo: 'billete' },
    { valor: 2000, tipo: 'billete' },
    { valor: 1000, tipo: 'billete' },
    { valor: 500, tipo: 'moneda' },
    { valor: 100, tipo: 'moneda' },
    { valor: 50, tipo: 'moneda' },
    { valor: 10, tipo: 'moneda' },
  ],
};

// Payment media as every screen and receipt shows them; another medium shows as its code.
export const etiquetasMedio: Readonly<Record<string, string>> = {
  efectivo: 'Efectivo',
  debito: 'RedCompra',
  credito: 'Tarjeta de crédito',
  fiado: 'Fiado',
};

export function etiquetaMedio(medio: string): string {
  return Object.hasOwn(etiquetasMedio, medio) ? etiquetasMedio[medio] : medio;
}

// The one rule in force on `fecha` (YYYY-MM-DD), or undefined; overlapping rules are refused.
export function reglaVigente<R extends { vigenteDesde: string; vigenteHasta?: string }>(
  reglas: readonly R[],
  fecha: string,
): R | undefined {
  const vigentes = reglas.filter(
    (r) => r.vigenteDesde <= fecha && (r.vigenteHasta === undefined || fecha < r.vigenteHasta),
  );
  if (vigentes.length > 1) {
    throw new Error(`Hay ${vigentes.length} reglas vigentes superpuestas para ${fecha}`);
  }
  return vigentes[0];
}

const formatosMoneda = new Map<string, Intl.NumberFormat>();

export function formatearMonto(monto: number, reglas: ReglasRegionales): string {
  const clave = `${reglas.locale}|${reglas.moneda}`;
  let formato = formatosMoneda.get(clave);
  if (!formato) {
    formato = new Intl.NumberFormat(reglas.locale, {
      style: 'currency',
      currency: reglas.moneda,
      minimumFractionDigits: 0,
      maximumFractionDigits: 0,
    });
    formatosMoneda.set(clave, formato);
  }
  return formato.format(monto);
}

const formatoKilos = new Intl.NumberFormat('es-CL', { maximumFractionDigits: 3 });
const formatoUnidades = new Intl.NumberFormat('es-CL', { maximumFractionDigits: 0 });

export function formatearCantidad(cantidad: number, unidad = 'u'): string {
  if (unidad === 'kg') return `${formatoKilos.format(cantidad / 1000)} kg`;
  return formatoUnidades.format(cantidad);
}

// A typed quantity as a positive integer (units, or grams for a weighed product), or undefined.
export function leerCantidad(texto: string, unidad = 'u'): number | undefined {
  const t = texto.trim();
  let valor: number;
  if (unidad === 'u') {
    if (!/^[0-9]+$/.test(t)) return undefined;
    valor = Number(t);
  } else {
    const m = /^([0-9]+)(?:[.,]([0-9]{1,3}))?$/.exec(t);
    if (!m) return undefined;
    valor = Number(m[1]) * 1000 + Number((m[2] ?? '').padEnd(3, '0'));
  }
  return valor > 0 ? valor : undefined;
}

// The amount of `cantidad` at `precio`: per unit, or per kilogram for grams (halves up, which
// is the core's (price × grams × 2 + 1000) / 2000).
export function montoLinea(precio: number, cantidad: number, unidad = 'u'): number {
  if (unidad === 'kg') return productoRedondeado(precio, cantidad, 1000);
  return Number(BigInt(precio) * BigInt(cantidad));
}

function dosCifras(n: number): string {
  return String(n).padStart(2, '0');
}

export function fechaLocal(instante: Date): string {
  const anio = String(instante.getFullYear()).padStart(4, '0');
  return `${anio}-${dosCifras(instante.getMonth() + 1)}-${dosCifras(instante.getDate())}`;
}

// HH:MM of the local clock, 24 hours.
export function horaLocal(instante: Date): string {
  return `${dosCifras(instante.getHours())}:${dosCifras(instante.getMinutes())}`;
}

// The instant as the core's `ahora` writes it: UTC with milliseconds and "Z".
export function instanteUtc(instante: Date): string {
  return instante.toISOString();
}

function hex(n: number, cifras: number): string {
  return n.toString(16).padStart(cifras, '0');
}

const kLimiteContador = 2 ** 42;

// UUID version 7: 48 bits of milliseconds, then a 42-bit counter (12 bits before the variant,
// 30 after) and 32 random bits. The counter starts from random bits below 2^41 at each new
// millisecond and goes up by one within it, so one page's identifiers sort in the order made;
// when it runs out, or the clock goes back, the time field moves on past the last one used.
export function crearGeneradorIds(
  reloj: () => number = Date.now,
  azar: (n: number) => Uint32Array = (n) => crypto.getRandomValues(new Uint32Array(n)),
): () => string {
  let ultimoMs = -1;
  let contador = 0;
  const sembrar = () => {
    const [alto, bajo] = azar(2);
    contador = (alto & 0x1ff_ffff) * 2 ** 16 + (bajo & 0xffff); // 25 + 16 = 41 bits
  };
  return () => {
    const ms = reloj();
    if (ms > ultimoMs) {
      ultimoMs = ms;
      sembrar();
    } else if (++contador >= kLimiteContador) {
      ultimoMs += 1;
      sembrar();
    }
    const [cola] = azar(1);
    const alto12 = Math.floor(contador / 2 ** 30);
    const bajo30 = contador % 2 ** 30;
    const t = hex(ultimoMs, 12);
    const grupo3 = `7${hex(alto12, 3)}`;
    const variante = hex(0x8000_0000 + bajo30, 8);
    const resto = hex(cola >>> 0, 8);
    return `${t.slice(0, 8)}-${t.slice(8)}-${grupo3}-${variante.slice(0, 4)}-${variante.slice(4)}${resto}`;
  };
}

export const nuevoId: () => string = crearGeneradorIds();
