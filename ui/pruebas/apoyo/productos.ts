// Support of the catalogue screens' browser tests: signing in as an administrator on the
// core or on the demonstration, opening a home-menu entry, the notices, and what the page
// asked of the core.

import type { Page } from 'playwright-core';
import { expect } from 'vitest';

import type { Nucleo, PaginaAbierta } from './navegador';
import { esperarTitulo } from './pagina';

export { abrirDesdeInicio, esperarTitulo, eventosEnviados, pedidosDe, textoExito, titulo } from './pagina';

export const administradora = { nombre: 'Ana Pérez', rol: 'administrador', pin: '4821' };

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

export const textoAlerta = (pagina: Page) => pagina.getByRole('alert').first().innerText();

// The value of the field with that label.
export const valorDe = (pagina: Page, etiqueta: string) => pagina.getByLabel(etiqueta, { exact: true }).inputValue();
