// `pos-ipc --http` runs commands only for its own pages. A page of another site on the same
// till (here one on another loopback port), and a name rebound to 127.0.0.1, reach it from
// Chromium and are refused before any command runs: nothing is written to pos.db.

import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';

import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { abrirPagina, lanzarNavegador, Nucleo } from './apoyo/navegador';

const nucleo = new Nucleo();
let navegador: Browser;
let ajena: Server;
let direccionAjena = '';

const crearAdministrador = {
  id: 1,
  cmd: 'crear_usuario',
  args: { usuario: { nombre: 'Intruso', rol: 'administrador', pin: '5831' } },
};
const crearProducto = {
  id: 2,
  cmd: 'crear_producto',
  args: {
    terminal: 'CAJA01',
    producto: { id: 'p-intruso', codigo: '999', nombre: 'Intruso', precioUnitario: 1, creadoEn: '2026-01-05T12:00:00.000Z' },
  },
};

beforeAll(async () => {
  await nucleo.iniciar();
  ajena = createServer((_, r) => r.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><title>Otra</title>'));
  await new Promise<void>((listo) => ajena.listen(0, '127.0.0.1', listo));
  direccionAjena = `http://127.0.0.1:${(ajena.address() as AddressInfo).port}`;
  navegador = await lanzarNavegador({ extra: ['--host-resolver-rules=MAP ajeno.example 127.0.0.1'] });
});

afterAll(async () => {
  await navegador?.close();
  ajena?.close();
  nucleo.detener();
});

describe('pos-ipc --http and pages of other origins', () => {
  it('refuses the requests of a page on another loopback port, and writes nothing', async () => {
    const { contexto, pagina } = await abrirPagina(navegador, { conPuente: false });
    await pagina.goto(direccionAjena);
    const estados: number[] = [];
    pagina.on('response', (r) => {
      if (r.url().endsWith('/ipc')) estados.push(r.status());
    });
    // As the page of another site does it: text/plain, mode no-cors, so no preflight.
    const tipos = await pagina.evaluate(
      ([url, cuerpos]) =>
        Promise.all(
          cuerpos.map((c) =>
            fetch(`${url}/ipc`, { method: 'POST', mode: 'no-cors', body: JSON.stringify(c) }).then(
              (r) => r.type,
              (e: unknown) => `error: ${e}`,
            ),
          ),
        ),
      [nucleo.direccion, [crearAdministrador, crearProducto]] as const,
    );
    expect(tipos).toEqual(['opaque', 'opaque']);
    await expect.poll(() => estados).toEqual([403, 403]);
    expect(nucleo.consultar('SELECT nombre FROM usuarios')).toEqual([]);
    expect(nucleo.consultar('SELECT nombre FROM productos')).toEqual([]);
    await contexto.close();
  });

  it('serves nothing under a name rebound to loopback', async () => {
    const { contexto, pagina } = await abrirPagina(navegador, { conPuente: false });
    const puerto = new URL(nucleo.direccion).port;
    const respuesta = await pagina.goto(`http://ajeno.example:${puerto}/index.html`);
    expect(respuesta!.status()).toBe(403);
    // Same-origin for the browser, so it could read the answer: it is a refusal.
    const listado = await pagina.evaluate(() =>
      fetch('/ipc', { method: 'POST', body: JSON.stringify({ id: 3, cmd: 'listar_usuarios', args: {} }) }).then(
        async (r) => `${r.status} ${await r.text()}`,
      ),
    );
    expect(listado).toMatch(/^403 forbidden/);
    await contexto.close();
  });

  it('still runs the same requests for a client of its own', async () => {
    // The refused bodies were sound: sent by the core's own client they are carried out.
    expect((await nucleo.pedir(crearAdministrador.cmd, crearAdministrador.args)).ok).toMatchObject({ nombre: 'Intruso' });
    expect(nucleo.consultar('SELECT nombre FROM usuarios')).toEqual([{ nombre: 'Intruso' }]);
  });
});
