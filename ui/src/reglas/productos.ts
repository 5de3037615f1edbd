// The page's own rules for the catalogue: a product's data (description, codes, price,
// the GS1 check digit), the initial stock, category names, pack recipes and special
// prices. The core repeats weaker checks of its own; these run first.

import type { ComponentePack, PrecioEspecial } from '../registros';
import { leerCantidad } from './regionales';

export interface PoliticaCatalogo {
  crearEnCaja: boolean; // products may be created on this till
  modificarEnCaja: boolean; // products, special prices, packs and categories may be changed here
}

export const politicaCatalogo: PoliticaCatalogo = { crearEnCaja: true, modificarEnCaja: true };

// Barcode lengths that carry a GS1 check digit.
export const largosGtin: readonly number[] = [8, 12, 13, 14];

// What the product form checks and sends, new or changed.
export interface DatosProducto {
  codigo: string;
  codigoBarras: string | null;
  nombre: string;
  precioUnitario: number;
  categoriaId: string | null;
  unidad: string; // "u" or "kg"
}

const kCodigo = /^[A-Za-z0-9_.-]{1,20}$/;
const kDigitos = /^[0-9]+$/;

function largo(texto: string): number {
  return [...texto].length;
}

export function gtinValido(texto: string): boolean {
  if (!kDigitos.test(texto) || !largosGtin.includes(texto.length)) return false;
  const cifras = [...texto].map(Number);
  const control = cifras.pop()!;
  let suma = 0;
  // From the right: 3, 1, 3, 1, ...
  cifras.reverse().forEach((c, i) => (suma += c * (i % 2 === 0 ? 3 : 1)));
  return (10 - (suma % 10)) % 10 === control;
}

// A code made inside the shop (GS1 prefix 2, restricted circulation), such as a scale label.
export function esCodigoDelLocal(texto: string): boolean {
  return /^2[0-9]{12}$/.test(texto);
}

export function validarProducto(p: DatosProducto): string | undefined {
  const nombre = p.nombre.trim();
  if (largo(nombre) < 2) return 'Escribe la descripción del producto.';
  if (largo(nombre) > 80) return 'La descripción es muy larga (máximo 80).';
  const codigo = p.codigo.trim();
  if (codigo === '') return 'Falta el código interno.';
  if (!kCodigo.test(codigo)) return 'El código interno lleva hasta 20 letras o números, sin espacios.';
  if (!Number.isInteger(p.precioUnitario) || p.precioUnitario < 0) return 'El precio debe ser un número entero de pesos.';
  const barras = p.codigoBarras?.trim() ?? '';
  if (barras === '') return undefined;
  if (!kCodigo.test(barras)) return 'El código de barras no es válido.';
  if (kDigitos.test(barras) && largosGtin.includes(barras.length) && !gtinValido(barras)) {
    return 'El código de barras no es válido (el último dígito no corresponde). Revisa que esté bien escrito.';
  }
  return undefined;
}

// The typed initial stock: 0 for an empty field, units or grams otherwise; a text that
// cannot be read (a typed 0 among them) gives the error to show.
export function leerStockInicial(texto: string, unidad: string): { stock: number } | { error: string } {
  if (texto.trim() === '') return { stock: 0 };
  const stock = leerCantidad(texto, unidad);
  if (stock !== undefined) return { stock };
  return {
    error: unidad === 'kg' ? 'Escribe el stock inicial en kilos, por ejemplo 2,5' : 'El stock inicial debe ser un número entero',
  };
}

// A new product whose barcode is a real GS1 code is offered to the shared catalogue.
export function vaAlCatalogoMaestro(codigoBarras: string): boolean {
  const t = codigoBarras.trim();
  return gtinValido(t) && !esCodigoDelLocal(t);
}

export const textoCatalogoMaestro =
  'También se propondrá al catálogo maestro de Mercavanti, para revisión, para que otros almacenes lo encuentren listo.';

// Categories and departments alike.
export function validarNombreCategoria(nombre: string): string | undefined {
  const n = largo(nombre.trim());
  return n < 2 || n > 40 ? 'El nombre debe tener entre 2 y 40 letras' : undefined;
}

export function validarComponentesPack(
  packId: string,
  componentes: readonly { productoId: string; cantidad: number }[],
): string | undefined {
  const vistos = new Set<string>();
  for (const c of componentes) {
    if (!Number.isInteger(c.cantidad) || c.cantidad <= 0) return 'La cantidad de cada componente debe ser mayor que cero';
    if (c.productoId === packId) return 'Un pack no puede contenerse a sí mismo';
    if (vistos.has(c.productoId)) return 'Hay un componente repetido';
    vistos.add(c.productoId);
  }
  return undefined;
}

// How many packs the components' stock allows: the smallest share, truncated, never below 0.
export function packsPosibles(componentes: readonly Pick<ComponentePack, 'cantidad' | 'stock'>[]): number {
  if (componentes.length === 0) return 0;
  const n = Math.min(...componentes.map((c) => Math.trunc(c.stock / c.cantidad)));
  return Math.max(0, n);
}

// Short day names by day number, 0 = Sunday.
export const nombresDias: readonly string[] = ['Dom', 'Lun', 'Mar', 'Mié', 'Jue', 'Vie', 'Sáb'];

const kHora = /^([01][0-9]|2[0-3]):[0-5][0-9]$/;

export function validarPrecioEspecial(precio: PrecioEspecial, precioNormal: number): string | undefined {
  if (!Number.isInteger(precio.precio) || precio.precio <= 0) return 'El precio debe ser mayor que cero.';
  if (precio.precio >= precioNormal) return 'El precio especial debe ser menor que el precio normal.';
  if (precio.tipo === 'cantidad') {
    const desde = precio.desdeCantidad;
    return typeof desde !== 'number' || !Number.isInteger(desde) || desde < 2 ? 'La cantidad mínima debe ser 2 o más.' : undefined;
  }
  if (!precio.dias || precio.dias.length === 0) return 'Elige al menos un día.';
  const desde = precio.horaDesde ?? '';
  const hasta = precio.horaHasta ?? '';
  if (!kHora.test(desde) || !kHora.test(hasta)) return 'Horas en formato HH:MM.';
  if (desde === hasta) return 'La hora de inicio y de término no pueden ser iguales.';
  return undefined;
}

export function describirPrecioEspecial(precio: PrecioEspecial): string {
  if (precio.tipo === 'cantidad') return `desde ${precio.desdeCantidad} u.`;
  const dias = (precio.dias ?? []).map((d) => nombresDias[d] ?? String(d)).join(' ');
  return `${dias} ${precio.horaDesde}–${precio.horaHasta}`;
}
