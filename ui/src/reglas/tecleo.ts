// What money and quantity fields keep as they are typed, and how a money field reads.

// Money: digits only.
export function limpiarMonto(texto: string): string {
  return texto.replace(/[^0-9]/g, '');
}

// Quantities: digits for a product sold by the unit; digits, "." and "," by weight.
export function limpiarCantidad(texto: string, unidad: string): string {
  return unidad === 'kg' ? texto.replace(/[^0-9.,]/g, '') : limpiarMonto(texto);
}

// The number of a money field's digits; an empty field counts as 0.
export function leerMonto(texto: string): number {
  return texto === '' ? 0 : Number(texto);
}
