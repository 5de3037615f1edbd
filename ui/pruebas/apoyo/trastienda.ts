// What the back-office browser tests share: signing in as the first administrator, opening
// a screen from the home menu, products and sales made through the core in a test's setup,
// the notices and the usage events the page sent.

import type { Page } from 'playwright-core';
import { expect } from 'vitest';

import type { NuevoProducto, Producto } from '../../src/registros';
import { armarVenta } from '../../src/reglas/calculo';
import { formatearMonto, nuevoId, reglasRegionales } from '../../src/reglas/regionales';
import type { Nucleo, PaginaAbierta } from './navegador';
import { esperarTitulo, textoExito } from './pagina';

export { abrirDesdeInicio, entrarComoAdministrador, esperarTitulo, eventosEnviados, textoExito, titulo } from './pagina';

export const monto = (m: number) => formatearMonto(m, reglasRegionales);

export const saludo = /^(Buenos días|Buenas tardes|Buenas noches), Ana$/;

export async function volverAlInicio(pagina: Page): Promise<void> {
  await pagina.keyboard.press('Escape');
  await esperarTitulo(pagina, saludo);
}

export const textoError = (pagina: Page) => pagina.locator('.aviso--error[role="alert"]').first().innerText();

export async function esperarError(pagina: Page, texto: string): Promise<void> {
  await expect.poll(() => textoError(pagina)).toBe(texto);
}

export async function esperarExito(pagina: Page, texto: string): Promise<void> {
  await expect.poll(() => textoExito(pagina)).toBe(texto);
}

export async function crearProductoEnNucleo(
  nucleo: Nucleo,
  datos: Pick<NuevoProducto, 'codigo' | 'nombre' | 'precioUnitario' | 'stockInicial'> & { unidad?: string },
): Promise<Producto> {
  const producto: NuevoProducto = { id: nuevoId(), creadoEn: new Date().toISOString(), ...datos };
  const r = await nucleo.pedir('crear_producto', { terminal: 'CAJA01', producto });
  expect(r.err).toBeUndefined();
  return r.ok as Producto;
}

// A sale of one line per product, paid by debit, through the core.
export async function venderEnNucleo(nucleo: Nucleo, lineas: [Producto, number][]): Promise<void> {
  const venta = armarVenta(
    'CAJA01',
    lineas.map(([p, cantidad]) => ({
      productoId: p.id,
      codigo: p.codigo,
      nombre: p.nombre,
      precioUnitario: p.precioUnitario,
      cantidad,
      ...(p.unidad === 'kg' ? { unidad: 'kg' as const } : {}),
    })),
    'debito',
    null,
    reglasRegionales,
    new Date(),
  );
  const r = await nucleo.pedir('registrar_venta', { venta });
  expect(r.err).toBeUndefined();
}

// The requests of one command the page sent, with their arguments.
export function enviados(abierta: PaginaAbierta, cmd: string): Record<string, unknown>[] {
  return abierta.pedidos.filter((p) => p.cmd === cmd).map((p) => p.args);
}

// The local date `dias` days from today, YYYY-MM-DD.
export function fechaEnDias(dias: number): string {
  const d = new Date();
  d.setDate(d.getDate() + dias);
  const dos = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${dos(d.getMonth() + 1)}-${dos(d.getDate())}`;
}
