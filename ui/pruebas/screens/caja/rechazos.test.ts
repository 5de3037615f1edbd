// Refusals of the core that the screen's own checks cannot foresee, shown as the core's own
// text with what was typed kept: a printer that cannot be reached after a sale, and a return
// made stale by another till (a credit sale over the limit: caja.test.ts).

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import {
  crearProductos,
  crearUsuarios,
  entrarALaCaja,
  ImpresoraFalsa,
  pedidosDe,
  pedirOk,
  textoAviso,
  usuariosCaja,
  venderCodigo,
} from '../../apoyo/caja';
import { abrirPagina, lanzarNavegador, Nucleo, type PaginaAbierta } from '../../apoyo/navegador';
import { leerAviso } from '../../apoyo/pagina';
import type { VentaDevolvible } from '../../../src/registros';

const id = (n: number) => `01957a3b-c000-7000-8000-${String(n).padStart(12, '0')}`;

describe('the core refusing what the sale screen sends', () => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let abierta: PaginaAbierta;
  let pagina: Page;

  beforeAll(async () => {
    // A printer address where nothing listens.
    const cerrada = new ImpresoraFalsa();
    await cerrada.iniciar();
    const direccion = cerrada.direccion;
    await cerrada.detener();
    await nucleo.iniciar({ terminal: { impresora: direccion } });
    await crearUsuarios(nucleo);
    await crearProductos(nucleo, [{ id: id(1), codigo: '7801', nombre: 'Leche entera 1 L', precioUnitario: 1090 }]);
    navegador = await lanzarNavegador();
    abierta = await abrirPagina(navegador, { conPuente: true });
    pagina = abierta.pagina;
    await pagina.goto(nucleo.direccion);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  it('reports the printer after a sale that stays recorded', async () => {
    await entrarALaCaja(pagina, usuariosCaja.administradora.nombre, usuariosCaja.administradora.pin);
    await venderCodigo(pagina, '7801', '3');
    await pagina.keyboard.press('F12');
    await pagina.keyboard.press('Enter');
    const impresion = () => pedidosDe(abierta, 'imprimir_ticket').at(-1)?.respuesta?.err;
    await expect.poll(impresion, { timeout: 10000 }).toBeDefined();
    await expect.poll(() => textoAviso(pagina)).toBe(`Venta CAJA01-000001 registrada, pero no se pudo imprimir: ${impresion()}`);
    expect(impresion()).toMatch(/^No se pudo conectar con la impresora/);
    expect(nucleo.consultar(`SELECT total FROM ventas`)).toEqual([{ total: 3270 }]);
    expect(await pagina.getByText('Escanea un producto para comenzar.').count()).toBe(1);
  });

  it('shows a return refused by the core and keeps the quantities', async () => {
    await pagina.keyboard.press('Alt+U');
    const dialogo = pagina.getByRole('dialog', { name: 'Últimas ventas' });
    await dialogo.waitFor();
    // Enter chooses from the list once it has come.
    await dialogo.locator('.ventas__documento').first().waitFor();
    await pagina.keyboard.press('Enter');
    await expect.poll(() => dialogo.locator('h2').innerText()).toBe('Venta CAJA01-000001');
    await pagina.keyboard.type('2');
    await expect.poll(() => dialogo.locator('.ventas__reembolso').innerText()).toBe('Reembolso: $2.180');

    // Another till returns the whole sale meanwhile.
    const [venta] = nucleo.consultar(`SELECT id FROM ventas`);
    const origen = await pedirOk<VentaDevolvible>(nucleo, 'obtener_venta', { id: venta.id });
    await pedirOk(nucleo, 'registrar_devolucion', {
      devolucion: {
        id: id(50),
        ventaOrigenId: origen.id,
        terminal: 'CAJA02',
        creadaEn: new Date().toISOString(),
        pais: 'CL',
        totales: { total: 3270, neto: 2748, iva: 522, tasaIvaPb: 1900 },
        lineas: [{ id: id(51), lineaOrigenId: origen.lineas[0].id, cantidad: 3, subtotal: 3270 }],
        pago: { id: id(52), medio: 'efectivo', totalDocumento: 3270, ajusteRedondeo: 0, totalCobrado: 3270 },
      },
    });
    await dialogo.getByRole('button', { name: 'Registrar devolución' }).focus();
    await pagina.keyboard.press('Enter');
    await dialogo.getByRole('button', { name: 'Confirmar devolución' }).waitFor();
    await leerAviso(pagina);
    await pagina.keyboard.press('Enter');
    const rechazo = () => pedidosDe(abierta, 'registrar_devolucion').at(-1)?.respuesta?.err;
    await expect.poll(rechazo).toBeDefined();
    await expect.poll(() => dialogo.getByRole('alert').innerText()).toBe(rechazo());
    expect(await dialogo.getByLabel('Devolver de Leche entera 1 L').inputValue()).toBe('2');
    expect(await dialogo.getByRole('button', { name: 'Registrar devolución' }).count()).toBe(1);
    expect(nucleo.consultar(`SELECT count(*) AS n FROM ventas WHERE terminal = 'CAJA01'`)).toEqual([{ n: 1 }]);
    await pagina.keyboard.press('Escape');
    await pagina.keyboard.press('Escape');
    await expect.poll(() => dialogo.count()).toBe(0);
  });
});
