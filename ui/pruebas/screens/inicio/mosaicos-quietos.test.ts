// Home's tiles stand where they are first drawn. In Chromium against the real core, at 1366×768
// and 1024×768, with every answer of the core held back 50 to 400 ms (the update check answered
// by the test, with an offer or none): each tile's box is read in every frame from the first
// one that draws it for 1.5 s, and each must have one place only, whatever comes in that time
// (the summary, the first steps, the update offer). For the three roles, on a shop without sales
// and one with them, an 80-letter best seller among them, and for an administrator with the
// first steps shown, hidden and finished.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { crearUsuarios, pedirOk, usuariosCaja } from '../../apoyo/caja';
import { grabarCuadros, leerCuadros, lugaresPorNombre, msGrabados } from '../../apoyo/cuadros';
import { abrirPagina, capturar, lanzarNavegador, Nucleo, tamanos } from '../../apoyo/navegador';
import { esperarTitulo } from '../../apoyo/pagina';
import { Tienda } from '../../apoyo/reportes';

const kMosaicos = '.mosaico';
const kMirado = 1500;
const saludo = /^(Buenos días|Buenas tardes|Buenas noches), /;
const estrella = 'Galletas de avena con chips de chocolate amargo y pasas, bolsa familiar 400 g x 2';

type Usuario = (typeof usuariosCaja)[keyof typeof usuariosCaja];
type Panel = 'mostrado' | 'oculto' | 'terminado' | null;

interface Caso {
  que: string;
  usuario: Usuario;
  // What the first steps show once they answer (an administrator's only).
  panel: Panel;
  // The update check finds a new version.
  oferta: boolean;
  // The home screen once all has come, written under build/capturas/ (from the 1024 run).
  captura?: string;
}

const { administradora, cajera, supervisor } = usuariosCaja;

// Each shop as the cases find it, one after the other on one core.
const etapas: { tienda: string; preparar: (t: Tienda, nucleo: Nucleo) => Promise<void>; casos: Caso[] }[] = [
  {
    tienda: 'a shop without sales',
    preparar: async () => {},
    casos: [
      { que: 'administrator, first steps, an offer', usuario: administradora, panel: 'mostrado', oferta: true },
      { que: 'a supervisor', usuario: supervisor, panel: null, oferta: false },
      { que: 'a cashier, an offer', usuario: cajera, panel: null, oferta: true, captura: 'inicio-cajero-oferta' },
    ],
  },
  {
    tienda: 'a shop with sales',
    preparar: async (t) => {
      const galletas = await t.producto('7801', estrella, 2990);
      const agua = await t.producto('101', 'Agua mineral 1,5 L', 890);
      await t.venta([[galletas, 3], [agua, 1]], 'efectivo', new Date());
    },
    casos: [
      {
        que: 'administrator, first steps, an offer',
        usuario: administradora,
        panel: 'mostrado',
        oferta: true,
        captura: 'inicio-administrador-con-ventas',
      },
      { que: 'a supervisor, an offer', usuario: supervisor, panel: null, oferta: true },
      { que: 'a cashier', usuario: cajera, panel: null, oferta: false, captura: 'inicio-cajero-con-ventas' },
    ],
  },
  {
    tienda: 'a shop with sales, the first steps hidden',
    preparar: async (_t, nucleo) => {
      await pedirOk(nucleo, 'ocultar_primeros_pasos', { oculto: true });
    },
    casos: [{ que: 'an administrator, an offer', usuario: administradora, panel: 'oculto', oferta: true, captura: 'inicio-administrador-oferta' }],
  },
  {
    tienda: 'a shop whose first steps are done',
    preparar: async (_t, nucleo) => {
      await pedirOk(nucleo, 'ocultar_primeros_pasos', { oculto: false });
      await pedirOk(nucleo, 'cerrar_turno', { terminal: 'CAJA01', conteo: [], fondoSiguiente: 0 });
    },
    casos: [{ que: 'an administrator', usuario: administradora, panel: 'terminado', oferta: false }],
  },
];

// The core's answers each held back 50 to 400 ms, in an order of its own; the update check
// answered here, with a new version or none.
async function responderTarde(pagina: Page, conOferta: () => boolean): Promise<void> {
  let n = 0;
  await pagina.route('**/ipc', async (ruta) => {
    n += 1;
    await new Promise((r) => setTimeout(r, 50 + ((n * 173) % 351)));
    const pedido = JSON.parse(ruta.request().postData() ?? '{}');
    if (pedido.cmd !== 'plugin:updater|check') return ruta.continue().catch(() => undefined);
    const ok = conOferta() ? { rid: 7, version: '2.4.0', body: null } : null;
    return ruta.fulfill({ contentType: 'application/json', body: JSON.stringify({ id: pedido.id, ok }) }).catch(() => undefined);
  });
}

for (const [ancho, alto] of tamanos) {
  describe(`home's tiles hold still while the core answers late, at ${ancho}×${alto}`, () => {
    const nucleo = new Nucleo();
    const tienda = new Tienda(nucleo);
    let navegador: Browser;
    let pagina: Page;
    let oferta = false;

    beforeAll(async () => {
      await nucleo.iniciar();
      await crearUsuarios(nucleo);
      navegador = await lanzarNavegador();
      pagina = (await abrirPagina(navegador, { conPuente: true, ancho, alto })).pagina;
      await responderTarde(pagina, () => oferta);
      await grabarCuadros(pagina, kMosaicos);
      await pagina.goto(nucleo.direccion);
      await esperarTitulo(pagina, '¡Hola! ¿Quién atiende?');
    });

    afterAll(async () => {
      await navegador?.close();
      nucleo.detener();
    });

    for (const etapa of etapas) {
      describe(etapa.tienda, () => {
        beforeAll(() => etapa.preparar(tienda, nucleo));

        it.each(etapa.casos)('$que', async ({ usuario, panel, oferta: conOferta, captura }) => {
          oferta = conOferta;
          // A case that failed left its home open.
          if ((await pagina.locator('.inicio').count()) > 0) await pagina.keyboard.press('Alt+S');
          await esperarTitulo(pagina, '¡Hola! ¿Quién atiende?');
          await pagina.getByRole('button', { name: new RegExp(usuario.nombre) }).click();
          await pagina.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'PIN');
          await pagina.keyboard.type(usuario.pin);
          await leerCuadros(pagina, kMosaicos);
          await pagina.keyboard.press('Enter');
          await esperarTitulo(pagina, saludo);
          await expect.poll(() => msGrabados(pagina, kMosaicos), { timeout: kMirado * 3 }).toBeGreaterThanOrEqual(kMirado);
          const { cuadros } = await leerCuadros(pagina, kMosaicos);

          // Everything that comes late came within the time watched.
          expect(await pagina.locator('.inicio__actualizacion').count(), 'the update offer').toBe(conOferta ? 1 : 0);
          expect(await pagina.locator('.primeros-pasos').count(), 'the first steps').toBe(panel === 'mostrado' ? 1 : 0);
          expect(await pagina.locator('.resumen__valor').first().innerText()).toMatch(/^(N° \d+ abierto|Sin ventas aún)$/);
          if (usuario.rol !== 'cajero') expect(await pagina.locator('.resumen__valor').nth(1).innerText()).toMatch(/^\$/);

          // Every tile from the first frame, each in one place in every frame.
          const nombres = (i: number) => cuadros[i].map((l) => l.nombre);
          expect(nombres(0)).toEqual(nombres(cuadros.length - 1));
          const lugares = lugaresPorNombre(cuadros);
          const movidos = Object.fromEntries(Object.entries(lugares).filter(([, vistos]) => vistos.length > 1));
          expect(movidos, 'tiles seen in more than one place').toEqual({});
          if (captura && ancho === 1024) await capturar(pagina, captura);

          await pagina.keyboard.press('Alt+S');
          await esperarTitulo(pagina, '¡Hola! ¿Quién atiende?');
        });
      });
    }
  });
}
