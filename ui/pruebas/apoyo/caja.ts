// The sale screen's test rig: a receipt printer on loopback and a serial scale behind a
// pseudo-terminal, the till's users and products made through the core, and the keys of
// signing in and of a scanner.

import { spawn, type ChildProcess } from 'node:child_process';
import { createServer, type Server } from 'node:net';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';

import type { Page } from 'playwright-core';
import { expect } from 'vitest';

import { posIpc, type Nucleo } from './navegador';

export { esperarFocoDentro, pedidosDe } from './pagina';

// A printer that keeps every job (the bytes of one connection).
export class ImpresoraFalsa {
  readonly trabajos: Buffer[] = [];
  #servidor!: Server;
  puerto = 0;

  async iniciar(): Promise<void> {
    this.#servidor = createServer((s) => {
      const partes: Buffer[] = [];
      s.on('data', (d) => partes.push(d));
      s.on('end', () => this.trabajos.push(Buffer.concat(partes)));
      s.on('error', () => {});
    });
    await new Promise<void>((r) => this.#servidor.listen(0, '127.0.0.1', r));
    const direccion = this.#servidor.address();
    this.puerto = typeof direccion === 'object' && direccion ? direccion.port : 0;
  }

  get direccion(): string {
    return `tcp://127.0.0.1:${this.puerto}`;
  }

  // The jobs as code page 850 text (its ASCII part is all the tests read).
  texto(i: number): string {
    return this.trabajos[i].toString('latin1');
  }

  async detener(): Promise<void> {
    await new Promise<void>((r) => this.#servidor?.close(() => r()));
  }
}

// build/balanza_falsa: prints its serial path, then answers every request with the frame.
// The shop's scale labels: 13 digits, "2", the product's code in 6 and the weight in grams in 5.
export const etiquetasBalanza = {
  formato: 'BAL',
  largo: 13,
  prefijo: '2',
  largoCodigo: 6,
  largoCantidad: 5,
  largoValor: 0,
  largoTotal: 0,
  largoVendedor: 0,
  codigoProductoMonto: '',
};

export class BalanzaFalsa {
  #proceso!: ChildProcess;
  ruta = '';

  async iniciar(trama: string): Promise<void> {
    this.#proceso = spawn(join(dirname(posIpc), 'balanza_falsa'), [trama], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.ruta = await new Promise<string>((resolver, rechazar) => {
      this.#proceso.once('error', rechazar);
      createInterface({ input: this.#proceso.stdout! }).once('line', resolver);
    });
  }

  detener(): void {
    this.#proceso?.stdin?.end();
    this.#proceso?.kill();
  }
}

export async function pedirOk<T = unknown>(nucleo: Nucleo, cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const r = await nucleo.pedir(cmd, args);
  if (r.err !== undefined) throw new Error(`${cmd}: ${r.err}`);
  return r.ok as T;
}

export const usuariosCaja = {
  administradora: { nombre: 'Ana Pérez', rol: 'administrador', pin: '4821' },
  cajera: { nombre: 'Carla Rojas', rol: 'cajero', pin: '5930' },
  supervisor: { nombre: 'Sergio Muñoz', rol: 'supervisor', pin: '7314' },
} as const;

// The three users, made through the core (the first one needs no session).
export async function crearUsuarios(nucleo: Nucleo): Promise<void> {
  const { administradora, cajera, supervisor } = usuariosCaja;
  const admin = await pedirOk<{ id: string }>(nucleo, 'crear_usuario', { usuario: administradora });
  await pedirOk(nucleo, 'iniciar_sesion', { id: admin.id, pin: administradora.pin });
  await pedirOk(nucleo, 'crear_usuario', { usuario: cajera });
  await pedirOk(nucleo, 'crear_usuario', { usuario: supervisor });
  await pedirOk(nucleo, 'cerrar_sesion');
}

export interface ProductoPrueba {
  id: string;
  codigo: string;
  codigoBarras?: string | null;
  nombre: string;
  precioUnitario: number;
  unidad?: 'u' | 'kg';
  stockInicial?: number;
}

export async function crearProductos(nucleo: Nucleo, productos: readonly ProductoPrueba[]): Promise<void> {
  for (const p of productos) {
    await pedirOk(nucleo, 'crear_producto', {
      terminal: 'CAJA01',
      producto: {
        id: p.id,
        codigo: p.codigo,
        codigoBarras: p.codigoBarras ?? null,
        nombre: p.nombre,
        precioUnitario: p.precioUnitario,
        stockInicial: p.stockInicial ?? 100,
        creadoEn: new Date().toISOString(),
        unidad: p.unidad ?? 'u',
      },
    });
  }
}

const saludo = /^(Buenos días|Buenas tardes|Buenas noches), /;

// Signs in by the keyboard (the user's card, the PIN and Enter) and opens the till with "1".
export async function entrarALaCaja(pagina: Page, nombre: string, pin: string): Promise<void> {
  const tarjeta = pagina.getByRole('button', { name: new RegExp(nombre) });
  await tarjeta.waitFor({ timeout: 10000 });
  await tarjeta.click();
  await expect.poll(() => pagina.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('PIN');
  await pagina.keyboard.type(pin);
  await pagina.keyboard.press('Enter');
  await expect.poll(() => pagina.locator('h1').first().innerText(), { timeout: 10000 }).toMatch(saludo);
  await pagina.keyboard.press('1');
  await campoCodigo(pagina).waitFor();
  await expect.poll(() => enfocado(pagina)).toBe('Código (SKU), descripción o lector');
}

export const campoCodigo = (pagina: Page) => pagina.getByRole('combobox', { name: 'Código (SKU), descripción o lector' });

// The accessible name of the focused element (its label's text, or aria-label).
export function enfocado(pagina: Page): Promise<string | null> {
  return pagina.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!el) return null;
    const etiqueta = el.getAttribute('aria-label');
    if (etiqueta) return etiqueta;
    const label = el.closest('label')?.querySelector('.campo__etiqueta');
    return label?.textContent ?? el.textContent;
  });
}

// What a scanner does: the code's characters at once, then Enter.
export async function escanear(pagina: Page, codigo: string): Promise<void> {
  await pagina.keyboard.type(codigo);
  await pagina.keyboard.press('Enter');
}

export const aviso = (pagina: Page) => pagina.locator('.caja__aviso .aviso');

export async function textoAviso(pagina: Page): Promise<string> {
  return (await aviso(pagina).count()) === 0 ? '' : aviso(pagina).innerText();
}

// The rows of the lines table as the cashier reads them: code, description, quantity,
// price and total.
export async function lineas(pagina: Page): Promise<string[][]> {
  return pagina.locator('.caja__tabla tbody tr').evaluateAll((filas) =>
    filas.map((f) =>
      [...f.querySelectorAll('td')].map((td) => (td.textContent ?? '').replace(/[−+]/g, (m) => (td.querySelector('button') ? '' : m)).replace(/\s+/g, ' ').trim()),
    ),
  );
}

export async function totalAPagar(pagina: Page): Promise<string> {
  return (await pagina.locator('.caja__total').innerText()).replace(/\s/g, '');
}

// "$1.234" → 1234, "-$50" → -50.
export function pesos(texto: string): number {
  const t = texto.replace(/\s/g, '');
  const n = Number(t.replace(/[^0-9]/g, ''));
  return t.includes('-') || t.includes('−') ? -n : n;
}

// A code and its Enter, then, once the product is shown, Enter again (with a quantity typed
// first when given): the line is in the cart when this returns.
export async function venderCodigo(pagina: Page, codigo: string, cantidad?: string): Promise<void> {
  const filas = await pagina.locator('.caja__tabla tbody tr').count();
  await escanear(pagina, codigo);
  await expect.poll(() => enfocado(pagina)).toMatch(/^(Cantidad|Peso en kilos)$/);
  if (cantidad !== undefined) await pagina.keyboard.type(cantidad);
  const antes = await lineas(pagina);
  await pagina.keyboard.press('Enter');
  await expect.poll(() => enfocado(pagina)).toBe('Código (SKU), descripción o lector');
  await expect.poll(async () => (await pagina.locator('.caja__tabla tbody tr').count()) > filas || JSON.stringify(await lineas(pagina)) !== JSON.stringify(antes)).toBe(true);
}
