// What the back-office browser tests share: signing in as the first administrator, opening
// a screen from the home menu, products and sales made through the core in a test's setup,
// the notices and the usage events the page sent.

import type { Page } from 'playwright-core';
import { expect } from 'vitest';

import type { NuevoProducto, Producto } from '../../src/registros';
import { armarVenta } from '../../src/reglas/calculo';
import { formatearMonto, nuevoId, reglasRegionales } from '../../src/reglas/regionales';
import type { Nucleo, PaginaAbierta } from './navegador';

export const monto = (m: number) => formatearMonto(m, reglasRegionales);

export async function titulo(pagina: Page): Promise<string> {
  return (await pagina.locator('h1').first().innerText()).trim();
}

export async function esperarTitulo(pagina: Page, esperado: string | RegExp): Promise<void> {
  await expect.poll(() => titulo(pagina), { timeout: 10000 }).toMatch(esperado);
}

export const saludo = /^(Buenos días|Buenas tardes|Buenas noches), Ana$/;

// From an empty till (core or demonstration): Ana Pérez, administrator, PIN 4821.
// Waits with the page's own locators, so that it also serves in a test's setup.
export async function entrarComoAdministrador(pagina: Page): Promise<void> {
  await pagina.locator('h1', { hasText: 'Bienvenido a tu nueva caja' }).waitFor({ timeout: 10000 });
  await pagina.getByLabel('Tu nombre').fill('Ana Pérez');
  await pagina.getByLabel('PIN (4 a 6 números)').fill('4821');
  await pagina.getByLabel('Repite el PIN').fill('4821');
  await pagina.getByLabel('Repite el PIN').press('Enter');
  await pagina.locator('h1', { hasText: saludo }).waitFor({ timeout: 10000 });
}

// A screen from the home menu by its key, with the screen's title.
export async function abrirDesdeInicio(pagina: Page, tecla: string, tituloPantalla: string): Promise<void> {
  await esperarTitulo(pagina, saludo);
  await pagina.keyboard.press(tecla);
  await esperarTitulo(pagina, tituloPantalla);
}

export async function volverAlInicio(pagina: Page): Promise<void> {
  await pagina.keyboard.press('Escape');
  await esperarTitulo(pagina, saludo);
}

export const textoError = (pagina: Page) => pagina.locator('.aviso--error[role="alert"]').first().innerText();
export const textoExito = (pagina: Page) => pagina.locator('.aviso--exito').first().innerText();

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

// The usage events the page sent whose names begin so, as name and properties.
export function eventosEnviados(abierta: PaginaAbierta, comienzo: string): [string, unknown][] {
  return abierta.pedidos
    .filter((p) => p.cmd === 'registrar_evento')
    .map((p) => p.args.evento as { nombre: string; propiedades: unknown })
    .filter((e) => e.nombre.startsWith(comienzo))
    .map((e) => [e.nombre, e.propiedades]);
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
