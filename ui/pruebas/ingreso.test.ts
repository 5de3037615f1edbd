// Signing in, users and the supervisor's authorisation in Chromium: against the real core
// from an empty data directory, and the same flows on the demonstration storage of a page
// opened without the bridge (which knows no lock-out). Then, against the real core: a PIN
// typed at once after a tap on a slowed page, and the sign-in of a page the window loaded
// again, which names the till's last document and moves none of its names or keys.

import type { Browser, CDPSession, Page, Route } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { armarVenta } from '../src/reglas/calculo';
import { reglasRegionales } from '../src/reglas/regionales';
import type { Producto } from '../src/registros';
import { crearUsuarios, pedirOk, usuariosCaja } from './apoyo/caja';
import { grabarCuadros, leerCuadros, lugaresPorNombre, medir } from './apoyo/cuadros';
import {
  abrirPagina,
  capturar,
  lanzarNavegador,
  Nucleo,
  sinFallasGraves,
  tamanos,
  type PaginaAbierta,
} from './apoyo/navegador';
import { Tienda } from './apoyo/reportes';

const saludo = (nombre: string) => new RegExp(`^(Buenos días|Buenas tardes|Buenas noches), ${nombre}$`);

async function titulo(pagina: Page): Promise<string> {
  return (await pagina.locator('h1').first().innerText()).trim();
}

async function esperarTitulo(pagina: Page, esperado: string | RegExp): Promise<void> {
  await expect.poll(() => titulo(pagina), { timeout: 10000 }).toMatch(esperado);
}

async function pinEnfocado(pagina: Page, etiqueta = 'PIN'): Promise<boolean> {
  return pagina.evaluate((e) => document.activeElement?.getAttribute('aria-label') === e, etiqueta);
}

async function elegir(pagina: Page, nombre: string): Promise<void> {
  await pagina.getByRole('button', { name: new RegExp(nombre) }).click();
  await expect.poll(() => pinEnfocado(pagina)).toBe(true);
}

async function ingresarTecleando(pagina: Page, nombre: string, pin: string): Promise<void> {
  await elegir(pagina, nombre);
  await pagina.keyboard.type(pin);
  await pagina.keyboard.press('Enter');
}

async function cambiarUsuario(pagina: Page): Promise<void> {
  await pagina.keyboard.press('Alt+S');
  await esperarTitulo(pagina, '¡Hola! ¿Quién atiende?');
  // Only the window says that it loaded the page again.
  expect(await pagina.locator('.ingreso__reinicio').count()).toBe(0);
}

const aviso = (pagina: Page) => pagina.getByRole('alert');

// The usage events the page sent, name and properties, of the names that begin so.
function eventosEnviados(abierta: PaginaAbierta, comienzo: string): [string, unknown][] {
  return abierta.pedidos
    .filter((p) => p.cmd === 'registrar_evento')
    .map((p) => p.args.evento as { nombre: string; propiedades: unknown })
    .filter((e) => e.nombre.startsWith(comienzo))
    .map((e) => [e.nombre, e.propiedades]);
}

for (const modo of ['nucleo', 'demo'] as const) {
  const conNucleo = modo === 'nucleo';
  const prefijo = conNucleo ? '' : 'demo-';

  describe(conNucleo ? 'sign-in against the real core' : 'sign-in on the demonstration storage', () => {
    const nucleo = new Nucleo();
    let navegador: Browser;
    let abierta: PaginaAbierta;
    let pagina: Page;
    let cierres = 0;

    beforeAll(async () => {
      await nucleo.iniciar();
      navegador = await lanzarNavegador();
      abierta = await abrirPagina(navegador, { conPuente: conNucleo });
      pagina = abierta.pagina;
      await pagina.goto(nucleo.direccion);
    });

    afterAll(async () => {
      await navegador?.close();
      nucleo.detener();
    });

    it('creates the first administrator through the form, refusing what the rules refuse', async () => {
      await esperarTitulo(pagina, 'Bienvenido a tu nueva caja');
      const marca = pagina.getByText('Modo demostración: nada de lo que hagas se guarda');
      expect(await marca.count()).toBe(conNucleo ? 0 : 1);
      expect(await pagina.evaluate(() => document.activeElement?.closest('label')?.innerText)).toBe('Tu nombre');
      await sinFallasGraves(pagina, 'primer administrador');
      await capturar(pagina, `${prefijo}primer-administrador`);

      const nombre = pagina.getByLabel('Tu nombre');
      const pin = pagina.getByLabel('PIN (4 a 6 números)');
      const repetido = pagina.getByLabel('Repite el PIN');
      const crear = pagina.getByRole('button', { name: 'Crear administrador y entrar' });
      for (const [n, p, r, texto] of [
        ['A', '4821', '4821', 'Escribe el nombre (al menos 2 letras).'],
        ['Ana Pérez', '', '', 'El PIN solo lleva números.'],
        ['Ana Pérez', '1234', '1234', 'Ese PIN es muy fácil de adivinar. Elige otro.'],
        ['Ana Pérez', '4821', '4822', 'Los dos PIN no coinciden.'],
      ]) {
        await nombre.fill(n);
        await pin.fill(p);
        await repetido.fill(r);
        await crear.click();
        await expect.poll(() => aviso(pagina).innerText()).toBe(texto);
      }
      // Letters and a seventh digit never reach a PIN field.
      await pin.fill('');
      await pin.pressSequentially('48a2b1');
      expect(await pin.inputValue()).toBe('4821');
      await repetido.fill('');
      await repetido.pressSequentially('4821999');
      expect(await repetido.inputValue()).toBe('482199');
      await repetido.fill('4821');
      await repetido.press('Enter');
      await esperarTitulo(pagina, saludo('Ana'));
      expect(await pagina.getByText('Mi almacén · CAJA01 · Administrador').count()).toBe(1);

      if (conNucleo) {
        expect(abierta.pedidos.filter((p) => p.cmd === 'crear_usuario')).toHaveLength(1);
        const eventos = () => abierta.pedidos.filter((p) => p.cmd === 'registrar_evento').map((p) => p.args.evento);
        await expect.poll(() => eventos().length).toBe(2);
        expect(eventos()).toMatchObject([
          { nombre: 'sesion.configuracion_inicial', propiedades: {} },
          { nombre: 'sesion.iniciada', propiedades: { rol: 'administrador' } },
        ]);
      }
    });

    it('manages users: creates a cashier and a supervisor, shows the refusals, keeps a PIN not typed', async () => {
      await pagina.keyboard.press('4');
      await esperarTitulo(pagina, 'USUARIOS');
      await expect.poll(() => pagina.getByRole('row').count()).toBe(2);
      expect(await pagina.getByRole('row').nth(1).innerText()).toMatch(/Ana Pérez \(tú\)\s+Administrador\s+Activo/);

      const nombre = pagina.getByLabel('Nombre', { exact: true });
      const pin = pagina.getByLabel('PIN (4 a 6 números)');
      const crear = pagina.getByRole('button', { name: 'Crear usuario' });
      const exito = pagina.locator('.aviso--exito');
      for (const [n, rol, p] of [
        ['Carla Rojas', 'Cajero', '5930'],
        ['Sergio Muñoz', 'Supervisor', '7314'],
      ]) {
        await nombre.fill(n);
        await pagina.getByRole('radio', { name: new RegExp(`^${rol}`) }).check();
        await pin.fill(p);
        await crear.click();
        await expect.poll(() => exito.innerText()).toBe(`${n} ya puede ingresar con su PIN.`);
      }
      await expect.poll(() => pagina.getByRole('row').count()).toBe(4);
      expect(await nombre.inputValue()).toBe('');
      expect(await pagina.getByRole('radio', { name: /^Cajero/ }).isChecked()).toBe(true);

      // The core's refusals, as they come; any change of a field clears the notices.
      await nombre.fill('Pedro Soto');
      expect(await exito.count()).toBe(0);
      await pin.fill('5930');
      await crear.click();
      await expect.poll(() => aviso(pagina).innerText()).toBe('Ese PIN no está disponible. Elige otro.');
      expect(await nombre.inputValue()).toBe('Pedro Soto');

      await pagina.getByRole('button', { name: 'Editar a Ana Pérez' }).click();
      await expect.poll(() => pagina.locator('h2').first().innerText()).toBe('Editar a Ana Pérez');
      await pagina.getByLabel('Activo (si lo desactivas ya no puede ingresar)').uncheck();
      await pagina.getByRole('button', { name: 'Guardar cambios' }).click();
      await expect.poll(() => aviso(pagina).innerText()).toBe('Debe quedar al menos un administrador activo.');
      // The form at its fullest: editing, with the check box, a refusal and two buttons.
      await sinFallasGraves(pagina, 'usuarios');
      await capturar(pagina, `${prefijo}usuarios`);
      await pagina.getByRole('button', { name: 'Cancelar' }).click();
      await expect.poll(() => pagina.locator('h2').first().innerText()).toBe('Nuevo usuario');

      await pagina.getByRole('button', { name: 'Editar a Carla Rojas' }).click();
      expect(await pagina.getByLabel('Nuevo PIN (déjalo vacío para no cambiarlo)').inputValue()).toBe('');
      await nombre.fill('Carla Rojas ');
      await pagina.getByRole('button', { name: 'Guardar cambios' }).click();
      await expect.poll(() => exito.innerText()).toBe('Cambios de Carla Rojas guardados.');
      if (conNucleo) {
        const cambio = abierta.pedidos.filter((p) => p.cmd === 'modificar_usuario').at(-1)!;
        expect(cambio.args.cambios).toEqual({ nombre: 'Carla Rojas ', rol: 'cajero', activo: true });
      }

      // While the guide is open the screen ignores its keys: Esc skips the guide and stays.
      await pagina.keyboard.press('F1');
      const guia = pagina.getByRole('dialog', { name: 'Administrar usuarios' });
      await guia.waitFor();
      await pagina.keyboard.press('Escape');
      await expect.poll(() => guia.count()).toBe(0);
      expect(await titulo(pagina)).toBe('USUARIOS');
      if (conNucleo) {
        await expect.poll(() => eventosEnviados(abierta, 'tutorial.')).toEqual([
          ['tutorial.iniciado', { tutorial: 'usuarios', version: 1 }],
          ['tutorial.omitido', { tutorial: 'usuarios', version: 1, paso: 'lista' }],
        ]);
      }

      await pagina.keyboard.press('Escape');
      await esperarTitulo(pagina, saludo('Ana'));
    });

    it('shows the administrator the first steps, loads the examples, and hides the panel', async () => {
      const cuenta = pagina.locator('.primeros-pasos__cuenta');
      if (conNucleo) {
        // Three users: the team is there; no product, sale or closed shift yet.
        await expect.poll(() => cuenta.innerText()).toBe('1 de 4 listas');
        await pagina.getByRole('button', { name: 'Cargar productos de ejemplo' }).click();
        await expect
          .poll(() => pagina.locator('.primeros-pasos .aviso--exito').innerText(), { timeout: 15000 })
          .toBe('Listo: 12 productos de ejemplo (dicen «ejemplo» en el nombre). Ahora prueba vender.');
        await expect.poll(() => cuenta.innerText()).toBe('2 de 4 listas');
      } else {
        // The demonstration starts with ten products.
        await expect.poll(() => cuenta.innerText()).toBe('2 de 4 listas');
      }
      await sinFallasGraves(pagina, 'inicio');
      await capturar(pagina, `${prefijo}inicio`);

      await pagina.getByRole('button', { name: 'Ocultar' }).click();
      await expect.poll(() => cuenta.count()).toBe(0);
      if (conNucleo) expect((await nucleo.pedir('progreso_primeros_pasos')).ok).toMatchObject({ oculto: true });
    });

    it('signs out, then signs in by keypad clicks and by typing; a hidden entry’s key does nothing', async () => {
      await cambiarUsuario(pagina);
      cierres++;
      expect(await pagina.getByText('Toca tu nombre para ingresar.').count()).toBe(1);

      // The sign-in guide, played to its end: the first step frames the tiles; the second
      // one's keypad is not on screen yet, so its balloon stands in the default place.
      await pagina.keyboard.press('F1');
      const guia = pagina.getByRole('dialog', { name: 'Entrar a la caja' });
      await guia.waitFor();
      await expect.poll(() => pagina.locator('.guia__marco').count()).toBe(1);
      expect(await guia.innerText()).toContain('Paso 1 de 2');
      await pagina.keyboard.press('F1'); // the screen ignores it while the guide is open
      await pagina.keyboard.press('Enter');
      await expect.poll(() => guia.innerText()).toContain('Paso 2 de 2');
      await expect.poll(() => pagina.locator('.guia__marco').count()).toBe(0);
      const globo = await pagina.locator('.guia__globo').boundingBox();
      expect(globo!.y).toBeCloseTo(768 * 0.3, 0);
      expect(globo!.x).toBeCloseTo((1366 - 380) / 2, 0);
      await pagina.getByRole('button', { name: 'Terminar (Enter)' }).click();
      await expect.poll(() => guia.count()).toBe(0);
      if (conNucleo) {
        const ingreso = { tutorial: 'ingreso', version: 1 };
        await expect.poll(() => eventosEnviados(abierta, 'tutorial.').slice(2)).toEqual([
          ['tutorial.iniciado', ingreso],
          ['tutorial.paso_completado', { ...ingreso, paso: 'usuario' }],
          ['tutorial.paso_completado', { ...ingreso, paso: 'pin' }],
          ['tutorial.completado', ingreso],
        ]);
      }
      expect(await pagina.locator('.ficha').allInnerTexts()).toEqual([
        expect.stringMatching(/AP\s+Ana Pérez\s+Administrador/),
        expect.stringMatching(/CR\s+Carla Rojas\s+Cajero/),
        expect.stringMatching(/SM\s+Sergio Muñoz\s+Supervisor/),
      ]);

      await elegir(pagina, 'Carla Rojas');
      expect(await pagina.getByText('PIN de Carla Rojas').count()).toBe(1);
      const teclado = pagina.locator('.teclado-pin');
      for (const d of ['5', '9', '3', '1']) await teclado.getByRole('button', { name: d, exact: true }).click();
      await teclado.getByRole('button', { name: 'Borrar' }).click();
      await teclado.getByRole('button', { name: '0', exact: true }).click();
      expect(await pagina.getByLabel('PIN', { exact: true }).inputValue()).toBe('5930');
      expect(await pinEnfocado(pagina)).toBe(true);
      await teclado.getByRole('button', { name: 'Aceptar' }).click();
      await esperarTitulo(pagina, saludo('Carla'));

      // A cashier sees the sale screen, the shift close, customers and the account.
      const accesos = await pagina.getByRole('region', { name: 'Accesos' }).getByRole('button').allInnerTexts();
      expect(accesos.map((t) => t.split('\n')[0].trim())).toEqual(['Vender', 'Arqueo de caja', 'Clientes y fiado']);
      expect(await pagina.getByRole('region', { name: 'Administración' }).innerText()).not.toContain('Usuarios');
      for (const tecla of ['8', '4', '3']) {
        await pagina.keyboard.press(tecla);
        expect(await titulo(pagina)).toMatch(saludo('Carla'));
      }

      // Alt held with a capital S signs out too.
      await pagina.keyboard.press('Alt+Shift+S');
      await esperarTitulo(pagina, '¡Hola! ¿Quién atiende?');
      cierres++;
      await ingresarTecleando(pagina, 'Sergio Muñoz', '7314');
      await esperarTitulo(pagina, saludo('Sergio'));
      expect(await pagina.getByRole('region', { name: 'Administración' }).innerText()).not.toContain('Usuarios');
      await pagina.getByRole('button', { name: /Cambiar usuario/ }).click();
      await esperarTitulo(pagina, '¡Hola! ¿Quién atiende?');
      cierres++;
    });

    it(conNucleo ? 'locks a user out after five wrong PINs, while another signs in' : 'refuses wrong PINs one by one, with no lock-out', async () => {
      await elegir(pagina, 'Ana Pérez');
      const campo = pagina.getByLabel('PIN', { exact: true });
      for (let i = 0; i < 5; i++) {
        await pagina.keyboard.type('1111');
        await pagina.keyboard.press('Enter');
        await expect.poll(() => campo.inputValue()).toBe('');
        expect(await aviso(pagina).innerText()).toBe('PIN incorrecto');
        expect(await pinEnfocado(pagina)).toBe(true);
      }
      await pagina.keyboard.type('4821');
      await pagina.keyboard.press('Enter');
      if (conNucleo) {
        await expect.poll(() => aviso(pagina).innerText()).toMatch(/^Demasiados intentos\. Espera (\d+) segundos\.$/);
        const segundos = Number(/(\d+)/.exec(await aviso(pagina).innerText())![1]);
        expect(segundos).toBeGreaterThanOrEqual(1);
        expect(segundos).toBeLessThanOrEqual(31);
        await sinFallasGraves(pagina, 'ingreso');
        await capturar(pagina, 'ingreso');
      } else {
        await esperarTitulo(pagina, saludo('Ana'));
        await cambiarUsuario(pagina);
        cierres++;
        await elegir(pagina, 'Ana Pérez');
        await pagina.keyboard.type('1111');
        await pagina.keyboard.press('Enter');
        await expect.poll(() => aviso(pagina).innerText()).toBe('PIN incorrecto');
        await sinFallasGraves(pagina, 'ingreso');
        await capturar(pagina, 'demo-ingreso');
      }
      // Choosing another user clears the notice; that user signs in.
      await ingresarTecleando(pagina, 'Carla Rojas', '5930');
      await esperarTitulo(pagina, saludo('Carla'));
    });

    it('asks a supervisor’s PIN for a cashier; Esc cancels without reaching the screen below', async () => {
      await pagina.keyboard.press('1');
      await esperarTitulo(pagina, 'MERCAVANTI');
      const dialogo = pagina.getByRole('dialog', { name: 'Autorización de supervisor' });

      await pagina.keyboard.press('F11');
      await dialogo.waitFor();
      expect(await dialogo.innerText()).toContain(
        'Para ver las ventas del día se necesita el PIN de un supervisor o administrador.',
      );
      await expect.poll(() => pinEnfocado(pagina, 'PIN del supervisor')).toBe(true);
      // The cashier's own PIN authorises nothing; the dialog stays.
      await pagina.keyboard.type('5930');
      await pagina.keyboard.press('Enter');
      await expect.poll(() => dialogo.getByRole('alert').innerText()).toBe('Ese PIN no autoriza esta acción.');
      expect(await dialogo.getByLabel('PIN del supervisor').inputValue()).toBe('');
      await sinFallasGraves(pagina, 'autorización');
      await capturar(pagina, `${prefijo}autorizacion`);

      // Esc closes the dialog and nothing else: the sale screen stays.
      await pagina.keyboard.press('Escape');
      await expect.poll(() => dialogo.count()).toBe(0);
      expect(await titulo(pagina)).toBe('MERCAVANTI');

      await pagina.keyboard.press('F11');
      await dialogo.waitFor();
      const teclado = dialogo.locator('.teclado-pin');
      for (const d of '7314') await teclado.getByRole('button', { name: d, exact: true }).click();
      await teclado.getByRole('button', { name: 'Aceptar' }).click();
      await esperarTitulo(pagina, 'VENTAS POR DÍA');
      // Opened from the sale screen, "back" returns to it; from there, home.
      await pagina.keyboard.press('Escape');
      await esperarTitulo(pagina, 'MERCAVANTI');
      await pagina.keyboard.press('Alt+Z');
      await esperarTitulo(pagina, 'ARQUEO DE CAJA');
      await pagina.keyboard.press('Escape');
      await esperarTitulo(pagina, 'MERCAVANTI');
      await pagina.keyboard.press('Alt+I');
      await esperarTitulo(pagina, saludo('Carla'));
      await cambiarUsuario(pagina);
      cierres++;
      expect(abierta.errores).toEqual([]);
    });

    if (!conNucleo) return;

    it('the core recorded the authorisations and the usage events', async () => {
      const autorizaciones = nucleo.consultar(
        "SELECT a.accion, s.nombre AS solicitante, u.nombre AS autorizante FROM autorizaciones a " +
          'LEFT JOIN usuarios s ON s.id = a.solicitante_id LEFT JOIN usuarios u ON u.id = a.autorizado_por ' +
          'ORDER BY a.rowid',
      );
      expect(autorizaciones).toEqual([
        { accion: 'reporte_dia', solicitante: 'Carla Rojas', autorizante: null },
        { accion: 'reporte_dia', solicitante: 'Carla Rojas', autorizante: 'Sergio Muñoz' },
      ]);

      // Only the cashier's two requests: an administrator's and a supervisor's openings ask nobody.
      const esperados = [
        ...Array(cierres - 1).fill(['sesion.cerrada', {}]),
        ['autorizacion.solicitada', { accion: 'reporte_dia', resultado: 'rechazada' }],
        ['autorizacion.solicitada', { accion: 'reporte_dia', resultado: 'autorizada' }],
        ['sesion.cerrada', {}],
      ];
      const guardados = nucleo
        .consultar(
          "SELECT nombre, propiedades FROM eventos_uso WHERE nombre IN ('autorizacion.solicitada', 'sesion.cerrada') ORDER BY id",
        )
        .map((r) => [r.nombre, JSON.parse(r.propiedades as string)]);
      expect(guardados).toEqual(esperados);
    });
  });
}

const kRitmo = 6;

// Presses on the name's button (one, or two for a double click), then the keys of `texto` and
// Enter, all handed to the browser at once, none waiting for the page to handle the one
// before: as the window hands the page what a busy machine held back.
async function pulsarYTeclear(pagina: Page, cdp: CDPSession, nombre: string, pulsaciones: number, texto: string): Promise<void> {
  const caja = (await pagina.getByRole('button', { name: new RegExp(nombre) }).boundingBox())!;
  const x = caja.x + caja.width / 2;
  const y = caja.y + caja.height / 2;
  const envios: Promise<unknown>[] = [cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y })];
  for (let clickCount = 1; clickCount <= pulsaciones; clickCount++) {
    for (const type of ['mousePressed', 'mouseReleased'] as const) {
      envios.push(cdp.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount }));
    }
  }
  const teclas = [...texto].map((c) => ({ key: c, code: `Digit${c}`, text: c, windowsVirtualKeyCode: c.charCodeAt(0) }));
  for (const tecla of [...teclas, { key: 'Enter', code: 'Enter', text: '\r', windowsVirtualKeyCode: 13 }]) {
    envios.push(cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', ...tecla }));
    envios.push(cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: tecla.key, code: tecla.code, windowsVirtualKeyCode: tecla.windowsVirtualKeyCode }));
  }
  await Promise.all(envios);
}

// The cashier's habit: the name, then the PIN typed and Enter without a look at the screen.
describe(`a PIN typed at once after a tap on a name, the page ${kRitmo}× slower`, () => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let pagina: Page;
  let cdp: CDPSession;
  const espera = { timeout: 15000 };

  beforeAll(async () => {
    await nucleo.iniciar();
    await crearUsuarios(nucleo);
    navegador = await lanzarNavegador();
    pagina = (await abrirPagina(navegador, { conPuente: true })).pagina;
    await pagina.goto(nucleo.direccion);
    await pagina.getByRole('button', { name: /Ana Pérez/ }).waitFor({ timeout: 10000 });
    cdp = await pagina.context().newCDPSession(pagina);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: kRitmo });
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  const { administradora, cajera, supervisor } = usuariosCaja;
  it.each([
    { como: 'a tap', usuario: cajera, pulsaciones: 1, antes: null },
    { como: 'a double click', usuario: supervisor, pulsaciones: 2, antes: null },
    { como: 'a tap with another name chosen', usuario: cajera, pulsaciones: 1, antes: administradora },
  ])('$como on a name, then the PIN and Enter: signed in', async ({ usuario, pulsaciones, antes }) => {
    if (antes) await elegir(pagina, antes.nombre);
    await pulsarYTeclear(pagina, cdp, usuario.nombre, pulsaciones, usuario.pin);
    await expect.poll(() => titulo(pagina), espera).toMatch(saludo(usuario.nombre.split(' ')[0]));
    await pagina.keyboard.press('Alt+S');
    await expect.poll(() => titulo(pagina), espera).toBe('¡Hola! ¿Quién atiende?');
  });

  it('the only user, chosen by the sign-in itself, has the field focused as it is drawn', async () => {
    const sola = new Nucleo();
    await sola.iniciar();
    const otra = (await abrirPagina(navegador, { conPuente: true })).pagina;
    try {
      await pedirOk(sola, 'crear_usuario', { usuario: administradora });
      // Whether the field had the focus when it came into the page: a key handled after that
      // moment reaches it.
      await otra.addInitScript(() => {
        new MutationObserver((_, mirar) => {
          const campo = document.querySelector('input[aria-label="PIN"]');
          if (!campo) return;
          mirar.disconnect();
          (window as unknown as { __enfocadoAlDibujarse: boolean }).__enfocadoAlDibujarse = document.activeElement === campo;
        }).observe(document, { subtree: true, childList: true });
      });
      const cdp = await otra.context().newCDPSession(otra);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: kRitmo });
      await otra.goto(sola.direccion);
      const alDibujarse = () => otra.evaluate(() => (window as unknown as { __enfocadoAlDibujarse?: boolean }).__enfocadoAlDibujarse);
      await expect.poll(alDibujarse, espera).toBe(true);
      await otra.keyboard.type(administradora.pin);
      await otra.keyboard.press('Enter');
      await expect.poll(() => titulo(otra), espera).toMatch(saludo('Ana'));
    } finally {
      await otra.close();
      sola.detener();
    }
  });
});

const kPrimeraLinea = 'La pantalla se reinició. Vuelve a ingresar: una venta que no alcanzaste a confirmar no quedó registrada.';
const kSinVentas = 'Aún no hay ventas registradas en esta caja.';

// Local time `dias` days from today at hh:mm.
function a(dias: number, hora: number, minuto: number): Date {
  const d = new Date();
  d.setDate(d.getDate() + dias);
  d.setHours(hora, minuto, 0, 0);
  return d;
}

const dia = (d: Date) => [d.getDate(), d.getMonth() + 1].map((n) => String(n).padStart(2, '0')).join('-') + `-${d.getFullYear()}`;

// Where the card and what a cashier presses are, each as its rectangle.
function posiciones(pagina: Page): Promise<string[]> {
  return pagina
    .locator('.tarjeta--ingreso, .ficha, .teclado-pin__campo, .teclado-pin button')
    .evaluateAll((els) => els.map((e) => JSON.stringify(e.getBoundingClientRect())));
}

// What the hand uses on the sign-in: the names, the PIN field and the keypad's keys.
const kManos = '.ficha, .teclado-pin__campo, .teclado-pin button';

describe('the sign-in of a page the window loaded again, against the real core', () => {
  const nucleo = new Nucleo();
  const tienda = new Tienda(nucleo);
  let navegador: Browser;
  let abierta: PaginaAbierta;
  let pagina: Page;

  beforeAll(async () => {
    await nucleo.iniciar();
    await crearUsuarios(nucleo);
    navegador = await lanzarNavegador();
    abierta = await abrirPagina(navegador, { conPuente: true, reiniciada: true });
    pagina = abierta.pagina;
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  const aviso = () => pagina.locator('.ingreso__reinicio');
  const linea = () => aviso().locator('.ingreso__ultimo-documento');
  const pedidosRecientes = () => abierta.pedidos.filter((p) => p.cmd === 'ventas_recientes');
  // This till's last folio, as pos.db numbers it.
  const ultimoFolio = () =>
    `CAJA01-${String(nucleo.consultar(`SELECT max(numero) AS n FROM ventas WHERE terminal = 'CAJA01'`)[0].n).padStart(6, '0')}`;

  // The page loaded again, as the window does: the notice from the first drawing, and under
  // its own text, once the core has answered, the line.
  async function recargar(esperada: string): Promise<void> {
    const antes = pedidosRecientes().length;
    if (pagina.url() === 'about:blank') await pagina.goto(nucleo.direccion);
    else await pagina.reload();
    await aviso().waitFor({ timeout: 10000 });
    expect(await aviso().locator('p').first().innerText()).toBe(kPrimeraLinea);
    await expect.poll(() => linea().innerText()).toBe(esperada);
    expect(pedidosRecientes().slice(antes).map((p) => p.args)).toEqual([{ limite: 50 }]);
  }

  // A sale of the till beside this one, through the same core.
  async function ventaDeOtraCaja(producto: Producto, instante: Date): Promise<string> {
    const lineas = [{ productoId: producto.id, codigo: producto.codigo, nombre: producto.nombre, precioUnitario: producto.precioUnitario, cantidad: 1 }];
    const venta = armarVenta('CAJA02', lineas, 'debito', null, reglasRegionales, instante);
    return pedirOk<string>(nucleo, 'registrar_venta', { venta });
  }

  it('with no document of this till, says so: another till’s sale is none, a return made here is one', async () => {
    await recargar(kSinVentas);
    const arroz = await tienda.producto('7802', 'Arroz grado 1', 1490);
    const folio = await ventaDeOtraCaja(arroz, a(-2, 9, 0));
    expect(folio).toMatch(/^CAJA02-/);
    await recargar(kSinVentas);
    const otra = nucleo.consultar(`SELECT id FROM ventas WHERE terminal = 'CAJA02'`)[0].id as string;
    await tienda.devolucion(otra, 0, 1, a(-2, 9, 5));
    expect(nucleo.consultar(`SELECT terminal, tipo FROM ventas ORDER BY creada_en`)).toEqual([
      { terminal: 'CAJA02', tipo: 'venta' },
      { terminal: 'CAJA01', tipo: 'devolucion' },
    ]);
    await recargar(`Última devolución registrada: CAJA01-000001 por $1.490, el ${dia(a(-2, 9, 5))} a las 09:05.`);
  });

  it('names the last document of this till by its folio: sale or return, whatever the clock stamped', async () => {
    const arroz = await tienda.producto('7803', 'Arroz integral', 1490);
    const pan = await tienda.producto('2001', 'Pan amasado 1 kg', 1995);
    const ayer = await tienda.venta([[arroz, 2]], 'debito', a(-1, 18, 30));
    await recargar(`Última venta registrada: ${ayer.folio} por $2.980, el ${dia(a(-1, 18, 30))} a las 18:30.`);

    // In cash 1.995 is charged 1.990, what the cashier took.
    const hoy = await tienda.venta([[pan, 1]], 'efectivo', a(0, 0, 5));
    await ventaDeOtraCaja(pan, a(0, 0, 15));
    await recargar(`Última venta registrada: ${hoy.folio} por $1.990, hoy a las 00:05.`);
    // A return last, and another till's sale after it: the return, as the sale screen's footer has it.
    await tienda.devolucion(ayer.id, 0, 1, a(0, 0, 10));
    await recargar(`Última devolución registrada: ${ultimoFolio()} por $1.490, hoy a las 00:10.`);

    // A clock a day ahead stamped one sale; today's, recorded after it, is the last.
    await tienda.venta([[arroz, 1]], 'debito', a(1, 12, 0));
    const trasElReloj = await tienda.venta([[pan, 1]], 'debito', a(0, 0, 20));
    await recargar(`Última venta registrada: ${trasElReloj.folio} por $1.995, hoy a las 00:20.`);

    // A sale, then 21 returns of it, one unit each.
    const grande = await tienda.venta([[arroz, 21]], 'debito', a(0, 0, 30));
    for (let i = 0; i < 21; i++) await tienda.devolucion(grande.id, 0, 1, a(0, 1, i));
    expect(ultimoFolio()).not.toBe(grande.folio);
    await recargar(`Última devolución registrada: ${ultimoFolio()} por $1.490, hoy a las 01:20.`);
  });

  // The core's answer held back until the card is drawn and a name chosen: the keys stay put
  // when it comes, and when it fails (then the notice stands alone).
  it.each([
    { como: 'comes', responder: (r: Route) => r.continue(), esperada: /^Última (venta|devolución) registrada: CAJA01-/ },
    {
      como: 'fails',
      responder: (r: Route) => r.fulfill({ contentType: 'application/json', body: JSON.stringify({ id: 1, err: 'La base está ocupada' }) }),
      esperada: /^$/,
    },
  ])('the card moves nothing when the answer $como late', async ({ responder, esperada }) => {
    let soltar!: () => void;
    const suelta = new Promise<void>((r) => (soltar = r));
    await pagina.route('**/ipc', async (ruta) => {
      if (JSON.parse(ruta.request().postData() ?? '{}').cmd !== 'ventas_recientes') return ruta.continue();
      await suelta;
      return responder(ruta);
    });
    try {
      const antes = pedidosRecientes().length;
      await pagina.reload();
      await aviso().waitFor({ timeout: 10000 });
      await elegir(pagina, usuariosCaja.cajera.nombre);
      await pagina.evaluate(() => document.fonts.ready);
      expect(await linea().innerText()).toBe('');
      const dibujadas = await posiciones(pagina);
      expect(dibujadas.length).toBe(1 + 3 + 1 + 12);

      soltar();
      await expect.poll(() => pedidosRecientes().slice(antes).some((p) => p.respuesta !== undefined)).toBe(true);
      await pagina.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await expect.poll(() => linea().innerText()).toMatch(esperada);
      expect(await posiciones(pagina)).toEqual(dibujadas);
      expect(await aviso().locator('p').first().innerText()).toBe(kPrimeraLinea);
    } finally {
      await pagina.unroute('**/ipc');
    }
  });

  // The hand goes where the names always are: on a sign-in without the notice, the names and
  // then the keypad a tap opens are measured; on one with it, whose last document comes once
  // the keypad is open, every frame from the first drawing to after the answer must show each
  // of them in that same box, and the notice below all of them, inside the window.
  // Its font may come after the page's first drawing (a page loaded again on a busy till waits
  // for it only a moment): then too, no name nor key moves when it comes.
  const casos = tamanos.flatMap(([ancho, alto]) => [
    [ancho, alto, 'its font at once'],
    [ancho, alto, 'its font late'],
  ]) as [number, number, string][];
  it.each(casos)('at %i×%i with %s, the notice moves no name nor key, in any frame', async (ancho, alto, fuente) => {
    const sin = (await abrirPagina(navegador, { conPuente: true, ancho, alto })).pagina;
    const con = await abrirPagina(navegador, { conPuente: true, ancho, alto, reiniciada: true });
    if (fuente === 'its font late') {
      await con.pagina.route('**/*.woff2', async (ruta) => {
        await new Promise((r) => setTimeout(r, 1500));
        return ruta.continue();
      });
    }
    try {
      await sin.goto(nucleo.direccion);
      await sin.locator('.ficha').first().waitFor({ timeout: 10000 });
      await sin.evaluate(() => document.fonts.ready);
      const fichas = await sin.locator('.ficha').count();
      expect(fichas).toBe(3);
      const nombres = lugaresPorNombre([await medir(sin, '.ficha')]);
      await elegir(sin, usuariosCaja.cajera.nombre);
      const esperados = lugaresPorNombre([await medir(sin, kManos)]);
      expect(Object.keys(esperados)).toHaveLength(fichas + 1 + 12);
      // A tap on a name moves no name either.
      for (const [nombre, lugar] of Object.entries(nombres)) expect(esperados[nombre], nombre).toEqual(lugar);

      let soltar!: () => void;
      const suelta = new Promise<void>((r) => (soltar = r));
      await con.pagina.route('**/ipc', async (ruta) => {
        if (JSON.parse(ruta.request().postData() ?? '{}').cmd !== 'ventas_recientes') return ruta.continue();
        await suelta;
        return ruta.continue();
      });
      await grabarCuadros(con.pagina, kManos);
      await con.pagina.goto(nucleo.direccion);
      const avisoCon = con.pagina.locator('.ingreso__reinicio');
      await avisoCon.waitFor({ timeout: 10000 });
      await con.pagina.locator('.ficha').first().waitFor();
      await con.pagina.waitForTimeout(300);
      await elegir(con.pagina, usuariosCaja.cajera.nombre);
      await con.pagina.waitForTimeout(300);
      soltar();
      await expect.poll(() => avisoCon.locator('.ingreso__ultimo-documento').innerText()).toMatch(/^(Última (venta|devolución) registrada: CAJA01-|Aún no hay ventas)/);
      await con.pagina.waitForTimeout(300);
      const { cuadros } = await leerCuadros(con.pagina, kManos);
      expect(cuadros.length).toBeGreaterThan(10);
      expect(cuadros.at(-1)).toHaveLength(fichas + 1 + 12);
      expect(lugaresPorNombre(cuadros)).toEqual(esperados);

      const [tarjeta, banda] = await con.pagina
        .locator('.tarjeta--ingreso, .ingreso__reinicio')
        .evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON() as DOMRect));
      expect(banda.top, 'the notice under the card').toBeGreaterThanOrEqual(tarjeta.bottom);
      expect(banda.bottom, 'the notice inside the window').toBeLessThanOrEqual(alto);
    } finally {
      await sin.close();
      await con.pagina.close();
    }
  });

  it('signed in, the notice is gone; a page not loaded again asks nothing and shows none', async () => {
    await pagina.reload();
    await aviso().waitFor({ timeout: 10000 });
    await ingresarTecleando(pagina, usuariosCaja.cajera.nombre, usuariosCaja.cajera.pin);
    await esperarTitulo(pagina, saludo('Carla'));
    await pagina.keyboard.press('Alt+S');
    await esperarTitulo(pagina, '¡Hola! ¿Quién atiende?');
    expect(await aviso().count()).toBe(0);

    const normal = await abrirPagina(navegador, { conPuente: true });
    await normal.pagina.goto(nucleo.direccion);
    await esperarTitulo(normal.pagina, '¡Hola! ¿Quién atiende?');
    await normal.pagina.locator('.ficha').first().waitFor();
    await normal.pagina.waitForTimeout(500);
    expect(await normal.pagina.locator('.ingreso__reinicio').count()).toBe(0);
    expect(normal.pedidos.map((p) => p.cmd)).not.toContain('ventas_recientes');
    await normal.pagina.close();
  });
});
