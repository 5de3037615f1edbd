// The real page, as the executable embeds it, in Chromium against the real core:
// `pos-ipc --http` serves the asset set and POST /ipc. The shell's bridge object is put
// into the page before its script runs, as the window does, over that /ipc.

import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

import { chromium, type Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const posIpc = process.env.POS_IPC ?? resolve(__dirname, '../../build/pos-ipc');
const chromiumPath = process.env.POS_CHROMIUM ?? '/usr/bin/chromium';

let proceso: ChildProcess;
let direccion: string;
let datos: string;
let navegador: Browser;

async function pedir(cmd: string, args: Record<string, unknown>) {
  const r = await fetch(`${direccion}/ipc`, { method: 'POST', body: JSON.stringify({ id: 1, cmd, args }) });
  return r.json();
}

// The bridge over /ipc, with the window's reply convention.
function puenteHttp() {
  let siguiente = 1;
  const puente = {
    invocar(cmd: string, args: unknown) {
      return fetch('/ipc', { method: 'POST', body: JSON.stringify({ id: siguiente++, cmd, args: args ?? {} }) })
        .then((r) => r.json())
        .then((r: { ok?: unknown; err?: string }) => {
          if ('err' in r) throw r.err;
          return r.ok;
        });
    },
    canal() {
      return siguiente++;
    },
  };
  Object.defineProperty(window, '__POS_PUENTE__', { value: Object.freeze(puente) });
}

beforeAll(async () => {
  datos = mkdtempSync(join(tmpdir(), 'pos-pagina-'));
  const entorno = Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('MERCAVANTI_')));
  proceso = spawn(posIpc, ['--http', '127.0.0.1:0'], {
    env: { ...entorno, XDG_DATA_HOME: datos },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  direccion = await new Promise<string>((resolver, rechazar) => {
    proceso.once('error', rechazar);
    proceso.once('exit', (codigo) => rechazar(new Error(`pos-ipc ended with ${codigo}`)));
    createInterface({ input: proceso.stdout! }).once('line', resolver);
  });
  const creado = await pedir('crear_usuario', {
    usuario: { nombre: 'Ana Pérez', rol: 'administrador', pin: '4821' },
  });
  expect(creado).toHaveProperty('ok');

  navegador = await chromium.launch({
    executablePath: chromiumPath,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
});

afterAll(async () => {
  await navegador?.close();
  proceso?.kill();
  if (datos) rmSync(datos, { recursive: true, force: true });
});

describe('the page in Chromium against pos-ipc --http', () => {
  it('starts on the start-up screen, then shows the users the core answers', async () => {
    const contexto = await navegador.newContext();
    await contexto.addInitScript(puenteHttp);
    const pagina = await contexto.newPage();
    const pedidos: string[] = [];
    pagina.on('request', (r) => {
      if (r.url().endsWith('/ipc')) pedidos.push(JSON.parse(r.postData() ?? '{}').cmd);
    });
    const errores: string[] = [];
    pagina.on('pageerror', (e) => errores.push(e.message));

    const respuesta = await pagina.goto(direccion);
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

    await pagina.getByText('¡Hola! ¿Quién atiende?').waitFor({ timeout: 10000 });
    const ficha = pagina.getByRole('button', { name: /Ana Pérez/ });
    expect(await ficha.innerText()).toMatch(/AP\s+Ana Pérez\s+Administrador/);
    expect(await ficha.getAttribute('aria-pressed')).toBe('true');
    expect(pedidos).toEqual(['listar_usuarios']);
    expect(errores).toEqual([]);

    // The font subsets came from the asset set too.
    expect(await pagina.evaluate(() => document.fonts.check('16px "Inter Variable"'))).toBe(true);
    await contexto.close();
  });

  it('runs no inline script and rejects a failed command with the core text', async () => {
    const contexto = await navegador.newContext();
    await contexto.addInitScript(puenteHttp);
    const pagina = await contexto.newPage();
    await pagina.goto(direccion);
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

  it('without the shell bridge the page falls back to the demonstration storage', async () => {
    const contexto = await navegador.newContext();
    const pagina = await contexto.newPage();
    await pagina.goto(`${direccion}/cualquier/ruta`);
    await pagina.getByRole('alert').waitFor({ timeout: 10000 });
    expect(await pagina.getByRole('alert').innerText()).toBe('La demostración sin caja todavía no está disponible.');
    await contexto.close();
  });
});
