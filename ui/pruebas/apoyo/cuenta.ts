// For the account screen's and the synchronisation badge's browser tests: a stand-in for the
// maker's cloud on 127.0.0.1 (plain HTTP, which the core allows for loopback only), fake
// remote-desktop tools for the core to find, and a page of its own for the badge, served by
// Vite with /ipc passed on to pos-ipc.

import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, request as pedirHttp, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { createServer as crearServidorVite, type ViteDevServer } from 'vite';

export interface PeticionNube {
  metodo: string;
  ruta: string;
  autorizacion: string | undefined;
  cuerpo: string;
}

interface EventoSubido {
  id: string;
  tipo: string;
  cuerpo: unknown;
}

// How the upload of events is answered: stored and named accepted, each event refused, the
// whole request refused with 503, or held until `soltar` answers it.
export type ModoSubida = 'aceptar' | 'rechazar' | 'fallar' | 'retener';

export class NubeFalsa {
  readonly peticiones: PeticionNube[] = [];
  // The bodies of the "solicitud.creada" events received, in order.
  readonly solicitudes: Record<string, unknown>[] = [];
  modo: ModoSubida = 'aceptar';
  // What GET /v1/solicitudes answers, from the requests received so far.
  respuesta: (solicitudes: Record<string, unknown>[]) => unknown = () => ({ solicitudes: [] });
  #servidor: Server | null = null;
  #guardados = new Set<string>();
  #retenidas: ((estado: number) => void)[] = [];
  url = '';

  async iniciar(): Promise<void> {
    this.#servidor = createServer((req, res) => this.#atender(req, res));
    await new Promise<void>((r) => this.#servidor!.listen(0, '127.0.0.1', r));
    this.url = `http://127.0.0.1:${(this.#servidor.address() as AddressInfo).port}`;
  }

  async detener(): Promise<void> {
    this.soltar(503);
    await new Promise((r) => this.#servidor?.close(r) ?? r(undefined));
  }

  // Answers the held uploads: 200 accepts them, anything else refuses the whole request.
  soltar(estado = 200): number {
    const retenidas = this.#retenidas.splice(0);
    for (const r of retenidas) r(estado);
    return retenidas.length;
  }

  get retenidas(): number {
    return this.#retenidas.length;
  }

  subidas(): EventoSubido[][] {
    return this.peticiones
      .filter((p) => p.metodo === 'POST' && p.ruta === '/v1/eventos')
      .map((p) => (JSON.parse(p.cuerpo) as { eventos: EventoSubido[] }).eventos);
  }

  #atender(req: IncomingMessage, res: ServerResponse): void {
    let cuerpo = '';
    req.setEncoding('utf8');
    req.on('data', (c: string) => (cuerpo += c));
    req.on('end', () => {
      this.peticiones.push({ metodo: req.method ?? '', ruta: req.url ?? '', autorizacion: req.headers.authorization, cuerpo });
      const json = (estado: number, valor: unknown) => {
        res.writeHead(estado, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(valor));
      };
      if (req.method === 'GET' && req.url === '/v1/solicitudes') {
        json(200, this.respuesta(this.solicitudes));
        return;
      }
      if (req.method !== 'POST' || req.url !== '/v1/eventos') {
        json(404, { error: 'no existe' });
        return;
      }
      const aceptar = () => {
        const eventos = (JSON.parse(cuerpo) as { eventos: EventoSubido[] }).eventos;
        const aceptados: string[] = [];
        const duplicados: string[] = [];
        for (const e of eventos) {
          if (this.#guardados.has(e.id)) {
            duplicados.push(e.id);
            continue;
          }
          this.#guardados.add(e.id);
          aceptados.push(e.id);
          if (e.tipo === 'solicitud.creada') {
            this.solicitudes.push((typeof e.cuerpo === 'string' ? JSON.parse(e.cuerpo) : e.cuerpo) as Record<string, unknown>);
          }
        }
        json(200, { aceptados, duplicados, rechazados: [] });
      };
      if (this.modo === 'rechazar') {
        const eventos = (JSON.parse(cuerpo) as { eventos: EventoSubido[] }).eventos;
        json(200, { aceptados: [], duplicados: [], rechazados: eventos.map((e) => ({ id: e.id, motivo: 'Formato inválido' })) });
      } else if (this.modo === 'fallar') json(503, { error: 'mantenimiento' });
      else if (this.modo === 'retener') this.#retenidas.push((estado) => (estado === 200 ? aceptar() : json(estado, {})));
      else aceptar();
    });
  }
}

// A folder with `reg` (answering TeamViewer's ClientID as a DWORD) and RustDesk under a
// program-files folder: the variables that make the core find them.
export function herramientasRemotas(teamviewer: number, rustdesk: string): { entorno: Record<string, string>; borrar: () => void } {
  const dir = mkdtempSync(join(tmpdir(), 'pos-ayuda-'));
  const guion = (ruta: string, texto: string) => {
    mkdirSync(resolve(ruta, '..'), { recursive: true });
    writeFileSync(ruta, `#!/bin/sh\n${texto}\n`);
    chmodSync(ruta, 0o755);
  };
  guion(join(dir, 'bin', 'reg'), `printf 'HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\TeamViewer\\r\\n    ClientID    REG_DWORD    0x${teamviewer.toString(16)}\\r\\n'`);
  guion(join(dir, 'pf', 'RustDesk', 'rustdesk.exe'), `[ "$1" = --get-id ] && echo ${rustdesk}`);
  return {
    entorno: { PATH: `${join(dir, 'bin')}:${process.env.PATH ?? '/usr/bin:/bin'}`, ProgramFiles: join(dir, 'pf') },
    borrar: () => rmSync(dir, { recursive: true, force: true }),
  };
}

export interface PaginaDePrueba {
  url: string;
  detener: () => Promise<void>;
}

// The badge's own page (pruebas/screens/cuenta/insignia/), with /ipc passed on to the core.
export function paginaInsignia(nucleo: string): Promise<PaginaDePrueba> {
  return servirPagina(resolve(__dirname, '../screens/cuenta/insignia'), nucleo);
}

// The whole app on a demonstration storage that already holds a day of sales
// (pruebas/apoyo/demo-con-ventas/), with /ipc passed on to the core.
export function paginaDemoConVentas(nucleo: string): Promise<PaginaDePrueba> {
  return servirPagina(resolve(__dirname, 'demo-con-ventas'), nucleo);
}

// A test page of the folder `raiz` (its index.html and the sources it imports), served by
// Vite with the page's own build settings.
export async function servirPagina(raiz: string, nucleo: string): Promise<PaginaDePrueba> {
  // A cache of its own: servers of test files running at once would rewrite each other's
  // optimised dependencies, and a page then waits on a module that is gone.
  const cache = mkdtempSync(join(tmpdir(), 'pos-vite-'));
  const servidor: ViteDevServer = await crearServidorVite({
    configFile: resolve(__dirname, '../../vite.config.ts'),
    root: raiz,
    cacheDir: cache,
    logLevel: 'error',
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false, fs: { allow: [resolve(__dirname, '../..')] } },
    plugins: [
      {
        name: 'ipc-al-nucleo',
        configureServer(s) {
          // The whole body with its length: pos-ipc reads no chunked requests.
          s.middlewares.use('/ipc', (req, res) => {
            const partes: Buffer[] = [];
            req.on('data', (c: Buffer) => partes.push(c));
            req.on('end', () => {
              const cuerpo = Buffer.concat(partes);
              const salida = pedirHttp(
                new URL('/ipc', nucleo),
                { method: 'POST', headers: { 'Content-Type': 'application/json', 'Content-Length': cuerpo.length } },
                (r) => {
                  res.writeHead(r.statusCode ?? 502, { 'Content-Type': 'application/json' });
                  r.pipe(res);
                },
              );
              salida.end(cuerpo);
            });
          });
        },
      },
    ],
  });
  await servidor.listen();
  const direccion = servidor.httpServer!.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${direccion.port}/`,
    detener: async () => {
      await servidor.close();
      rmSync(cache, { recursive: true, force: true });
    },
  };
}
