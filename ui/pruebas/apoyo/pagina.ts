// What every screen's browser tests do with the page: its title, signing in as the first
// administrator, opening a home-menu entry, the success notice, and what the page asked of
// the core.

import type { Locator, Page } from 'playwright-core';
import { expect } from 'vitest';

import { kTiempoDobleClicMs } from '../../src/screens/comun/pulsacion';
import type { PaginaAbierta } from './navegador';

// Home's greeting, whoever is signed in.
const kSaludo = /^(Buenos días|Buenas tardes|Buenas noches), /;

export async function titulo(pagina: Page): Promise<string> {
  return (await pagina.locator('h1').first().innerText()).trim();
}

// A plain wait, usable in hooks too (expect.poll is for tests only).
export async function esperarTitulo(pagina: Page, esperado: string | RegExp, espera = 10000): Promise<void> {
  const fin = Date.now() + espera;
  let visto = '';
  for (;;) {
    visto = await titulo(pagina).catch(() => '');
    if (typeof esperado === 'string' ? visto === esperado : esperado.test(visto)) return;
    if (Date.now() > fin) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  expect(visto, 'the title shown').toMatch(esperado);
}

// From the start-up screen of an empty till to home, as its first administrator.
export async function entrarComoAdministrador(pagina: Page, nombre = 'Ana Pérez', pin = '4821'): Promise<void> {
  await esperarTitulo(pagina, 'Bienvenido a tu nueva caja');
  await pagina.getByLabel('Tu nombre').fill(nombre);
  await pagina.getByLabel('PIN (4 a 6 números)').fill(pin);
  await pagina.getByLabel('Repite el PIN').fill(pin);
  await pagina.getByRole('button', { name: 'Crear administrador y entrar' }).click();
  await esperarTitulo(pagina, kSaludo);
}

// A screen from the home menu by its key, with the screen's title.
export async function abrirDesdeInicio(pagina: Page, tecla: string, tituloPantalla: string): Promise<void> {
  await esperarTitulo(pagina, kSaludo);
  await pagina.keyboard.press(tecla);
  await esperarTitulo(pagina, tituloPantalla);
}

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

// Keys typed as soon as a dialog is drawn can land where the focus was before its effect ran
// (seen on a loaded two-core machine): wait until the focus is inside it.
export async function esperarFocoDentro(dialogo: Locator): Promise<void> {
  await dialogo.waitFor();
  await expect.poll(() => dialogo.evaluate((d) => d.contains(document.activeElement))).toBe(true);
}

// A step that asks for a second press takes as the confirmation only a press made once its
// notice has stood the double-click time: the pause of a person who reads it.
export const leerAviso = (pagina: Page) => pagina.waitForTimeout(kTiempoDobleClicMs + 100);
