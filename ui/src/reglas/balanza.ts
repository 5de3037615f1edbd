// Readers of what weighing scales give the till: the barcode of a label printed by a scale,
// laid out as the terminal's label settings say, and the raw text of a serial scale. Every
// reader answers undefined for what it cannot read; the sale screen words the message.

import { redondeado } from './enteros';
import type { ConfigEtiquetas } from '../registros';

export type LecturaEtiqueta =
  | { tipo: 'peso'; codigoProducto: string; gramos: number }
  | { tipo: 'precio'; codigoProducto: string; total: number }
  | { tipo: 'monto'; codigoProducto: string; monto: number }
  | { tipo: 'cantidad'; codigoProducto: string; cantidad: number };

export function soloDigitos(texto: string): boolean {
  return /^[0-9]+$/.test(texto);
}

// The first k digits are kilograms and up to three more are grams (right-padded with zeros).
export function leerCampoPeso(campo: string, k: number): number | undefined {
  if (!soloDigitos(campo) || campo.length <= k) return undefined;
  const kilos = k > 0 ? Number(campo.slice(0, k)) : 0;
  return kilos * 1000 + Number(campo.slice(k, k + 3).padEnd(3, '0'));
}

export function leerEtiquetaBalanza(
  texto: string,
  config: ConfigEtiquetas,
  esPorPeso: (codigo: string) => boolean = () => true,
): LecturaEtiqueta | undefined {
  const t = texto.trim();
  if (t.length !== config.largo || !t.startsWith(config.prefijo)) return undefined;
  const p = config.prefijo.length;
  const campo = (desde: number, largo: number) => t.slice(desde, desde + largo);
  const { largoCodigo: lc, largoCantidad: lq } = config;

  switch (config.formato) {
    case 'BAL':
    case 'GENERICO': {
      const codigo = campo(p, lc);
      if (config.formato === 'BAL' ? !soloDigitos(codigo) : codigo === '') return undefined;
      const gramos = leerCampoPeso(campo(p + lc, lq), config.formato === 'BAL' ? 2 : 3);
      return gramos === undefined ? undefined : { tipo: 'peso', codigoProducto: codigo, gramos };
    }
    case 'BALPRE': {
      const codigo = campo(p, lc);
      const total = campo(p + lc, config.largoTotal);
      if (!soloDigitos(codigo) || !soloDigitos(total)) return undefined;
      return { tipo: 'precio', codigoProducto: codigo, total: Number(total) };
    }
    case 'BALCU': {
      const codigo = campo(p + config.largoVendedor, lc);
      const valor = campo(p + config.largoVendedor + lc, lq);
      if (!soloDigitos(codigo) || !soloDigitos(valor)) return undefined;
      return esPorPeso(codigo)
        ? { tipo: 'peso', codigoProducto: codigo, gramos: Number(valor) }
        : { tipo: 'cantidad', codigoProducto: codigo, cantidad: Number(valor) };
    }
    case 'BALTOT':
    case 'BALVAL': {
      // The amount is counted from the label's first character, not from after the prefix.
      const monto = config.formato === 'BALTOT' ? campo(lc, lq) : t.slice(lc, t.length - 1);
      if (!soloDigitos(monto)) return undefined;
      return { tipo: 'monto', codigoProducto: config.codigoProductoMonto, monto: Number(monto) };
    }
    default:
      return undefined;
  }
}

export function gramosDesdePrecio(total: number, precioKilo: number): number | undefined {
  if (!(precioKilo > 0)) return undefined;
  return redondeado(BigInt(total) * 1000n, precioKilo);
}

// Kilograms written as digits with an optional decimal point, as grams (halves up).
function gramosDeTexto(candidato: string): number | undefined {
  const m = /^([0-9]+)(?:\.([0-9]+))?$/.exec(candidato);
  if (!m) return undefined;
  const decimales = m[2] ?? '';
  return redondeado(BigInt(m[1] + decimales) * 1000n, 10n ** BigInt(decimales.length));
}

export function pesoDesdeTrama(texto: string, estilo = 1): number | undefined {
  let candidato: string;
  if (estilo === 2) {
    // Two characters before the point, the point and three after.
    let i = texto.indexOf('.');
    if (i < 1) i = texto.indexOf('.', 2);
    if (i < 2) return undefined;
    candidato = texto.slice(i - 2, i + 4).trim();
  } else {
    let j = texto.indexOf('@');
    if (j < 0) j = texto.indexOf('B');
    if (j < 0) return undefined;
    candidato = texto.slice(j + 3, j + 10);
    if (candidato.length !== 7 || candidato[3] !== '.') return undefined;
  }
  return gramosDeTexto(candidato);
}
