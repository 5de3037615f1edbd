// A double click (two presses at a button's centre, 150 ms apart) in Chromium against the real
// core, pos.db read after each case. On a step that asks for a second press (the shift close,
// the count close, a return) the double click only arms it and nothing is recorded; a press a
// second after the first confirms. On a create or save button with its form filled, one row is
// recorded and the success stays with no refusal beside it.

import type { Browser, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { crearProductos, crearUsuarios, enfocado, entrarALaCaja, esperarFocoDentro, pedirOk, textoAviso, usuariosCaja, venderCodigo } from './apoyo/caja';
import { abrirPagina, capturar, lanzarNavegador, Nucleo } from './apoyo/navegador';
import { esperarTitulo, textoExito } from './apoyo/pagina';

const kSaludo = /^(Buenos días|Buenas tardes|Buenas noches), /;
const leche = { id: '01957a3b-c000-7000-8000-000000000001', codigo: '7801', nombre: 'Leche entera 1 L', precioUnitario: 1090 };

// Two presses at the same spot, `separacion` ms apart, as a hand that presses twice.
async function pulsarDosVeces(pagina: Page, boton: Locator, separacion: number): Promise<void> {
  await boton.scrollIntoViewIfNeeded();
  const caja = (await boton.boundingBox())!;
  const x = caja.x + caja.width / 2;
  const y = caja.y + caja.height / 2;
  await pagina.mouse.click(x, y);
  await pagina.waitForTimeout(separacion);
  await pagina.mouse.click(x, y);
}
const dobleClic = (pagina: Page, boton: Locator) => pulsarDosVeces(pagina, boton, 150);
const pulsarTrasUnSegundo = (pagina: Page, boton: Locator) => pulsarDosVeces(pagina, boton, 1000);

// Until the page has drawn what the core answered to the presses so far.
async function calma(pagina: Page): Promise<void> {
  await pagina.waitForTimeout(300);
  await pagina.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

const refusals = (pagina: Page) => pagina.locator('.aviso--error').allInnerTexts();

describe('a double click, against the real core', () => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let pagina: Page;
  const contar = (sql: string) => Number(nucleo.consultar(sql)[0].n);

  beforeAll(async () => {
    await nucleo.iniciar();
    await crearUsuarios(nucleo);
    await crearProductos(nucleo, [leche]);
    navegador = await lanzarNavegador();
    pagina = (await abrirPagina(navegador, { conPuente: true, ancho: 1024, alto: 768 })).pagina;
    pagina.setDefaultTimeout(8000);
    await pagina.goto(nucleo.direccion);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  const aInicio = async () => {
    for (let i = 0; i < 4; i++) {
      if (kSaludo.test(await pagina.locator('h1').first().innerText().catch(() => ''))) return;
      await pagina.keyboard.press('Escape');
      await calma(pagina);
    }
    await esperarTitulo(pagina, kSaludo);
  };

  it('a return: armed by the double click, confirmed by a press a second later', async () => {
    // Two sales: one to return, and a shift to close.
    await entrarALaCaja(pagina, usuariosCaja.administradora.nombre, usuariosCaja.administradora.pin);
    for (let i = 0; i < 2; i++) {
      await venderCodigo(pagina, leche.codigo);
      await pagina.keyboard.press('F12');
      await expect.poll(() => enfocado(pagina)).toBe('Paga con');
      await pagina.keyboard.press('Enter');
      await expect.poll(() => textoAviso(pagina)).toMatch(/registrada/);
    }
    const devoluciones = `SELECT count(*) AS n FROM ventas WHERE tipo = 'devolucion'`;
    await pagina.keyboard.press('Alt+u');
    const dialogo = pagina.getByRole('dialog', { name: 'Últimas ventas' });
    await esperarFocoDentro(dialogo);
    await pagina.keyboard.press('Enter');
    await dialogo.getByRole('button', { name: 'Devolver todo' }).click();
    const boton = dialogo.getByRole('button', { name: /^(Registrar|Confirmar) devolución$/ });
    await dobleClic(pagina, boton);
    await calma(pagina);
    expect(await boton.innerText()).toBe('Confirmar devolución');
    expect(contar(devoluciones)).toBe(0);
    await pagina.keyboard.press('Escape');
    await expect.poll(() => boton.innerText()).toBe('Registrar devolución');

    await pulsarTrasUnSegundo(pagina, boton);
    await expect.poll(() => contar(devoluciones)).toBe(1);
    await expect.poll(() => dialogo.count()).toBe(0);
  });

  it('the shift close: armed by a double click or a double Enter, confirmed by a press a second later', async () => {
    const cerrados = `SELECT count(*) AS n FROM turnos WHERE cerrado_en IS NOT NULL`;
    await pagina.keyboard.press('Alt+z');
    await esperarTitulo(pagina, 'ARQUEO DE CAJA');
    const boton = pagina.getByRole('button', { name: /^(Cerrar turno|Confirmar cierre del turno \d+)$/ });
    await dobleClic(pagina, boton);
    await calma(pagina);
    expect(await boton.innerText()).toMatch(/^Confirmar cierre del turno \d+$/);
    expect(await pagina.getByText('Presiona otra vez para confirmar (Esc cancela).', { exact: false }).count()).toBe(1);
    expect(contar(cerrados)).toBe(0);
    await capturar(pagina, 'arqueo-doble-clic');
    await pagina.keyboard.press('Escape');
    await expect.poll(() => boton.innerText()).toBe('Cerrar turno');

    // Enter in the float, then at once Enter on the button it hands the focus to.
    const fondo = pagina.getByLabel('Fondo para el próximo turno');
    await fondo.focus();
    await pagina.keyboard.press('Enter');
    await pagina.waitForTimeout(150);
    await pagina.keyboard.press('Enter');
    await calma(pagina);
    expect(await boton.innerText()).toMatch(/^Confirmar cierre del turno \d+$/);
    expect(contar(cerrados)).toBe(0);
    await pagina.keyboard.press('Escape');
    await expect.poll(() => boton.innerText()).toBe('Cerrar turno');

    await pulsarTrasUnSegundo(pagina, boton);
    await expect.poll(() => pagina.getByRole('heading', { name: /^Turno \d+ cerrado$/ }).count()).toBe(1);
    expect(contar(cerrados)).toBe(1);
    await pagina.keyboard.press('Escape');
    await pagina.getByRole('combobox').waitFor();
    await pagina.keyboard.press('Alt+i');
    await esperarTitulo(pagina, kSaludo);
  });

  it('the count close: armed by the double click, confirmed by a press a second later', async () => {
    const cerrados = `SELECT count(*) AS n FROM inventarios WHERE cerrado_en IS NOT NULL`;
    await pedirOk(nucleo, 'iniciar_inventario', { terminal: 'CAJA01', alcance: 'general' });
    await aInicio();
    await pagina.keyboard.press('i');
    const boton = pagina.getByRole('button', { name: /^(Cerrar inventario|Sí, cerrar y ajustar)$/ });
    await boton.waitFor();
    await dobleClic(pagina, boton);
    await calma(pagina);
    expect(await boton.innerText()).toBe('Sí, cerrar y ajustar');
    expect(contar(cerrados)).toBe(0);
    await pagina.keyboard.press('Escape');
    await expect.poll(() => boton.innerText()).toBe('Cerrar inventario');

    await pulsarTrasUnSegundo(pagina, boton);
    await expect.poll(() => contar(cerrados)).toBe(1);
  });

  it('a dialog that its first press closes: the second press reaches nothing behind it', async () => {
    await aInicio();
    await pagina.keyboard.press('1');
    await pagina.getByRole('combobox').waitFor();
    await pagina.keyboard.press('F5');
    const dialogo = pagina.getByRole('dialog', { name: 'Entrada o salida de dinero' });
    await esperarFocoDentro(dialogo);
    await dialogo.getByRole('button', { name: 'Entra dinero' }).click();
    await dialogo.getByLabel('Monto', { exact: true }).fill('2000');
    await dialogo.getByLabel('Motivo', { exact: true }).fill('Sencillo');
    // Every press that reaches the screen behind the dialog, once the dialog is gone.
    await pagina.evaluate(() => {
      const w = window as unknown as { __detras: string[] };
      w.__detras = [];
      for (const tipo of ['pointerdown', 'click']) {
        document.addEventListener(tipo, (e) => {
          if (!(e.target as Element).closest('[role="dialog"]')) w.__detras.push(tipo);
        }, true);
      }
    });
    const antes = contar('SELECT count(*) AS n FROM movimientos_caja');
    await dobleClic(pagina, dialogo.getByRole('button', { name: 'Registrar (Enter)' }));
    await expect.poll(() => textoAviso(pagina)).toMatch(/^Entrada de \$2\.000 registrada/);
    await calma(pagina);
    expect(contar('SELECT count(*) AS n FROM movimientos_caja')).toBe(antes + 1);
    expect(await pagina.evaluate(() => (window as unknown as { __detras: string[] }).__detras)).toEqual([]);

    // A deliberate press after the double-click time reaches the screen as always.
    await pagina.waitForTimeout(600);
    await pagina.getByRole('button', { name: /Pagos/ }).click();
    await esperarFocoDentro(dialogo);
    expect(await pagina.evaluate(() => (window as unknown as { __detras: string[] }).__detras)).toEqual(['pointerdown', 'click']);
    await pagina.keyboard.press('Escape');
    await expect.poll(() => dialogo.count()).toBe(0);
    await pagina.keyboard.press('Alt+i');
    await esperarTitulo(pagina, kSaludo);
  });

  // Each form filled, its button pressed twice: the rows it records, the success it shows.
  const kGuardados: {
    caso: string;
    tecla: string;
    llenar: (p: Page) => Promise<void>;
    boton: (p: Page) => Locator;
    filas: string;
    exito: RegExp;
  }[] = [
    {
      caso: 'Registrar compra',
      tecla: '7',
      llenar: async (p) => {
        await p.getByLabel('Nuevo proveedor', { exact: true }).fill('Distribuidora Sur');
        await p.getByRole('button', { name: 'Agregar', exact: true }).click();
        await expect.poll(() => p.locator('#compras-proveedor option:checked').innerText()).toBe('Distribuidora Sur');
        const buscador = p.getByLabel('Agregar producto (código, lector o descripción)', { exact: true });
        await buscador.fill(leche.codigo);
        await buscador.press('Enter');
        await p.getByLabel(`Costo de ${leche.nombre}`, { exact: true }).fill('400');
        await p.getByRole('radio', { name: 'Pagada con dinero de la caja' }).check();
      },
      boton: (p) => p.getByRole('button', { name: 'F12 Registrar compra' }),
      filas: 'SELECT count(*) AS n FROM compras',
      exito: /^Compra registrada por \$476/,
    },
    {
      caso: 'Ingresar dinero',
      tecla: '9',
      llenar: async (p) => {
        await p.getByRole('radio', { name: 'Ingresar dinero' }).check();
        await p.getByLabel('Monto', { exact: true }).fill('20000');
        await p.getByLabel('Motivo', { exact: true }).fill('Aporte del dueño');
      },
      boton: (p) => p.getByRole('region', { name: 'Caja chica' }).getByRole('button', { name: 'Ingresar dinero' }),
      filas: 'SELECT count(*) AS n FROM caja_chica',
      exito: /^Ingresar dinero: \$20\.000 registrado\.$/,
    },
    {
      caso: 'Crear cliente',
      tecla: 'c',
      llenar: (p) => p.getByLabel('Nombre', { exact: true }).fill('Rosa Tapia'),
      boton: (p) => p.getByRole('button', { name: 'Crear cliente' }),
      filas: 'SELECT count(*) AS n FROM clientes',
      exito: /^Rosa Tapia quedó registrado\.$/,
    },
    {
      caso: 'Crear usuario',
      tecla: '4',
      llenar: async (p) => {
        await p.getByLabel('Nombre', { exact: true }).fill('Pedro Soto');
        await p.getByLabel('PIN (4 a 6 números)').fill('2580');
      },
      boton: (p) => p.getByRole('button', { name: 'Crear usuario' }),
      filas: `SELECT count(*) AS n FROM usuarios WHERE nombre = 'Pedro Soto'`,
      exito: /^Pedro Soto ya puede ingresar con su PIN\.$/,
    },
  ];

  it('a double Enter in a form\'s field saves once, and the success stays', async () => {
    await aInicio();
    await pagina.keyboard.press('c');
    await esperarTitulo(pagina, 'CLIENTES Y FIADO');
    const nombre = pagina.getByLabel('Nombre', { exact: true });
    await nombre.fill('Juan Rivas');
    const filas = `SELECT count(*) AS n FROM clientes WHERE nombre = 'Juan Rivas'`;
    await nombre.press('Enter');
    await pagina.waitForTimeout(150);
    await pagina.keyboard.press('Enter');
    await expect.poll(() => textoExito(pagina)).toBe('Juan Rivas quedó registrado.');
    await calma(pagina);
    expect(contar(filas)).toBe(1);
    expect(await refusals(pagina)).toEqual([]);
  });

  for (const g of kGuardados) {
    it(`"${g.caso}": one row and the success, no refusal`, async () => {
      await aInicio();
      await pagina.keyboard.press(g.tecla);
      await expect.poll(async () => kSaludo.test(await pagina.locator('h1').first().innerText())).toBe(false);
      await g.llenar(pagina);
      const antes = contar(g.filas);
      await dobleClic(pagina, g.boton(pagina));
      await expect.poll(() => textoExito(pagina)).toMatch(g.exito);
      await calma(pagina);
      expect(contar(g.filas)).toBe(antes + 1);
      expect(await refusals(pagina)).toEqual([]);
      expect(await textoExito(pagina)).toMatch(g.exito);

      // A deliberate press later, on the emptied form, refuses as before.
      await pagina.waitForTimeout(600);
      await g.boton(pagina).click();
      await expect.poll(() => refusals(pagina)).not.toEqual([]);
      expect(contar(g.filas)).toBe(antes + 1);
    });
  }
});
