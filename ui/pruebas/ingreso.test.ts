// Signing in, users and the supervisor's authorisation in Chromium: against the real core
// from an empty data directory, and the same flows on the demonstration storage of a page
// opened without the bridge (which knows no lock-out).

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import {
  abrirPagina,
  capturar,
  lanzarNavegador,
  Nucleo,
  sinFallasGraves,
  type PaginaAbierta,
} from './apoyo/navegador';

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
