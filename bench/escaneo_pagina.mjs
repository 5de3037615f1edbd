// The sale screen's answer to a scanner, in Chromium against the real core: scans of a
// 13-digit code sent 5 ms a key and Enter, as a scanner does (not waiting for the page), each timed in the page from the scan's Enter (the
// event's own time, so that a key that waited behind the page's work counts that wait) to the
// first frame that shows its product, at full speed and with the page's CPU throttled 6×
// (CDP). Prints the median and the 95th percentile, and the longest task the page ran while a
// scan's keys arrived.
//
//   node bench/escaneo_pagina.mjs [--escaneos N] [--ritmos 1,6]
//
// POS_IPC names pos-ipc (default build/pos-ipc), POS_CHROMIUM the browser (/usr/bin/chromium).
// Pin it to cores of its own (taskset) for figures that compare.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const raiz = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = createRequire(join(raiz, 'ui', 'package.json'))('playwright-core');

const opcion = (nombre, valor) => {
  const i = process.argv.indexOf(`--${nombre}`);
  return i > 0 ? process.argv[i + 1] : valor;
};
const escaneos = Number(opcion('escaneos', '60'));
const ritmos = opcion('ritmos', '1,6').split(',').map(Number);
const posIpc = process.env.POS_IPC ?? join(raiz, 'build', 'pos-ipc');

const pausa = (ms) => new Promise((r) => setTimeout(r, ms));

async function iniciarNucleo() {
  const datos = mkdtempSync(join(tmpdir(), 'pos-bench-'));
  const proceso = spawn(posIpc, ['--http', '127.0.0.1:0'], {
    env: { ...process.env, no_proxy: '127.0.0.1,localhost', XDG_DATA_HOME: datos },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const direccion = await new Promise((resolver, rechazar) => {
    proceso.once('exit', (c) => rechazar(new Error(`pos-ipc ended with ${c}`)));
    createInterface({ input: proceso.stdout }).once('line', resolver);
  });
  const pedir = async (cmd, args = {}) => {
    const r = await (await fetch(`${direccion}/ipc`, { method: 'POST', body: JSON.stringify({ id: 1, cmd, args }) })).json();
    if (r.err !== undefined) throw new Error(`${cmd}: ${r.err}`);
    return r.ok;
  };
  return { direccion, pedir, detener: () => (proceso.kill(), rmSync(datos, { recursive: true, force: true })) };
}

// The window's bridge, over /ipc.
function puenteHttp() {
  let siguiente = 1;
  const puente = {
    invocar(cmd, args) {
      return fetch('/ipc', { method: 'POST', body: JSON.stringify({ id: siguiente++, cmd, args: args ?? {} }) })
        .then((r) => r.json())
        .then((r) => {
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

// In the page: each scan's Enter, the frame that shows its product, and the longest task since
// the scan's first key.
function medirEnLaPagina() {
  const w = window;
  w.__medidas = [];
  w.__tareas = [];
  let enter = null;
  let desde = null;
  let larga = 0;
  new PerformanceObserver((l) => {
    for (const e of l.getEntries()) if (desde !== null && e.startTime + e.duration >= desde) larga = Math.max(larga, e.duration);
  }).observe({ type: 'longtask', buffered: false });
  window.addEventListener(
    'keydown',
    (e) => {
      if (desde === null) {
        desde = e.timeStamp;
        larga = 0;
      }
      if (e.key === 'Enter') enter = e.timeStamp;
    },
    true,
  );
  new MutationObserver(() => {
    if (enter === null || !document.querySelector('.caja__elegido')) return;
    const t = enter;
    enter = null;
    requestAnimationFrame(() => {
      w.__medidas.push(performance.now() - t);
      // Long tasks are reported a little after they end.
      setTimeout(() => {
        w.__tareas.push(larga);
        desde = null;
      }, 50);
    });
  }).observe(document.body, { subtree: true, childList: true });
}

// As a scanner types: each key 5 ms after the one before, whether or not the page has taken it
// (a browser driver's own typing waits for each key to be handled, which hides the backlog).
async function lector(cdp, codigo) {
  const enviados = [];
  const tecla = (key, code, vk, text) => {
    enviados.push(cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key, code, windowsVirtualKeyCode: vk, text }));
    enviados.push(cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key, code, windowsVirtualKeyCode: vk }));
  };
  for (const c of codigo) {
    tecla(c, `Digit${c}`, 48 + Number(c), c);
    await pausa(5);
  }
  tecla('Enter', 'Enter', 13, '\r');
  await Promise.all(enviados);
}

const percentil = (valores, p) => {
  const orden = [...valores].sort((a, b) => a - b);
  return orden[Math.min(orden.length - 1, Math.ceil((p / 100) * orden.length) - 1)];
};

const nucleo = await iniciarNucleo();
const navegador = await chromium.launch({
  executablePath: process.env.POS_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const admin = await nucleo.pedir('crear_usuario', { usuario: { nombre: 'Ana Pérez', rol: 'administrador', pin: '4821' } });
  await nucleo.pedir('iniciar_sesion', { id: admin.id, pin: '4821' });
  await nucleo.pedir('crear_usuario', { usuario: { nombre: 'Carla Rojas', rol: 'cajero', pin: '5930' } });
  await nucleo.pedir('cerrar_sesion');
  const codigos = [];
  for (let i = 1; i <= 20; i++) {
    const barras = `78020000${String(i).padStart(5, '0')}`;
    codigos.push(barras);
    await nucleo.pedir('crear_producto', {
      terminal: 'CAJA01',
      producto: {
        id: `01957a3b-c000-7000-8000-${String(i).padStart(12, '0')}`,
        codigo: String(100 + i),
        codigoBarras: barras,
        nombre: `Producto de prueba ${i}`,
        precioUnitario: 990,
        stockInicial: 100000,
        creadoEn: new Date().toISOString(),
        unidad: 'u',
      },
    });
  }

  const contexto = await navegador.newContext({ viewport: { width: 1366, height: 768 }, locale: 'es-CL' });
  await contexto.addInitScript(puenteHttp);
  const pagina = await contexto.newPage();
  await pagina.goto(nucleo.direccion);
  await pagina.getByRole('button', { name: /Carla Rojas/ }).click();
  await pagina.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'PIN');
  await pagina.keyboard.type('5930');
  await pagina.keyboard.press('Enter');
  await pagina.waitForFunction(() => /^(Buenos días|Buenas tardes|Buenas noches), /.test(document.querySelector('h1')?.innerText ?? ''));
  await pagina.keyboard.press('1');
  await pagina.waitForFunction(() => document.activeElement?.getAttribute('role') === 'combobox');
  await pagina.evaluate(medirEnLaPagina);
  const cdp = await contexto.newCDPSession(pagina);

  const traza = process.argv.includes('--traza');
  for (const ritmo of ritmos) {
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: ritmo });
    const eventos = [];
    if (traza) {
      cdp.on('Tracing.dataCollected', (d) => eventos.push(...d.value));
      await cdp.send('Tracing.start', { categories: 'devtools.timeline,disabled-by-default-devtools.timeline', transferMode: 'ReportEvents' });
    }
    await pagina.evaluate(() => {
      window.__medidas.length = 0;
      window.__tareas.length = 0;
    });
    for (let i = 0; i < escaneos; i++) {
      // A sale of ten lines, then the next one.
      if (i % 10 === 0) {
        await pagina.keyboard.press('Escape');
        await pagina.keyboard.press('Escape');
        await pagina.waitForFunction(() => !document.querySelector('.caja__tabla tbody tr'), null, { timeout: 30000 });
      }
      await pausa(150 * ritmo);
      await lector(cdp, codigos[i % codigos.length]);
      await pagina.waitForFunction((n) => window.__tareas.length === n, i + 1, { timeout: 30000, polling: 10 });
      // The cashier's Enter adds the line.
      await pagina.keyboard.press('Enter');
      await pagina.waitForFunction(() => !document.querySelector('.caja__elegido'), null, { timeout: 30000, polling: 10 });
    }
    if (traza) {
      const fin = new Promise((r) => cdp.once('Tracing.tracingComplete', r));
      await cdp.send('Tracing.end');
      await fin;
      // The main thread's time by kind of work, each event's own time (its nested events apart).
      const porNombre = new Map();
      const hilos = new Map();
      for (const e of eventos) {
        if (e.ph !== 'X' || !e.dur) continue;
        const clave = `${e.pid}:${e.tid}`;
        if (!hilos.has(clave)) hilos.set(clave, []);
        hilos.get(clave).push(e);
      }
      for (const lista of hilos.values()) {
        lista.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
        const pila = [];
        for (const e of lista) {
          while (pila.length > 0 && pila.at(-1).ts + pila.at(-1).dur <= e.ts) pila.pop();
          if (pila.length > 0) pila.at(-1).propio -= e.dur;
          e.propio = e.dur;
          pila.push(e);
        }
        for (const e of lista) {
          const f = e.args?.data;
          const clave =
            e.name + (e.name === 'EventDispatch' ? `:${f?.type}` : e.name === 'FunctionCall' ? `:${f?.functionName}@${f?.lineNumber}:${f?.columnNumber}` : '');
          const v = porNombre.get(clave) ?? { ms: 0, n: 0 };
          v.ms += e.propio / 1000;
          v.n++;
          porNombre.set(clave, v);
        }
      }
      if (process.env.VER_LAYOUT) for (const e of eventos.filter((e) => e.name === 'Layout').slice(-6)) console.log(JSON.stringify(e.args));
      // The whole trace, for a closer look (chrome://tracing or a script).
      if (opcion('traza-archivo', '') !== '') writeFileSync(`${opcion('traza-archivo', '')}.${ritmo}.json`, JSON.stringify(eventos));
      const orden = [...porNombre.entries()].sort((a, b) => b[1].ms - a[1].ms).slice(0, 25);
      for (const [nombre, v] of orden) console.log(`  ${nombre}: ${v.ms.toFixed(0)} ms in ${v.n}`);
    }
    const medidas = await pagina.evaluate(() => window.__medidas);
    const tareas = await pagina.evaluate(() => window.__tareas);
    console.log(
      `${ritmo}×, ${medidas.length} scans: scan's Enter → its product shown median ${percentil(medidas, 50).toFixed(0)} ms,` +
        ` p95 ${percentil(medidas, 95).toFixed(0)} ms, max ${Math.max(...medidas).toFixed(0)} ms;` +
        ` longest task while a scan arrived median ${percentil(tareas, 50).toFixed(0)} ms, p95 ${percentil(tareas, 95).toFixed(0)} ms`,
    );
  }
} finally {
  await navegador.close();
  nucleo.detener();
}
