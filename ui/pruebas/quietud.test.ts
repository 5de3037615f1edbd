// Nothing moves under the cashier's finger: in Chromium against the real core, at 1024×768,
// the boxes of the keys and fields a message appears beside are measured before and after
// the message comes (a wrong PIN, a name typed, the cash count's totals), and the first row
// of the recent sales shows its whole focus ring. Then, at both till sizes, a sweep of every
// button of the screens but the sale screen's (its rules at the sweep).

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
import { abrirPagina, capturar, lanzarNavegador, Nucleo, tamanos } from './apoyo/navegador';
import { esperarTitulo, leerAviso, titulo } from './apoyo/pagina';

type Caja = { x: number; y: number; width: number; height: number };

// Every box of the locator's elements, in order.
const cajas = (l: Locator): Promise<Caja[]> =>
  l.evaluateAll((els) =>
    els.map((e) => {
      const r = e.getBoundingClientRect();
      return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) };
    }),
  );

// Waits until the page has the core's answers to every request so far, and has drawn them: a
// press is judged once the page has them all.
function calmaDe(pagina: Page): () => Promise<void> {
  let pendientes = 0;
  pagina.on('request', (r) => r.url().endsWith('/ipc') && pendientes++);
  const listo = (r: { url(): string }) => r.url().endsWith('/ipc') && pendientes--;
  pagina.on('requestfinished', listo);
  pagina.on('requestfailed', listo);
  return async () => {
    for (let i = 0; i < 100 && pendientes > 0; i++) await pagina.waitForTimeout(20);
    await pagina.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  };
}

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
    await leerAviso(pagina);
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

// The sweep: on every screen but the sale screen and home (whose buttons open the screens
// swept here, sign out or hide the first steps), and on the forms their buttons open, each
// button is pressed twice at its middle, as a hand that double-clicks does, from the screen as
// it opens, and the boxes of every other button are compared before and after. A button that
// moves more than 2 px, or any control that is then under the middle of the pressed one (other
// than itself), fails, named with its screen; so does a double click that confirms a step
// asking for a second press (a shift or a count closed, a return recorded).
// The rules that keep the sweep safe and fair:
// - never pressed: what signs out, deletes, removes a row (the rows below closing up is the
//   removal itself), deactivates, cancels an inventory or leaves (Volver); the guide (F1)
//   opens over the screen like any dialog;
// - a press that leaves the screen, opens a dialog over it or turns it into another view (the
//   pressed button gone with most of the body's others) is not a move: not compared;
// - a press that scrolls a panel (to bring what it added into view) exempts that panel's
//   contents from the comparison, not the pressed button: what comes under the hand is still
//   checked;
// - each press starts from the screen reopened (its own state new; what it saved stays).
const kNoSePulsa = /Salir|Cambiar usuario|Cerrar sesión|Eliminar|Borrar|Quitar|Ocultar|Anular|Desactivar|Cancelar inventario|Volver|¿Cómo se usa\?/;

interface PantallaBarrida {
  nombre: string;
  tecla?: string; // from home; none: home itself
  // What the screen's own buttons open first (a form), from the screen just opened.
  preparar?: (pagina: Page) => Promise<void>;
}

const kPantallas: PantallaBarrida[] = [
  { nombre: 'cash count', tecla: '2' },
  { nombre: 'customers', tecla: 'c' },
  { nombre: 'profits', tecla: '8' },
  { nombre: "the day's sales", tecla: '3' },
  { nombre: 'users', tecla: '4' },
  { nombre: 'users, editing', tecla: '4', preparar: (p) => p.getByRole('button', { name: /^Editar a / }).last().click() },
  { nombre: 'account and help', tecla: '5' },
  { nombre: 'products', tecla: '6' },
  { nombre: 'products, a new one', tecla: '6', preparar: (p) => p.keyboard.press('F7') },
  { nombre: 'promotions', tecla: 'p' },
  { nombre: 'promotions, the editor', tecla: 'p', preparar: (p) => p.getByRole('button', { name: 'Nueva promoción' }).click() },
  { nombre: 'purchases', tecla: '7' },
  { nombre: 'suggested orders', tecla: 's' },
  { nombre: 'payments and petty cash', tecla: '9' },
  { nombre: 'shrinkage', tecla: '0' },
  { nombre: 'inventory', tecla: 'i' },
];

interface Medida {
  marca: string;
  nombre: string;
  x: number;
  y: number;
  width: number;
  height: number;
  // The scrolling panels it is inside, by their place in the document, and their offsets.
  paneles: string[];
  marco: boolean; // in the screen's frame (its guide and back keys), not its body
}

// Every button shown, marked so that it is found again after the press.
const medirBotones = (pagina: Page): Promise<Medida[]> =>
  pagina.evaluate(() => {
    const todos = [...document.querySelectorAll('*')];
    return [...document.querySelectorAll<HTMLElement>('button')]
      .filter((b) => b.checkVisibility({ visibilityProperty: true }) && b.getClientRects().length > 0)
      .map((b) => {
        // A number of its own, never one a button gone had: a new button is never taken for it.
        const w = window as unknown as { barridos?: number };
        b.dataset.barrido ??= String((w.barridos = (w.barridos ?? 0) + 1));
        const r = b.getBoundingClientRect();
        const paneles: string[] = [];
        for (let e = b.parentElement; e; e = e.parentElement) {
          if (e.scrollHeight > e.clientHeight && /auto|scroll/.test(getComputedStyle(e).overflowY)) paneles.push(`${todos.indexOf(e)}:${e.scrollTop}`);
        }
        const nombre = (b.getAttribute('aria-label') ?? b.innerText).replace(/\s+/g, ' ').trim();
        const marco = b.closest('.pantalla__acciones') !== null;
        return { marca: b.dataset.barrido, nombre, x: r.x, y: r.y, width: r.width, height: r.height, paneles, marco };
      });
  });

function barrer(ancho: number, alto: number) {
  return async () => {
    const nucleo = new Nucleo();
    await nucleo.iniciar();
    await crearUsuarios(nucleo);
    await crearProductos(nucleo, [
      { id: '01957a3b-c000-7000-8000-000000000001', codigo: '7801', nombre: 'Leche entera 1 L', precioUnitario: 1090 },
      { id: '01957a3b-c000-7000-8000-000000000002', codigo: '7802', nombre: 'Queso mantecoso', precioUnitario: 8990, unidad: 'kg' },
    ]);
    const { pagina } = await abrirPagina(navegador, { conPuente: true, ancho, alto });
    pagina.setDefaultTimeout(8000);
    const calma = calmaDe(pagina);
    const enInicio = async () => (await titulo(pagina).catch(() => '')).match(/^(Buenos días|Buenas tardes|Buenas noches), /) !== null;
    const ingresar = async () => {
      await pagina.goto(nucleo.direccion);
      await pagina.getByRole('button', { name: new RegExp(usuariosCaja.administradora.nombre) }).click();
      await expect.poll(() => enfocado(pagina)).toBe('PIN');
      await pagina.keyboard.type(usuariosCaja.administradora.pin);
      await pagina.keyboard.press('Enter');
      await esperarTitulo(pagina, /^(Buenos días|Buenas tardes|Buenas noches), /);
    };
    // Back home by the screen's own Escape (dialogs close first); signed in again if that fails.
    const aInicio = async () => {
      for (let i = 0; i < 4 && !(await enInicio()); i++) {
        await pagina.keyboard.press('Escape');
        await calma();
      }
      if (!(await enInicio())) await ingresar();
    };
    // What a step that asks for a second press records, and nothing can undo.
    const confirmados = () =>
      nucleo.consultar(
        `SELECT (SELECT count(*) FROM turnos WHERE cerrado_en IS NOT NULL) || ' ' ||
                (SELECT count(*) FROM inventarios WHERE cerrado_en IS NOT NULL) || ' ' ||
                (SELECT count(*) FROM ventas WHERE tipo = 'devolucion') AS n`,
      )[0].n;
    // Two presses at the button's middle, 150 ms apart.
    const dobleClic = async (boton: Locator) => {
      await boton.scrollIntoViewIfNeeded({ timeout: 3000 });
      const caja = await boton.boundingBox();
      if (!caja) return;
      const [x, y] = [caja.x + caja.width / 2, caja.y + caja.height / 2];
      await pagina.mouse.click(x, y);
      await pagina.waitForTimeout(150);
      await pagina.mouse.click(x, y);
    };
    const fallas: string[] = [];
    try {
      // One sale opens a shift: the cash count then has its own buttons.
      await ingresar();
      await pagina.keyboard.press('1');
      await expect.poll(() => enfocado(pagina)).toBe('Código (SKU), descripción o lector');
      await venderCodigo(pagina, '7801');
      await pagina.keyboard.press('F12');
      await expect.poll(() => enfocado(pagina)).toBe('Paga con');
      await pagina.keyboard.press('Enter');
      await expect.poll(() => textoAviso(pagina)).toMatch(/registrada/);
      await ingresar();
      for (const pantalla of kPantallas) {
        const abrir = async () => {
          await aInicio();
          if (pantalla.tecla) {
            await pagina.keyboard.press(pantalla.tecla);
            await expect.poll(() => enInicio(), { message: `${pantalla.nombre} opens` }).toBe(false);
          }
          await calma();
          await pantalla.preparar?.(pagina);
          await calma();
          return titulo(pagina);
        };
        const tituloPantalla = await abrir();
        const nombres = (await medirBotones(pagina)).map((m) => m.nombre);
        for (const [indice, nombre] of nombres.entries()) {
          if (kNoSePulsa.test(nombre)) continue;
          if ((await abrir()) !== tituloPantalla) {
            fallas.push(`${pantalla.nombre}: did not open again after «${nombre}»`);
            break;
          }
          const antes = await medirBotones(pagina);
          const pulsado = antes[indice];
          // The screen shows other buttons now (what an earlier press saved): on to the next.
          if (!pulsado || pulsado.nombre !== nombre) continue;
          const boton = pagina.locator(`[data-barrido="${pulsado.marca}"]`);
          if (await boton.isDisabled()) continue;
          const dialogos = await pagina.locator('[role="dialog"], [aria-modal="true"], dialog[open]').count();
          const antesConfirmados = confirmados();
          await dobleClic(boton).catch(() => undefined);
          await calma();
          if (confirmados() !== antesConfirmados) fallas.push(`${pantalla.nombre}: a double click on «${nombre}» confirms it`);
          if ((await titulo(pagina).catch(() => '')) !== tituloPantalla) continue;
          if ((await pagina.locator('[role="dialog"], [aria-modal="true"], dialog[open]').count()) > dialogos) continue;
          const despues = new Map((await medirBotones(pagina)).map((m) => [m.marca, m]));
          // Gone with most of the buttons beside it: the screen shows another view (a count
          // started), as if it had been left.
          const cuerpo = antes.filter((a) => !a.marco);
          if (!despues.has(pulsado.marca) && cuerpo.filter((a) => despues.has(a.marca)).length * 2 < cuerpo.length) continue;
          for (const a of antes) {
            const d = despues.get(a.marca);
            if (!d || a.marca === pulsado.marca) continue;
            if (a.paneles.join() !== d.paneles.join()) continue; // a panel it is in scrolled
            const movido = Math.max(Math.abs(a.x - d.x), Math.abs(a.y - d.y), Math.abs(a.width - d.width), Math.abs(a.height - d.height));
            if (movido > 2) fallas.push(`${pantalla.nombre}: «${nombre}» moves «${a.nombre}» by ${Math.round(movido)} px`);
          }
          // The pressed button itself, where it shows still, stays under the hand, scrolled or not.
          const yaPulsado = despues.get(pulsado.marca);
          const propio = yaPulsado ? Math.max(Math.abs(pulsado.x - yaPulsado.x), Math.abs(pulsado.y - yaPulsado.y)) : 0;
          if (propio > 2) fallas.push(`${pantalla.nombre}: «${nombre}» moves itself by ${Math.round(propio)} px`);
          const bajo = await pagina.evaluate(
            ({ x, y, marca }) => {
              const e = document.elementFromPoint(x, y)?.closest('button, input, select, a');
              if (!e || (e instanceof HTMLElement && e.dataset.barrido === marca)) return null;
              return (e.getAttribute('aria-label') ?? (e as HTMLElement).innerText ?? e.tagName).replace(/\s+/g, ' ').trim();
            },
            { x: pulsado.x + pulsado.width / 2, y: pulsado.y + pulsado.height / 2, marca: pulsado.marca },
          );
          if (bajo !== null) fallas.push(`${pantalla.nombre}: after «${nombre}», «${bajo}» is under the hand`);
          // Nor does a button the press made appear overlap its box anywhere.
          const marcasAntes = new Set(antes.map((a) => a.marca));
          for (const d of despues.values()) {
            if (marcasAntes.has(d.marca)) continue;
            const solapeX = Math.min(d.x + d.width, pulsado.x + pulsado.width) - Math.max(d.x, pulsado.x);
            const solapeY = Math.min(d.y + d.height, pulsado.y + pulsado.height) - Math.max(d.y, pulsado.y);
            if (solapeX > 2 && solapeY > 2) fallas.push(`${pantalla.nombre}: «${nombre}» makes «${d.nombre}» appear in its box`);
          }
        }
      }
    } finally {
      await pagina.context().close();
      nucleo.detener();
    }
    expect(fallas).toEqual([]);
  };
}

let navegador: Browser;
describe('every button of every screen but the sale screen: a double click moves no other', () => {
  beforeAll(async () => {
    navegador = await lanzarNavegador();
  });
  afterAll(async () => {
    await navegador?.close();
  });
  // One size after the other: the other test files take the machine's other cores.
  for (const [ancho, alto] of tamanos) it(`at ${ancho}×${alto}`, barrer(ancho, alto), 120000);
});

// The sale screen's sweep, each control pressed twice at one spot as a hurried hand does: the
// cart's lines, the ways of paying, the credit customer's list, and the discount, cash
// movement and recent sales dialogs. From each station (the screen brought to it afresh), a
// control is pressed in its middle; once the page has done the press's work, no control of
// the screen may have moved more than 2 px, and no control but the pressed one may stand under
// the hand; then the same spot is pressed again. A line's "+" and "−" are meant to be pressed
// again: each press counts. A press that opens or closes a dialog ends its step there, and
// one that turns a dialog into another view has only what is under the hand checked.
interface EstacionCaja {
  nombre: string;
  // From an empty sale, the code field ready.
  preparar: (pagina: Page) => Promise<void>;
  pulsar: string; // what is pressed, as a selector
  // Presses that turn the station into another view (a sale's detail): what is under the hand
  // is checked, the boxes of the view left are not compared.
  otraVista?: RegExp;
}

const kCajaClientes = ['Ambrosio Díaz', 'Vecina Rosa', 'Zoila Pérez'];
let nuevasVecinas = 0;

async function cajaConLineas(pagina: Page, cantidad = '3'): Promise<void> {
  await venderCodigo(pagina, '7801', cantidad);
  await venderCodigo(pagina, '7803', cantidad);
}

async function cajaEnFiado(pagina: Page): Promise<void> {
  await cajaConLineas(pagina, '1');
  await pagina.keyboard.press('F12');
  await expect.poll(() => enfocado(pagina)).toBe('Paga con');
  await pagina.getByRole('button', { name: 'Fiado', exact: true }).click();
  await expect.poll(() => pagina.locator('.fiado__lista .fiado__cliente').count()).toBeGreaterThanOrEqual(kCajaClientes.length);
}

const kEstacionesCaja: EstacionCaja[] = [
  { nombre: "the cart's lines", preparar: (p) => cajaConLineas(p), pulsar: '.caja__tabla button' },
  { nombre: 'the ways of paying, payment closed', preparar: (p) => cajaConLineas(p, '1'), pulsar: '.caja__medios button' },
  {
    nombre: 'the ways of paying, payment open',
    preparar: async (p) => {
      await cajaConLineas(p, '1');
      await p.keyboard.press('F12');
      await expect.poll(() => enfocado(p)).toBe('Paga con');
    },
    pulsar: '.caja__medios button, .caja__volver',
  },
  { nombre: "the credit customers' list", preparar: cajaEnFiado, pulsar: '.fiado button' },
  {
    nombre: 'the credit customers, a new name typed',
    preparar: async (p) => {
      await cajaEnFiado(p);
      // A name nobody has yet: each round makes its customer.
      await p.keyboard.type(`Vecina nueva ${++nuevasVecinas}`, { delay: 30 });
      await p.locator('.fiado__crear button').waitFor();
    },
    pulsar: '.fiado button',
  },
  {
    nombre: 'the credit customer chosen',
    preparar: async (p) => {
      await cajaEnFiado(p);
      await p.getByRole('button', { name: /^Vecina Rosa debe/ }).click();
      await p.locator('.fiado__elegido').waitFor();
    },
    pulsar: '.fiado button',
  },
  {
    nombre: 'the discount dialog',
    preparar: async (p) => {
      await cajaConLineas(p, '1');
      await p.keyboard.press('Alt+d');
      await esperarFocoDentro(p.getByRole('dialog'));
    },
    pulsar: '[role="dialog"] button, [role="dialog"] label.opcion',
  },
  {
    nombre: 'the cash movement dialog',
    preparar: async (p) => {
      await p.keyboard.press('F5');
      await esperarFocoDentro(p.getByRole('dialog'));
    },
    pulsar: '[role="dialog"] button',
  },
  {
    nombre: 'the recent sales dialog',
    preparar: async (p) => {
      await p.keyboard.press('Alt+u');
      await esperarFocoDentro(p.getByRole('dialog'));
      await p.locator('.ventas__documento').first().waitFor();
    },
    pulsar: '[role="dialog"] button',
    otraVista: /^CAJA01-/,
  },
];

const kNoSePulsaEnCaja = /Ayuda|¿Cómo se usa\?/;

interface MedidaCaja {
  marca: string;
  nombre: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

// Every control shown, marked so that it is found again after the press.
const medirCaja = (pagina: Page): Promise<MedidaCaja[]> =>
  pagina.evaluate(() => {
    const w = window as unknown as { barridosCaja?: number };
    return [...document.querySelectorAll<HTMLElement>('button, input, label.opcion')]
      .filter((b) => b.checkVisibility({ visibilityProperty: true }) && b.getClientRects().length > 0)
      .map((b) => {
        b.dataset.barridoCaja ??= String((w.barridosCaja = (w.barridosCaja ?? 0) + 1));
        const r = b.getBoundingClientRect();
        const nombre = (b.getAttribute('aria-label') ?? b.innerText ?? b.tagName).replace(/\s+/g, ' ').trim();
        return { marca: b.dataset.barridoCaja, nombre, x: r.x, y: r.y, width: r.width, height: r.height };
      });
  });

function barrerCaja(ancho: number, alto: number) {
  return async () => {
    const nucleo = new Nucleo();
    await nucleo.iniciar();
    await crearUsuarios(nucleo);
    await crearProductos(nucleo, [
      { id: '01957a3b-c000-7000-8000-000000000001', codigo: '7801', nombre: 'Leche entera 1 L', precioUnitario: 1090 },
      { id: '01957a3b-c000-7000-8000-000000000003', codigo: '7803', nombre: 'Pan de molde', precioUnitario: 2290 },
    ]);
    for (const nombre of kCajaClientes) {
      const r = await nucleo.pedir('crear_cliente', { cliente: { nombre, rut: null, telefono: null, limiteCredito: 0 } });
      expect(r.err).toBeUndefined();
    }
    const { pagina } = await abrirPagina(navegador, { conPuente: true, ancho, alto });
    pagina.setDefaultTimeout(8000);
    const calma = calmaDe(pagina);
    const dialogos = () => pagina.locator('[role="dialog"]').count();
    // Back to an empty sale: dialogs, payment, the product chosen and the cart, one Escape each.
    const vaciar = async () => {
      for (let i = 0; i < 8; i++) {
        const hay = await pagina.evaluate(
          () =>
            document.querySelector('[role="dialog"], .caja__pago, .caja__elegido, .caja__tabla tbody tr') !== null ||
            (document.querySelector<HTMLInputElement>('.caja__codigo input')?.value ?? '') !== '',
        );
        if (!hay) break;
        await pagina.keyboard.press('Escape');
        await calma();
      }
      await expect.poll(() => enfocado(pagina)).toBe('Código (SKU), descripción o lector');
    };
    const cantidades = () => pagina.locator('.caja__cantidad-linea').allInnerTexts();
    const fallas: string[] = [];
    try {
      await pagina.goto(nucleo.direccion);
      await entrarALaCaja(pagina, usuariosCaja.administradora.nombre, usuariosCaja.administradora.pin);
      // A sale for the recent sales' list.
      await venderCodigo(pagina, '7801');
      await pagina.keyboard.press('F12');
      await expect.poll(() => enfocado(pagina)).toBe('Paga con');
      await pagina.keyboard.press('Enter');
      await expect.poll(() => textoAviso(pagina)).toMatch(/registrada/);
      for (const estacion of kEstacionesCaja) {
        const abrir = async () => {
          await vaciar();
          await estacion.preparar(pagina);
          await calma();
        };
        await abrir();
        const total = await pagina.locator(estacion.pulsar).count();
        for (let indice = 0; indice < total; indice++) {
          if (indice > 0) await abrir();
          const control = pagina.locator(estacion.pulsar).nth(indice);
          if ((await control.count()) === 0 || !(await control.isVisible()) || (await control.isDisabled())) continue;
          const nombreControl = ((await control.getAttribute('aria-label')) ?? (await control.innerText())).replace(/\s+/g, ' ').trim();
          if (kNoSePulsaEnCaja.test(nombreControl)) continue;
          const donde = `${estacion.nombre}, «${nombreControl}»`;
          const antes = await medirCaja(pagina);
          const marca = await control.evaluate((e) => (e as HTMLElement).dataset.barridoCaja!);
          const pulsado = antes.find((a) => a.marca === marca)!;
          const [x, y] = [pulsado.x + pulsado.width / 2, pulsado.y + pulsado.height / 2];
          const cantidadesAntes = await cantidades();
          const clientesAntes = nucleo.consultar('SELECT count(*) AS n FROM clientes')[0].n as number;
          const dialogosAntes = await dialogos();
          await pagina.mouse.click(x, y);
          await calma();
          if ((await dialogos()) !== dialogosAntes || !(await pagina.locator('.caja').count())) continue;
          const despues = new Map((await medirCaja(pagina)).map((m) => [m.marca, m]));
          for (const a of estacion.otraVista?.test(nombreControl) ? [] : antes) {
            const d = despues.get(a.marca);
            if (!d) continue;
            const movido = Math.max(Math.abs(a.x - d.x), Math.abs(a.y - d.y), Math.abs(a.width - d.width), Math.abs(a.height - d.height));
            if (movido > 2) fallas.push(`${donde} moves «${a.nombre}» by ${Math.round(movido)} px`);
          }
          const bajo = await pagina.evaluate(
            ({ x, y, marca }) => {
              const e = document.elementFromPoint(x, y)?.closest('button, input, select, a, label.opcion');
              if (!e || (e instanceof HTMLElement && e.dataset.barridoCaja === marca)) return null;
              return (e.getAttribute('aria-label') ?? (e as HTMLElement).innerText ?? e.tagName).replace(/\s+/g, ' ').trim();
            },
            { x, y, marca },
          );
          if (bajo !== null) fallas.push(`${donde}: «${bajo}» is under the hand for the second press`);
          await pagina.mouse.click(x, y);
          await calma();
          // A line's buttons count each press; a new customer is made once.
          if (estacion.pulsar === '.caja__tabla button') {
            const fila = Math.floor(indice / 2);
            const paso = indice % 2 === 0 ? -1 : 1;
            const ahora = await cantidades();
            if (Number(ahora[fila]) !== Number(cantidadesAntes[fila]) + 2 * paso) {
              fallas.push(`${donde}: pressed twice, the line went from ${cantidadesAntes[fila]} to ${ahora[fila]}`);
            }
          }
          const clientesAhora = nucleo.consultar('SELECT count(*) AS n FROM clientes')[0].n as number;
          const hechos = /Crear cliente/.test(nombreControl) ? 1 : 0;
          if (clientesAhora !== clientesAntes + hechos) fallas.push(`${donde}: ${clientesAhora - clientesAntes} customers made`);
        }
      }
    } finally {
      await pagina.context().close();
      nucleo.detener();
    }
    expect(fallas).toEqual([]);
  };
}

describe('every control of the sale screen, pressed twice at one spot: nothing moves under the hand', () => {
  beforeAll(async () => {
    navegador = await lanzarNavegador();
  });
  afterAll(async () => {
    await navegador?.close();
  });
  for (const [ancho, alto] of tamanos) it(`at ${ancho}×${alto}`, barrerCaja(ancho, alto), 240000);
});
