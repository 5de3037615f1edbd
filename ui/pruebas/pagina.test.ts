// The real page, as the executable embeds it, in Chromium against the real core:
// `pos-ipc --http` serves the asset set and POST /ipc. The shell's bridge object is put
// into the page before its script runs, as the window does, over that /ipc.

import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { abrirPagina, lanzarNavegador, Nucleo } from './apoyo/navegador';

const nucleo = new Nucleo();
let navegador: Browser;

beforeAll(async () => {
  await nucleo.iniciar();
  const creado = await nucleo.pedir('crear_usuario', {
    usuario: { nombre: 'Ana Pérez', rol: 'administrador', pin: '4821' },
  });
  expect(creado).toHaveProperty('ok');
  navegador = await lanzarNavegador();
});

afterAll(async () => {
  await navegador?.close();
  nucleo.detener();
});

describe('the page in Chromium against pos-ipc --http', () => {
  it('starts on the start-up screen, then shows the users the core answers', async () => {
    const { contexto, pagina, pedidos, errores } = await abrirPagina(navegador, { conPuente: true });
    // The start-up screen holds for 1600 ms of the page's time, which a starved browser spends
    // between two reads of it: the page's clock stands still while it is read.
    const t0 = new Date();
    await pagina.clock.install({ time: t0 });
    await pagina.clock.pauseAt(new Date(t0.getTime() + 1000));

    const respuesta = await pagina.goto(nucleo.direccion);
    const politica = respuesta!.headers()['content-security-policy'];
    expect(politica).toMatch(
      /^default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'sha256-[A-Za-z0-9+/]{43}='$/,
    );

    const presentacion = pagina.getByRole('status', { name: 'Iniciando Mercavanti POS' });
    await expect.poll(() => presentacion.isVisible()).toBe(true);
    expect(await presentacion.innerText()).toContain('Mercavanti POS 2.0');
    expect(await presentacion.innerText()).toContain('Vende siempre, incluso sin internet.');
    expect(await pagina.getByAltText('Mercavanti').first().evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(
      800,
    );

    await pagina.clock.resume();
    await pagina.getByText('¡Hola! ¿Quién atiende?').waitFor({ timeout: 10000 });
    const ficha = pagina.getByRole('button', { name: /Ana Pérez/ });
    expect(await ficha.innerText()).toMatch(/AP\s+Ana Pérez\s+Administrador/);
    // The only active user is chosen at once, with the PIN field focused.
    expect(await ficha.getAttribute('aria-pressed')).toBe('true');
    expect(await pagina.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('PIN');
    expect(pedidos.map((p) => p.cmd)).toEqual(['listar_usuarios']);
    expect(await pagina.getByText('Modo demostración', { exact: false }).count()).toBe(0);
    expect(errores).toEqual([]);

    // The font subsets came from the asset set too.
    expect(await pagina.evaluate(() => document.fonts.check('16px "Inter Variable"'))).toBe(true);
    await contexto.close();
  });

  it('runs no inline script and rejects a failed command with the core text', async () => {
    const { contexto, pagina } = await abrirPagina(navegador, { conPuente: true });
    await pagina.goto(nucleo.direccion);
    const enLinea = await pagina.evaluate(() => {
      const s = document.createElement('script');
      s.textContent = 'window.__enLinea = 1';
      document.head.append(s);
      return (window as unknown as { __enLinea?: number }).__enLinea ?? null;
    });
    expect(enLinea).toBeNull();

    const rechazo = await pagina.evaluate(() =>
      window.__POS_PUENTE__!.invocar('no_existe', {}).then(
        () => 'resuelto',
        (e: unknown) => `${typeof e}:${e}`,
      ),
    );
    expect(rechazo).toBe('string:Command no_existe not found');
    await contexto.close();
  });

  it('the start-up screen holds for 1600 ms: at 1599 it is still there, at 1600 the sign-in', async () => {
    const { contexto, pagina } = await abrirPagina(navegador, { conPuente: true });
    // Time stands still from before the page loads: only runFor moves it.
    const t0 = new Date('2025-05-06T15:00:00Z');
    await pagina.clock.install({ time: t0 });
    await pagina.clock.pauseAt(new Date(t0.getTime() + 1000));
    await pagina.goto(nucleo.direccion);
    const presentacion = pagina.getByRole('status', { name: 'Iniciando Mercavanti POS' });
    await presentacion.waitFor();
    await pagina.clock.runFor(1599);
    expect(await presentacion.count()).toBe(1);
    await pagina.clock.runFor(1);
    await expect.poll(() => presentacion.count()).toBe(0);
    await pagina.clock.resume(); // the sign-in's own work waits on frames and timers
    await pagina.getByText('¡Hola! ¿Quién atiende?').waitFor();
    await contexto.close();
  });

  it('without the shell bridge the page runs on the demonstration storage, and says so on every screen', async () => {
    const { contexto, pagina, pedidos } = await abrirPagina(navegador, { conPuente: false });
    // Not waiting for the load: on a loaded machine the start-up screen's 1.6 s may be over by then.
    await pagina.goto(`${nucleo.direccion}/cualquier/ruta`, { waitUntil: 'commit' });
    const marca = pagina.getByRole('note');
    // Already over the start-up screen, then over the first-administrator form.
    await pagina.getByRole('status', { name: 'Iniciando Mercavanti POS' }).waitFor();
    expect(await marca.innerText()).toBe('Modo demostración: nada de lo que hagas se guarda');
    await pagina.getByText('Bienvenido a tu nueva caja').waitFor({ timeout: 10000 });
    expect(await marca.innerText()).toBe('Modo demostración: nada de lo que hagas se guarda');
    expect(pedidos).toEqual([]);
    await contexto.close();
  });
});
