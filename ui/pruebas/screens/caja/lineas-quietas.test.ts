// A line's "−" and "+" stay where the hand first found them. In Chromium against the real core,
// with a serial scale set up, a sale is changed the way a hurried cashier changes it: lines of
// every shape join (a 125 g scale label, an 80-letter name, a large amount, a product weighed
// at the till), products are chosen and then added, a line leaves, and after each change a
// line's "+" or "−" is pressed with the mouse at the spot where it was first seen (at once
// after a scale label, "Agregar" or "Supr"; otherwise once the line or the product shows).
// Every line's controls and the lines card must then have the boxes they first had (within
// 1 px), and the sale the core recorded must hold the quantities the presses asked for. At
// 1024×768 and 1366×768 at full speed, and at 1024×768 with the page 6× slower.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { BalanzaFalsa, campoCodigo, crearProductos, crearUsuarios, enfocado, entrarALaCaja, escanear, lineas, pedirOk, textoAviso, usuariosCaja, venderCodigo, etiquetasBalanza } from '../../apoyo/caja';
import { abrirPagina, capturar, lanzarNavegador, Nucleo } from '../../apoyo/navegador';
import type { VentaDevolvible, VentaReciente } from '../../../src/registros';

const id = (n: number) => `01957a3b-c000-7000-8000-${String(n).padStart(12, '0')}`;
const agua = { id: id(1), codigo: '101', codigoBarras: '7801234567891', nombre: 'Agua mineral 1,5 L', precioUnitario: 890 };
const te = { id: id(2), codigo: '102', codigoBarras: '7802000000024', nombre: 'Té negro 20 bolsitas', precioUnitario: 1090 };
// Sold by weight; its scale labels carry the code 003001.
const queso = { id: id(3), codigo: '3001', nombre: 'Queso gauda', precioUnitario: 8990, unidad: 'kg' as const, stockInicial: 10000 };
const galletas = {
  id: id(4),
  codigo: '7801',
  codigoBarras: '7802000000017',
  nombre: 'Galletas de avena con chips de chocolate amargo y pasas, bolsa familiar 400 g x 2',
  precioUnitario: 2990,
};
// Weighed at the till by the serial scale.
const pan = { id: id(6), codigo: '20', nombre: 'Pan amasado', precioUnitario: 1990, unidad: 'kg' as const, stockInicial: 20000 };
const televisor = { id: id(5), codigo: '9001', codigoBarras: '7809000000013', nombre: 'Televisor 65"', precioUnitario: 1999990 };
const etiquetas = etiquetasBalanza;
// 125 g of the cheese.
const etiqueta125 = '2003001001258';

const kCodigo = 'Código (SKU), descripción o lector';

type Caja = { x: number; y: number; width: number; height: number };
type Controles = { menos: Caja; cantidad: Caja; mas: Caja };

// Every line's "−", quantity and "+", by the line's name, and the lines card.
const medir = (pagina: Page): Promise<{ tarjeta: Caja; lineas: Record<string, Controles> }> =>
  pagina.evaluate(() => {
    const caja = (e: Element): Caja => {
      const r = e.getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    };
    const lineas: Record<string, Controles> = {};
    for (const fila of document.querySelectorAll('.caja__tabla tbody tr')) {
      const mas = fila.querySelector('button[aria-label^="Agregar uno de "]')!;
      lineas[mas.getAttribute('aria-label')!.slice('Agregar uno de '.length)] = {
        menos: caja(fila.querySelector('button[aria-label^="Quitar uno de "]')!),
        cantidad: caja(fila.querySelector('.caja__cantidad-linea')!),
        mas: caja(mas),
      };
    }
    return { tarjeta: caja(document.querySelector('.caja__lineas')!), lineas };
  });

const desplazamiento = (a: Caja, d: Caja) => Math.max(Math.abs(a.x - d.x), Math.abs(a.y - d.y), Math.abs(a.width - d.width), Math.abs(a.height - d.height));
let mayor = 0; // the largest shift seen, for the log

// What moved more than 1 px from where it was first seen.
function movidos(primero: Record<string, Caja>, ahora: Record<string, Caja>): string[] {
  return Object.entries(ahora).flatMap(([nombre, d]) => {
    const a = primero[nombre];
    if (!a) return [];
    const m = desplazamiento(a, d);
    mayor = Math.max(mayor, m);
    return m > 1 ? [`${nombre}: ${m.toFixed(0)} px`] : [];
  });
}

interface Cambio {
  que: string;
  hacer: (pagina: Page) => Promise<void>;
  // The change is drawn; `antes`: waited for before the press (the press is meant for it).
  listo: (pagina: Page) => Promise<boolean>;
  antes?: true;
  captura?: string; // the screen once the change is drawn, from the 1024 run at full speed
  // The line whose control is pressed, and which one.
  linea: string;
  paso: 1 | -1;
}

const filas = (pagina: Page) => pagina.locator('.caja__tabla tbody tr').count();
const elegido = (pagina: Page) => pagina.locator('.caja__elegido').count();

const cambios: Cambio[] = [
  { que: 'a 125 g scale label', hacer: (p) => escanear(p, etiqueta125), listo: async (p) => (await filas(p)) === 2, linea: agua.nombre, paso: 1 },
  { que: 'an 80-letter name', hacer: (p) => venderCodigo(p, galletas.codigoBarras), listo: async (p) => (await filas(p)) === 3, linea: agua.nombre, paso: 1 },
  { que: 'a large amount', hacer: (p) => venderCodigo(p, televisor.codigoBarras, '12'), listo: async (p) => (await filas(p)) === 4, linea: galletas.nombre, paso: 1 },
  {
    que: 'a product chosen',
    hacer: (p) => escanear(p, te.codigoBarras),
    listo: async (p) => (await elegido(p)) === 1,
    antes: true,
    captura: 'caja-lineas-elegido',
    linea: agua.nombre,
    paso: -1,
  },
  {
    que: 'the chosen product added',
    hacer: (p) => p.getByRole('button', { name: '+ Agregar', exact: true }).click(),
    listo: async (p) => (await filas(p)) === 5 && (await elegido(p)) === 0,
    linea: agua.nombre,
    paso: 1,
  },
  {
    que: 'a weighed product chosen, and weighed',
    hacer: (p) => escanear(p, pan.codigo),
    listo: async (p) => (await elegido(p)) === 1 && (await textoAviso(p)) === 'Peso de la balanza: 1,235 kg',
    antes: true,
    captura: 'caja-lineas-pesar',
    linea: galletas.nombre,
    paso: -1,
  },
  {
    que: 'the weighed product added',
    hacer: (p) => p.getByRole('button', { name: '+ Agregar', exact: true }).click(),
    listo: async (p) => (await filas(p)) === 6 && (await elegido(p)) === 0,
    linea: agua.nombre,
    paso: -1,
  },
  { que: 'the last line removed', hacer: (p) => p.keyboard.press('Delete'), listo: async (p) => (await filas(p)) === 5, linea: televisor.nombre, paso: -1 },
];

const corridas = [
  { ritmo: 1, ancho: 1024, alto: 768 },
  { ritmo: 1, ancho: 1366, alto: 768 },
  { ritmo: 6, ancho: 1024, alto: 768 },
];

describe.each(corridas)('the lines hold still at $ancho×$alto, the page $ritmo× slower', ({ ritmo, ancho, alto }) => {
  const nucleo = new Nucleo();
  const balanza = new BalanzaFalsa();
  let navegador: Browser;
  let pagina: Page;
  const espera = { timeout: 5000 * ritmo };

  beforeAll(async () => {
    await balanza.iniciar('ST,GS,+01.235kg');
    await nucleo.iniciar({
      terminal: { balanza: { etiquetas, serial: { puerto: balanza.ruta, baudios: 9600, comando: 'ESC P', estilo: 2 } } },
    });
    await crearUsuarios(nucleo);
    await crearProductos(nucleo, [agua, te, queso, galletas, televisor, pan]);
    navegador = await lanzarNavegador();
    pagina = (await abrirPagina(navegador, { conPuente: true, ancho, alto })).pagina;
    await pagina.goto(nucleo.direccion);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
    balanza.detener();
  });

  it('each press lands on the control first seen there, and the sale holds what was pressed for', async () => {
    await entrarALaCaja(pagina, usuariosCaja.cajera.nombre, usuariosCaja.cajera.pin);
    if (ritmo > 1) {
      const cdp = await pagina.context().newCDPSession(pagina);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: ritmo });
    }
    await venderCodigo(pagina, agua.codigoBarras);
    const primero = await medir(pagina);
    mayor = 0;
    const cantidades: Record<string, number> = { [agua.nombre]: 1 };
    const fallas: string[] = [];

    for (const cambio of cambios) {
      await cambio.hacer(pagina);
      if (cambio.antes) await expect.poll(() => cambio.listo(pagina), espera).toBe(true);
      const sitio = primero.lineas[cambio.linea][cambio.paso > 0 ? 'mas' : 'menos'];
      await pagina.mouse.click(sitio.x + sitio.width / 2, sitio.y + sitio.height / 2);
      await expect.poll(() => cambio.listo(pagina), espera).toBe(true);
      // The press asked for one more or one less; a press that landed elsewhere is told, and
      // the count goes on from what the line shows.
      const pedida = cantidades[cambio.linea] + cambio.paso;
      const mostrada = async () => Number((await lineas(pagina)).find((l) => l[1].startsWith(cambio.linea))?.[2]);
      for (const fin = Date.now() + espera.timeout; (await mostrada()) !== pedida && Date.now() < fin; ) await pagina.waitForTimeout(50);
      cantidades[cambio.linea] = await mostrada();
      if (cantidades[cambio.linea] !== pedida) {
        fallas.push(`${cambio.que}: ${cambio.linea.slice(0, 20)} pressed for ${pedida}, shows ${cantidades[cambio.linea]}`);
        // Off the button, the press took the focus away too.
        if ((await enfocado(pagina)) !== kCodigo) await campoCodigo(pagina).focus();
      }
      await expect.poll(() => enfocado(pagina), espera).toBe(kCodigo);
      const ahora = await medir(pagina);
      for (const [nombre, controles] of Object.entries(ahora.lineas)) {
        // A line that joined is measured, and counted, from now on.
        primero.lineas[nombre] ??= controles;
        cantidades[nombre] ??= Number((await lineas(pagina)).find((l) => l[1].startsWith(nombre))?.[2]);
        for (const m of movidos(primero.lineas[nombre], controles)) fallas.push(`${cambio.que}: ${nombre.slice(0, 20)} ${m}`);
      }
      for (const m of movidos({ tarjeta: primero.tarjeta }, { tarjeta: ahora.tarjeta })) fallas.push(`${cambio.que}: ${m}`);
      if (cambio.antes) expect(await elegido(pagina), `${cambio.que}: still chosen after the press`).toBe(1);
      if (cambio.captura && ritmo === 1 && ancho === 1024) await capturar(pagina, cambio.captura);
    }
    console.log(`${ancho}×${alto}, ${ritmo}×: the largest shift of a line's control or of the lines card, ${mayor.toFixed(1)} px`);
    expect(fallas).toEqual([]);

    // A name longer than its two lines (at 1024 px) is cut, whole in its title; every row as
    // high as the others.
    const filasVistas = await pagina.locator('.caja__tabla tbody tr').evaluateAll((trs) =>
      trs.map((tr) => {
        const nombre = tr.querySelector<HTMLElement>('.caja__descripcion')!;
        return { alto: Math.round(tr.getBoundingClientRect().height), titulo: nombre.title, cortado: nombre.scrollHeight > nombre.clientHeight + 1 };
      }),
    );
    expect(new Set(filasVistas.map((f) => f.alto)).size).toBe(1);
    expect(filasVistas.find((f) => f.titulo === galletas.nombre)?.cortado).toBe(ancho < 1366);
    if (ritmo === 1 && ancho === 1024) await capturar(pagina, 'caja-lineas-quietas');

    await pagina.keyboard.press('F12');
    await expect.poll(() => enfocado(pagina), espera).toBe('Paga con');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => textoAviso(pagina), espera).toMatch(/registrada/);
    const [reciente] = await pedirOk<VentaReciente[]>(nucleo, 'ventas_recientes', { limite: 1 });
    const venta = await pedirOk<VentaDevolvible>(nucleo, 'obtener_venta', { id: reciente.id });
    expect(Object.fromEntries(venta.lineas.map((l) => [l.codigo, l.cantidad]))).toEqual({
      [agua.codigo]: 2,
      [queso.codigo]: 125,
      [galletas.codigo]: 1,
      [televisor.codigo]: 11,
      [te.codigo]: 1,
    });
  }, 60000 * ritmo);
});
