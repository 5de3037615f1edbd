// Nothing moves under the cashier's finger: in Chromium against the real core, at 1024×768,
// the boxes of the keys and fields a message appears beside are measured before and after
// the message comes (a wrong PIN, a name typed, the cash count's totals), and the first row
// of the recent sales shows its whole focus ring.

import type { Browser, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import {
  crearProductos,
  crearUsuarios,
  enfocado,
  entrarALaCaja,
  esperarFocoDentro,
  textoAviso,
  usuariosCaja,
  venderCodigo,
} from './apoyo/caja';
import { abrirPagina, capturar, lanzarNavegador, Nucleo } from './apoyo/navegador';
import { esperarTitulo } from './apoyo/pagina';

type Caja = { x: number; y: number; width: number; height: number };

// Every box of the locator's elements, in order.
const cajas = (l: Locator): Promise<Caja[]> =>
  l.evaluateAll((els) =>
    els.map((e) => {
      const r = e.getBoundingClientRect();
      return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) };
    }),
  );

describe('nothing moves when a message comes, at 1024×768', () => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let pagina: Page;

  beforeAll(async () => {
    await nucleo.iniciar();
    await crearUsuarios(nucleo);
    await crearProductos(nucleo, [{ id: '01957a3b-c000-7000-8000-000000000001', codigo: '7801', nombre: 'Leche entera 1 L', precioUnitario: 1090 }]);
    navegador = await lanzarNavegador();
    pagina = (await abrirPagina(navegador, { conPuente: true, ancho: 1024, alto: 768 })).pagina;
    await pagina.goto(nucleo.direccion);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  it('sign-in: "PIN incorrecto" leaves the keypad where it was', async () => {
    await pagina.getByRole('button', { name: new RegExp(usuariosCaja.cajera.nombre) }).click();
    await expect.poll(() => enfocado(pagina)).toBe('PIN');
    const teclas = pagina.locator('.teclado-pin button, .teclado-pin input');
    const antes = await cajas(teclas);
    expect(antes).toHaveLength(13);
    await pagina.keyboard.type('0000');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => pagina.getByRole('alert').innerText()).toBe('PIN incorrecto');
    expect(await cajas(teclas)).toEqual(antes);
  });

  it('users: the form opens on "Nombre", and its fields stay put as messages come and go', async () => {
    await pagina.getByRole('button', { name: new RegExp(usuariosCaja.administradora.nombre) }).click();
    await expect.poll(() => enfocado(pagina)).toBe('PIN');
    await pagina.keyboard.type(usuariosCaja.administradora.pin);
    await pagina.keyboard.press('Enter');
    await esperarTitulo(pagina, /^(Buenos días|Buenas tardes|Buenas noches), /);
    await pagina.keyboard.press('4');
    await esperarTitulo(pagina, 'USUARIOS');
    await expect.poll(() => enfocado(pagina)).toBe('Nombre');

    const formulario = pagina.locator('form.usuarios__formulario');
    const campos = formulario.locator('input, button');
    const antes = await cajas(campos);
    await pagina.keyboard.type('M');
    expect(await cajas(campos)).toEqual(antes);
    // A refusal, then typing again: the submit button and the fields do not move.
    await pagina.getByRole('button', { name: 'Crear usuario' }).click();
    await expect.poll(() => formulario.getByRole('alert').innerText()).toBe('Escribe el nombre (al menos 2 letras).');
    expect(await cajas(campos)).toEqual(antes);
    await pagina.getByLabel('Nombre', { exact: true }).fill('María José Núñez de la Fuente Valenzuela');
    await pagina.getByLabel('PIN (4 a 6 números)').fill('2580');
    expect(await cajas(campos)).toEqual(antes);
    await pagina.getByRole('button', { name: 'Crear usuario' }).click();
    await expect.poll(() => formulario.getByRole('status').innerText()).toBe('María José Núñez de la Fuente Valenzuela ya puede ingresar con su PIN.');
    expect(await cajas(campos)).toEqual(antes);
    await pagina.keyboard.press('Escape');
    await esperarTitulo(pagina, /^(Buenos días|Buenas tardes|Buenas noches), /);
    await pagina.keyboard.press('Alt+s');
    await esperarTitulo(pagina, '¡Hola! ¿Quién atiende?');
  });

  it('the cash count: the columns hold still while the totals come, and Enter in the float takes the first press', async () => {
    await entrarALaCaja(pagina, usuariosCaja.cajera.nombre, usuariosCaja.cajera.pin);
    await venderCodigo(pagina, '7801');
    await pagina.keyboard.press('F12');
    await expect.poll(() => enfocado(pagina)).toBe('Paga con');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => textoAviso(pagina)).toMatch(/registrada/);

    // The first row of the recent sales shows its focus ring whole.
    await pagina.keyboard.press('Alt+u');
    const dialogo = pagina.getByRole('dialog', { name: 'Últimas ventas' });
    await esperarFocoDentro(dialogo);
    const recorte = await dialogo.locator('.ventas__lista').evaluate((lista) => {
      const b = lista.querySelector('button')!;
      const estilo = getComputedStyle(b);
      const anillo = parseFloat(estilo.outlineWidth) + parseFloat(estilo.outlineOffset);
      const l = lista.getBoundingClientRect();
      const r = b.getBoundingClientRect();
      return { enfocado: document.activeElement === b, arriba: r.top - anillo - l.top, izquierda: r.left - anillo - l.left, derecha: l.right - (r.right + anillo) };
    });
    expect(recorte.enfocado).toBe(true);
    expect(Math.min(recorte.arriba, recorte.izquierda, recorte.derecha)).toBeGreaterThanOrEqual(0);
    await pagina.keyboard.press('Escape');
    await expect.poll(() => dialogo.count()).toBe(0);

    await pagina.keyboard.press('Alt+z');
    await esperarTitulo(pagina, 'ARQUEO DE CAJA');
    await expect.poll(() => enfocado(pagina)).toBe('Cantidad de billetes de $20.000');
    const tabla = pagina.locator('.arqueo__tabla');
    const columnas = tabla.locator('th, tbody tr:first-child td, input');
    const lado = pagina.locator('.arqueo__lado input, .arqueo__lado button');
    const antes = await cajas(columnas);
    const antesLado = await cajas(lado);
    await pagina.keyboard.type('9');
    await pagina.keyboard.press('Enter');
    await pagina.keyboard.type('9');
    for (let i = 0; i < 7; i++) await pagina.keyboard.press('Enter');
    await pagina.keyboard.type('99');
    await expect.poll(() => tabla.locator('tbody tr').last().locator('td').last().innerText()).toBe('$990');
    expect(await cajas(columnas)).toEqual(antes);
    expect(await cajas(lado)).toEqual(antesLado);

    // Enter in the float: the first press only.
    const fondo = pagina.getByLabel('Fondo para el próximo turno');
    await fondo.fill('1000000');
    await expect.poll(() => pagina.getByRole('button', { name: /Cerrar turno|Confirmar cierre/ }).isDisabled()).toBe(true);
    expect(await cajas(lado)).toEqual(antesLado);
    await fondo.fill('10000');
    await fondo.press('Enter');
    await expect.poll(() => pagina.getByRole('button', { name: /^Confirmar cierre del turno \d+$/ }).count()).toBe(1);
    expect(await pagina.getByText('Cerrar el turno no se puede deshacer. Presiona otra vez para confirmar (Esc cancela).').count()).toBe(1);
    expect(await cajas(lado)).toEqual(antesLado);
    expect(await enfocado(pagina)).toMatch(/^Confirmar cierre del turno \d+$/);
    expect(nucleo.consultar(`SELECT count(*) AS n FROM turnos WHERE cerrado_en IS NOT NULL`)).toEqual([{ n: 0 }]);
    await pagina.keyboard.press('Enter');
    await expect.poll(() => pagina.getByRole('heading', { name: /^Turno \d+ cerrado$/ }).count()).toBe(1);
    expect(nucleo.consultar(`SELECT fondo_inicial FROM turnos WHERE cerrado_en IS NULL`)).toEqual([{ fondo_inicial: 10000 }]);
  });
});

// A new till's first administrator: the card she fills and the product dialog the sale screen
// opens (F7) keep their place when a refusal comes.
describe('the first-administrator card and the product dialog hold still, at 1024×768', () => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let pagina: Page;

  beforeAll(async () => {
    await nucleo.iniciar();
    navegador = await lanzarNavegador();
    pagina = (await abrirPagina(navegador, { conPuente: true, ancho: 1024, alto: 768 })).pagina;
    await pagina.goto(nucleo.direccion);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  it('the card and the dialog keep their boxes, and their fields, as the refusal shows', async () => {
    await esperarTitulo(pagina, 'Bienvenido a tu nueva caja');
    const tarjeta = pagina.locator('form.tarjeta--primer-admin');
    const piezas = tarjeta.locator('input, button').or(tarjeta);
    const antes = await cajas(piezas);
    await pagina.getByRole('button', { name: 'Crear administrador y entrar' }).click();
    await expect.poll(() => tarjeta.getByRole('alert').innerText()).toMatch(/./);
    expect(await cajas(piezas)).toEqual(antes);
    await capturar(pagina, 'primer-administrador-error');

    await pagina.getByLabel('Tu nombre').fill('Ana Pérez');
    await pagina.getByLabel('PIN (4 a 6 números)').fill('4821');
    await pagina.getByLabel('Repite el PIN').fill('4812');
    await pagina.getByRole('button', { name: 'Crear administrador y entrar' }).click();
    await expect.poll(() => tarjeta.getByRole('alert').innerText()).toBe('Los dos PIN no coinciden.');
    expect(await cajas(piezas)).toEqual(antes);
    await pagina.getByLabel('Repite el PIN').fill('4821');
    await pagina.getByRole('button', { name: 'Crear administrador y entrar' }).click();
    await esperarTitulo(pagina, /^(Buenos días|Buenas tardes|Buenas noches), Ana$/);

    await pagina.keyboard.press('1');
    await expect.poll(() => enfocado(pagina)).toBe('Código (SKU), descripción o lector');
    await pagina.keyboard.press('F7');
    const dialogo = pagina.getByRole('dialog', { name: 'Nuevo producto' });
    await esperarFocoDentro(dialogo);
    const partes = dialogo.locator('input, button, select').or(dialogo);
    const antesDialogo = await cajas(partes);
    await dialogo.getByRole('button', { name: 'Crear producto' }).click();
    await expect.poll(() => dialogo.getByRole('alert').innerText()).toMatch(/./);
    expect(await cajas(partes)).toEqual(antesDialogo);
    await capturar(pagina, 'dialogo-producto-error');
    await pagina.keyboard.press('Escape');
    await expect.poll(() => dialogo.count()).toBe(0);
  });
});
