// Support of the catalogue screens' browser tests: signing in as an administrator on the
// core or on the demonstration, opening a home-menu entry, the notices, and what the page
// asked of the core.

import type { Page } from 'playwright-core';
import { expect } from 'vitest';

import type { Nucleo, PaginaAbierta } from './navegador';

export const administradora = { nombre: 'Ana Pérez', rol: 'administrador', pin: '4821' };

export async function titulo(pagina: Page): Promise<string> {
  return (await pagina.locator('h1').first().innerText()).trim();
}

export async function esperarTitulo(pagina: Page, esperado: string | RegExp): Promise<void> {
  await expect.poll(() => titulo(pagina), { timeout: 10000 }).toMatch(esperado);
}

// Opens the page and signs in as `usuario`: on the core the user is made first through it
// (unless `existente`), on the demonstration through the first-administrator form.
export async function ingresar(
  abierta: PaginaAbierta,
  nucleo: Nucleo,
  conNucleo: boolean,
  { usuario = administradora, existente = false }: { usuario?: typeof administradora; existente?: boolean } = {},
): Promise<void> {
  const { pagina } = abierta;
  if (conNucleo && !existente) {
    const r = await nucleo.pedir('crear_usuario', { usuario });
    expect(r.err).toBeUndefined();
  }
  await pagina.goto(nucleo.direccion);
  if (conNucleo) {
    await esperarTitulo(pagina, '¡Hola! ¿Quién atiende?');
    await pagina.getByRole('button', { name: new RegExp(usuario.nombre) }).click();
    await expect.poll(() => pagina.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('PIN');
    await pagina.keyboard.type(usuario.pin);
    await pagina.keyboard.press('Enter');
  } else {
    await esperarTitulo(pagina, 'Bienvenido a tu nueva caja');
    await pagina.getByLabel('Tu nombre').fill(usuario.nombre);
    await pagina.getByLabel('PIN (4 a 6 números)').fill(usuario.pin);
    await pagina.getByLabel('Repite el PIN').fill(usuario.pin);
    await pagina.getByLabel('Repite el PIN').press('Enter');
  }
  await esperarTitulo(pagina, new RegExp(`, ${usuario.nombre.split(' ')[0]}$`));
}

// A home-menu entry by its key.
export async function abrirDesdeInicio(pagina: Page, tecla: string, esperado: string): Promise<void> {
  await pagina.keyboard.press(tecla);
  await esperarTitulo(pagina, esperado);
}

export const textoAlerta = (pagina: Page) => pagina.getByRole('alert').first().innerText();
export const textoExito = (pagina: Page) => pagina.locator('.aviso--exito').first().innerText();

// The requests of one command the page sent, with the core's answers.
export function pedidosDe(abierta: PaginaAbierta, cmd: string) {
  return abierta.pedidos.filter((p) => p.cmd === cmd);
}

// The usage events the page sent, name and properties, of the names that begin so.
export function eventosEnviados(abierta: PaginaAbierta, comienzo: string): [string, unknown][] {
  return abierta.pedidos
    .filter((p) => p.cmd === 'registrar_evento')
    .map((p) => p.args.evento as { nombre: string; propiedades: unknown })
    .filter((e) => e.nombre.startsWith(comienzo))
    .map((e) => [e.nombre, e.propiedades]);
}

// The value of the field with that label.
export const valorDe = (pagina: Page, etiqueta: string) => pagina.getByLabel(etiqueta, { exact: true }).inputValue();
