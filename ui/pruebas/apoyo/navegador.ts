// The browser tests' rig: `pos-ipc --http` on a fresh data directory, Chromium, the
// shell's bridge put into the page over /ipc the way the window puts its own, the page's
// requests as the core answered them, pos.db read directly, axe and the screenshots.

import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

import AxeBuilder from '@axe-core/playwright';
import { chromium, type Browser, type BrowserContext, type Page, type Request } from 'playwright-core';
import { expect } from 'vitest';

export const posIpc = process.env.POS_IPC ?? resolve(__dirname, '../../../build/pos-ipc');
const chromiumPath = process.env.POS_CHROMIUM ?? '/usr/bin/chromium';
// Under the build folder of the checkout whose pos-ipc runs.
export const capturas = join(dirname(posIpc), 'capturas');

export const tamanos = [
  [1366, 768],
  [1024, 768],
] as const;

export class Nucleo {
  #proceso!: ChildProcess;
  datos = '';
  direccion = '';

  // `terminal` is written as the till's terminal.json (printer, scale, cloud) before the core
  // starts; `entorno` adds variables (MERCAVANTI_* among them) to its environment; `base`
  // names a pos.db to start from (it is copied).
  async iniciar({
    terminal,
    entorno: extra = {},
    base,
  }: { terminal?: unknown; entorno?: Record<string, string>; base?: string } = {}): Promise<void> {
    this.datos = mkdtempSync(join(tmpdir(), 'pos-pagina-'));
    if (terminal !== undefined || base !== undefined) mkdirSync(join(this.datos, 'com.mercavanti.pos'), { recursive: true });
    if (terminal !== undefined) {
      writeFileSync(join(this.datos, 'com.mercavanti.pos', 'terminal.json'), JSON.stringify(terminal));
    }
    if (base !== undefined) copyFileSync(base, join(this.datos, 'com.mercavanti.pos', 'pos.db'));
    const entorno = Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('MERCAVANTI_')));
    this.#proceso = spawn(posIpc, ['--http', '127.0.0.1:0'], {
      env: { ...entorno, no_proxy: '127.0.0.1,localhost', ...extra, XDG_DATA_HOME: this.datos },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    this.direccion = await new Promise<string>((resolver, rechazar) => {
      this.#proceso.once('error', rechazar);
      this.#proceso.once('exit', (codigo) => rechazar(new Error(`pos-ipc ended with ${codigo}`)));
      createInterface({ input: this.#proceso.stdout! }).once('line', resolver);
    });
  }

  detener(): void {
    this.#proceso?.kill();
    if (this.datos) rmSync(this.datos, { recursive: true, force: true });
  }

  async pedir(cmd: string, args: Record<string, unknown> = {}): Promise<{ ok?: unknown; err?: string }> {
    const r = await fetch(`${this.direccion}/ipc`, { method: 'POST', body: JSON.stringify({ id: 1, cmd, args }) });
    return r.json();
  }

  // Rows of pos.db, read beside the running core (the database is in WAL mode).
  consultar(sql: string): Record<string, unknown>[] {
    const db = join(this.datos, 'com.mercavanti.pos', 'pos.db');
    const salida = execFileSync('sqlite3', ['-readonly', '-json', db, sql], { encoding: 'utf8' });
    return salida.trim() === '' ? [] : JSON.parse(salida);
  }
}

// The bridge over /ipc, with the window's reply convention; `reiniciada`: as the window's
// bridge is in a page it loaded again after its web process ended.
function puenteHttp(reiniciada: boolean) {
  let siguiente = 1;
  const puente = {
    ...(reiniciada ? { pantallaReiniciada: true } : {}),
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

// `lang`: the machine's locale the browser starts under (LANG), as a till may have it;
// `extra`: more command-line switches (a host-resolver rule, for one).
export function lanzarNavegador({ lang, extra = [] }: { lang?: string; extra?: string[] } = {}): Promise<Browser> {
  return chromium.launch({
    executablePath: chromiumPath,
    ...(lang ? { env: { ...process.env, LANG: lang, LC_ALL: lang, LANGUAGE: '' } } : {}),
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...extra,
    ],
  });
}

export interface Pedido {
  cmd: string;
  args: Record<string, unknown>;
  respuesta?: { ok?: unknown; err?: string };
}

export interface PaginaAbierta {
  contexto: BrowserContext;
  pagina: Page;
  pedidos: Pedido[];
  errores: string[];
}

// A page of the app: with the bridge (against the core) or without (the demonstration).
// `locale` null leaves the browser's own (the machine's) in place.
export async function abrirPagina(
  navegador: Browser,
  {
    conPuente,
    ancho = 1366,
    alto = 768,
    locale = 'es-CL',
    reiniciada = false,
  }: { conPuente: boolean; ancho?: number; alto?: number; locale?: string | null; reiniciada?: boolean },
): Promise<PaginaAbierta> {
  const contexto = await navegador.newContext({
    viewport: { width: ancho, height: alto },
    ...(locale !== null ? { locale } : {}),
  });
  if (conPuente) await contexto.addInitScript(puenteHttp, reiniciada);
  const pagina = await contexto.newPage();
  const pedidos: Pedido[] = [];
  const errores: string[] = [];
  pagina.on('pageerror', (e) => errores.push(e.message));
  // Kept in the order the page sent them: answers to requests sent without waiting (usage
  // events) may finish in any order.
  const enviados = new Map<Request, Pedido>();
  pagina.on('request', (r) => {
    if (!r.url().endsWith('/ipc')) return;
    const pedido: Pedido = JSON.parse(r.postData() ?? '{}');
    pedidos.push(pedido);
    enviados.set(r, pedido);
  });
  pagina.on('requestfinished', async (r) => {
    const pedido = enviados.get(r);
    if (!pedido) return;
    enviados.delete(r);
    try {
      pedido.respuesta = await (await r.response())?.json();
    } catch {
      // The page closed before its answer was read.
    }
  });
  return { contexto, pagina, pedidos, errores };
}

// No serious or critical finding of axe on what the page shows now.
export async function sinFallasGraves(pagina: Page, pantalla: string): Promise<void> {
  const r = await new AxeBuilder({ page: pagina }).analyze();
  const graves = r.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${pantalla}: ${v.id} (${v.impact}) ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  expect(graves).toEqual([]);
}

// The screen at both till sizes: written under build/capturas/, and checked for what a
// picture does not prove by itself: nothing wider than the window.
export async function capturar(pagina: Page, nombre: string): Promise<void> {
  mkdirSync(capturas, { recursive: true });
  const antes = pagina.viewportSize()!;
  for (const [ancho, alto] of tamanos) {
    await pagina.setViewportSize({ width: ancho, height: alto });
    await pagina.evaluate(() => new Promise(requestAnimationFrame));
    const desborde = await pagina.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    expect(desborde, `${nombre} at ${ancho}×${alto} is wider than the window`).toBeLessThanOrEqual(0);
    await pagina.screenshot({ path: join(capturas, `${nombre}-${ancho}x${alto}.png`) });
  }
  await pagina.setViewportSize(antes);
}
