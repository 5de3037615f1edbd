// The customers' rules: the Chilean tax number (RUT) with its modulo-11 check character, the
// money fields that keep only digits, and what the listed customers owe in all.

import type { Cliente } from '../registros';

// The check character of a RUT body (its digits): "0" to "9" or "K".
export function digitoVerificadorRut(cuerpo: string): string {
  let suma = 0;
  let factor = 2;
  for (let i = cuerpo.length - 1; i >= 0; i--) {
    suma += Number(cuerpo[i]) * factor;
    factor = factor === 7 ? 2 : factor + 1;
  }
  const r = 11 - (suma % 11);
  if (r === 11) return '0';
  if (r === 10) return 'K';
  return String(r);
}

// The RUT as body, "-" and check character (12345678-5), or undefined when the text is not a
// valid one. Dots, dashes and spaces may be typed anywhere; leading zeros are kept.
export function normalizarRut(texto: string): string | undefined {
  const limpio = texto.replace(/[.\-\s]/g, '').toUpperCase();
  if (!/^[0-9]{7,8}[0-9K]$/.test(limpio)) return undefined;
  const cuerpo = limpio.slice(0, -1);
  const digito = limpio.slice(-1);
  return digitoVerificadorRut(cuerpo) === digito ? `${cuerpo}-${digito}` : undefined;
}

// A money field as typed: only its digits stay.
export function soloCifras(texto: string): string {
  return texto.replace(/[^0-9]/g, '');
}

// "Te deben en total": what the listed customers owe; a balance in their favour counts 0.
export function totalAdeudado(clientes: readonly Pick<Cliente, 'saldo'>[]): number {
  return clientes.reduce((s, c) => s + Math.max(0, c.saldo), 0);
}
