// The promotion engine: a price for a combination of units from groups of products, applied
// to the cart as the lines' `descuento`. Computed anew from the cart on every change.

import type { LineaCarrito } from './calculo';
import { productoRedondeadoAbajo } from './enteros';
import type { DatosPromocion, ProductoEnGrupo, Promocion } from '../registros';
import { nuevoId } from './regionales';

export interface PromocionAplicada {
  promocionId: string;
  nombre: string;
  veces: number;
  ahorro: number;
}

export interface ResultadoPromociones {
  lineas: LineaCarrito[];
  aplicadas: PromocionAplicada[];
  porProducto: Record<string, string[]>; // product → names of the promotions that saved on it
}

export interface UnidadElegida {
  productoId: string;
  precio: number;
}

export interface Aplicacion {
  elegidas: UnidadElegida[]; // in picking order
  ahorro: number;
}

// Units on offer per product: the price of each and how many are left.
export type Disponibles = ReadonlyMap<string, { readonly precio: number; readonly unidades: number }>;

export function promocionVigente(promocion: Promocion, fecha: string): boolean {
  return (
    promocion.activa &&
    (promocion.desde == null || promocion.desde <= fecha) &&
    (promocion.hasta == null || promocion.hasta >= fecha)
  );
}

// Lines with a discount and weighed lines take no part.
type Unidades = { precio: number; unidades: number };

export function unidadesDisponibles(lineas: readonly LineaCarrito[]): Map<string, Unidades> {
  const disponibles = new Map<string, Unidades>();
  for (const l of lineas) {
    if (l.descuento || l.unidad === 'kg') continue;
    disponibles.set(l.productoId, { precio: l.precioUnitario, unidades: l.cantidad });
  }
  return disponibles;
}

export function aplicarPromocionUnaVez(promocion: Promocion, disponibles: Disponibles): Aplicacion | null {
  const tomadas = new Map<string, number>();
  const elegidas: UnidadElegida[] = [];
  for (const grupo of promocion.grupos) {
    for (let n = 0; n < grupo.cantidad; n++) {
      let mejor: UnidadElegida | null = null;
      for (const { id } of grupo.productos) {
        const d = disponibles.get(id);
        if (!d || d.unidades - (tomadas.get(id) ?? 0) <= 0) continue;
        if (!mejor || d.precio > mejor.precio) mejor = { productoId: id, precio: d.precio };
      }
      if (!mejor) return null;
      tomadas.set(mejor.productoId, (tomadas.get(mejor.productoId) ?? 0) + 1);
      elegidas.push(mejor);
    }
  }
  const suma = elegidas.reduce((s, u) => s + u.precio, 0);
  return suma > promocion.precio ? { elegidas, ahorro: suma - promocion.precio } : null;
}

// Each unit's share of the saving, in proportion to its price; the rest goes to the first of
// the dearest units. With `acotado`, no unit takes more than its own price and what does not
// fit goes on to the next dearest units.
function repartirAhorro({ elegidas, ahorro }: Aplicacion, acotado: boolean): number[] {
  const suma = elegidas.reduce((s, u) => s + u.precio, 0);
  const partes = elegidas.map((u) => productoRedondeadoAbajo(ahorro, u.precio, suma));
  let resto = ahorro - partes.reduce((s, p) => s + p, 0);
  const orden = elegidas.map((_, i) => i).sort((a, b) => elegidas[b].precio - elegidas[a].precio || a - b);
  for (const i of acotado ? orden : orden.slice(0, 1)) {
    const n = acotado ? Math.min(resto, elegidas[i].precio - partes[i]) : resto;
    partes[i] += n;
    resto -= n;
  }
  return partes;
}

function aplicar(
  lineas: readonly LineaCarrito[],
  vigentes: readonly Promocion[],
  acotado: boolean,
): { ahorros: Map<string, number>; aplicadas: PromocionAplicada[]; porProducto: Record<string, string[]> } {
  const disponibles = unidadesDisponibles(lineas);
  const ahorros = new Map<string, number>();
  const aplicadas: PromocionAplicada[] = [];
  const porProducto: Record<string, string[]> = {};
  for (const promocion of vigentes) {
    let veces = 0;
    let ahorroTotal = 0;
    for (;;) {
      const a = aplicarPromocionUnaVez(promocion, disponibles);
      if (!a) break;
      const partes = repartirAhorro(a, acotado);
      a.elegidas.forEach((u, i) => {
        ahorros.set(u.productoId, (ahorros.get(u.productoId) ?? 0) + partes[i]);
        const d = disponibles.get(u.productoId)!;
        disponibles.set(u.productoId, { precio: d.precio, unidades: d.unidades - 1 });
        const nombres = (porProducto[u.productoId] ??= []);
        if (!nombres.includes(promocion.nombre)) nombres.push(promocion.nombre);
      });
      veces += 1;
      ahorroTotal += a.ahorro;
    }
    if (veces > 0) aplicadas.push({ promocionId: promocion.id, nombre: promocion.nombre, veces, ahorro: ahorroTotal });
  }
  return { ahorros, aplicadas, porProducto };
}

export function aplicarPromociones(
  lineas: readonly LineaCarrito[],
  promociones: readonly Promocion[],
  fecha: string,
): ResultadoPromociones {
  const iniciales = unidadesDisponibles(lineas);
  const vigentes = promociones
    .filter((p) => promocionVigente(p, fecha))
    .map((p) => ({ p, ahorro: aplicarPromocionUnaVez(p, iniciales)?.ahorro ?? 0 }))
    .sort((a, b) => b.ahorro - a.ahorro) // stable: equal savings keep their list order
    .map(({ p }) => p);

  let r = aplicar(lineas, vigentes, false);
  // The rest of a saving placed on one unit may, with promotion prices close to nothing,
  // push its line past its gross amount; the core refuses such a line, so the savings are
  // then spread again with no unit taking more than its price.
  const cabe = lineas.every((l) => (r.ahorros.get(l.productoId) ?? 0) <= l.precioUnitario * l.cantidad);
  if (!cabe) r = aplicar(lineas, vigentes, true);

  return {
    lineas: lineas.map((l) => {
      const ahorro = r.ahorros.get(l.productoId) ?? 0;
      return ahorro > 0 ? { ...l, descuento: ahorro } : l;
    }),
    aplicadas: r.aplicadas,
    porProducto: r.porProducto,
  };
}

// --- The promotions editor -------------------------------------------------------------

export function validarPromocion(p: DatosPromocion): string | undefined {
  if ([...p.nombre.trim()].length < 2) return 'Ponle un nombre a la promoción';
  if (!Number.isInteger(p.precio) || p.precio <= 0) return 'El precio debe ser mayor que cero';
  if (p.grupos.length === 0) return 'Agrega al menos un grupo de productos';
  for (const g of p.grupos) {
    if (g.nombre.trim() === '') return 'Cada grupo necesita un nombre';
    if (!Number.isInteger(g.cantidad) || g.cantidad <= 0) return `La cantidad de «${g.nombre}» debe ser mayor que cero`;
    if (g.productoIds.length === 0) return `Elige los productos de «${g.nombre}»`;
  }
  const fecha = /^[0-9]{4}-[0-9]{2}-[0-9]{2}$/;
  const desde = p.desde ?? null;
  const hasta = p.hasta ?? null;
  if ((desde !== null && !fecha.test(desde)) || (hasta !== null && !fecha.test(hasta))) return 'Fecha inválida';
  if (desde !== null && hasta !== null && desde > hasta) return 'La fecha de término es anterior al inicio';
  return undefined;
}

export function resumenGrupos(p: { grupos: readonly { nombre: string; cantidad: number; productos: readonly unknown[] }[] }): string {
  return p.grupos
    .map((g) => `${g.cantidad} ${g.nombre} (${g.productos.length} ${g.productos.length === 1 ? 'opción' : 'opciones'})`)
    .join(' + ');
}

// The editor's working copy: texts as typed, groups told apart on screen by `clave`.
export interface GrupoBorrador {
  clave: string; // never sent
  nombre: string;
  cantidad: string;
  productos: readonly ProductoEnGrupo[];
}

export interface BorradorPromocion {
  id: string;
  nombre: string;
  precio: string;
  activa: boolean;
  desde: string;
  hasta: string;
  grupos: readonly GrupoBorrador[];
}

export function grupoVacio(): GrupoBorrador {
  return { clave: nuevoId(), nombre: '', cantidad: '1', productos: [] };
}

export function nuevoBorrador(): BorradorPromocion {
  return { id: nuevoId(), nombre: '', precio: '', activa: true, desde: '', hasta: '', grupos: [grupoVacio()] };
}

export function borradorDe(p: Promocion): BorradorPromocion {
  return {
    id: p.id,
    nombre: p.nombre,
    precio: String(p.precio),
    activa: p.activa,
    desde: p.desde ?? '',
    hasta: p.hasta ?? '',
    grupos: p.grupos.map((g) => ({
      clave: nuevoId(),
      nombre: g.nombre,
      cantidad: String(g.cantidad),
      productos: g.productos.map(({ id, codigo, nombre }) => ({ id, codigo, nombre })),
    })),
  };
}

// An empty number field counts as 0.
const numero = (texto: string) => (texto === '' ? 0 : Number(texto));

export function datosDeBorrador(b: BorradorPromocion): DatosPromocion {
  return {
    id: b.id,
    nombre: b.nombre,
    precio: numero(b.precio),
    activa: b.activa,
    desde: b.desde === '' ? null : b.desde,
    hasta: b.hasta === '' ? null : b.hasta,
    grupos: b.grupos.map((g) => ({ nombre: g.nombre, cantidad: numero(g.cantidad), productoIds: g.productos.map((p) => p.id) })),
  };
}
