// Exact integer arithmetic for money: products of prices and quantities can pass 2^53, so
// the divisions that round are done on bigints and only the result comes back as a number.

function dividirAbajo(a: bigint, b: bigint): bigint {
  const q = a / b;
  return a % b !== 0n && a < 0n !== b < 0n ? q - 1n : q;
}

function entero(n: number | bigint): bigint {
  return typeof n === 'bigint' ? n : BigInt(n);
}

// a / b rounded to the nearest whole number, halves up.
export function redondeado(a: number | bigint, b: number | bigint): number {
  const bb = entero(b);
  return Number(dividirAbajo(2n * entero(a) + bb, 2n * bb));
}

// a / b rounded down.
export function redondeadoAbajo(a: number | bigint, b: number | bigint): number {
  return Number(dividirAbajo(entero(a), entero(b)));
}

// x × y / d rounded (halves up), without losing digits in the product.
export function productoRedondeado(x: number, y: number, d: number): number {
  return redondeado(BigInt(x) * BigInt(y), d);
}

// x × y / d rounded down.
export function productoRedondeadoAbajo(x: number, y: number, d: number): number {
  return redondeadoAbajo(BigInt(x) * BigInt(y), d);
}

// A finite number as the exact decimal it prints as: mantisa / 10^escala. A typed 10.05 is
// then 1005 / 100, not the binary value just above it.
export function decimalExacto(x: number): { mantisa: bigint; escala: number } {
  const m = /^(-?)(\d+)(?:\.(\d+))?(?:e([+-]\d+))?$/.exec(String(x));
  if (!m) throw new RangeError(`No es un número finito: ${x}`);
  const [, signo, entera, fraccion = '', exponente = '0'] = m;
  let mantisa = BigInt(entera + fraccion);
  let escala = fraccion.length - Number(exponente);
  if (escala < 0) {
    mantisa *= 10n ** BigInt(-escala);
    escala = 0;
  }
  return { mantisa: signo ? -mantisa : mantisa, escala };
}
