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

// A key on a text: what the field then holds, or null for a key that changes nothing here.
export function editarTexto(texto: string, inicio: number, fin: number, tecla: string): string | null {
  if (tecla.length === 1) return texto.slice(0, inicio) + tecla + texto.slice(fin);
  if (tecla === 'Backspace') return inicio !== fin ? texto.slice(0, inicio) + texto.slice(fin) : texto.slice(0, Math.max(0, inicio - 1)) + texto.slice(fin);
  if (tecla === 'Delete') return inicio !== fin ? texto.slice(0, inicio) + texto.slice(fin) : texto.slice(0, inicio) + texto.slice(fin + 1);
  return null;
}
