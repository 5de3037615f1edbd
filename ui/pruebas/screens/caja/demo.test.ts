// The same main flows of the sale screen on the demonstration storage (a page opened
// without the bridge): scanning, a shared barcode, a name search, a cash sale with rounding,
// a cash movement, a partial return and the shift closed.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { campoCodigo, enfocado, esperarFocoDentro, escanear, lineas, textoAviso, totalAPagar, venderCodigo } from '../../apoyo/caja';
import { abrirPagina, capturar, lanzarNavegador, Nucleo, sinFallasGraves, type PaginaAbierta } from '../../apoyo/navegador';
import { leerAviso } from '../../apoyo/pagina';

describe('the sale screen on the demonstration storage', () => {
  const nucleo = new Nucleo(); // serves the page only
  let navegador: Browser;
  let abierta: PaginaAbierta;
  let pagina: Page;

  beforeAll(async () => {
    await nucleo.iniciar();
    navegador = await lanzarNavegador();
    abierta = await abrirPagina(navegador, { conPuente: false });
    pagina = abierta.pagina;
    await pagina.goto(nucleo.direccion);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  it('sells, moves cash, returns and closes the shift', async () => {
    // The first administrator, then the till.
    await pagina.getByLabel('Tu nombre').fill('Ana Pérez');
    await pagina.getByLabel('PIN (4 a 6 números)').fill('4821');
    await pagina.getByLabel('Repite el PIN').fill('4821');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => pagina.locator('h1').first().innerText(), { timeout: 10000 }).toMatch(/Ana$/);
    await pagina.keyboard.press('1');
    await campoCodigo(pagina).waitFor();
    expect(await pagina.getByText('Modo demostración: nada de lo que hagas se guarda').count()).toBe(1);
    expect(abierta.pedidos).toEqual([]);

    // One scan finds the two colas: the cashier picks one.
    await escanear(pagina, '2000000000015');
    await expect.poll(() => textoAviso(pagina)).toBe('Hay 2 productos con el código 2000000000015: elige uno con ↑ ↓ y Enter');
    await pagina.keyboard.press('ArrowDown');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => enfocado(pagina)).toBe('Cantidad');
    await pagina.keyboard.type('2');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => lineas(pagina)).toEqual([['1010', 'Bebida cola zero 1,5 L', '2', '$1.890', '$3.780']]);

    await venderCodigo(pagina, '1002');
    await pagina.keyboard.type('aceite');
    await expect.poll(() => pagina.getByRole('option').count()).toBe(1);
    await pagina.keyboard.press('+');
    await expect.poll(() => lineas(pagina).then((l) => l.length)).toBe(3);
    await venderCodigo(pagina, '1008', '3');
    // 3.780 + 1.150 + 2.990 + 75 = 7.995, collected in cash as 7.990.
    await expect.poll(() => totalAPagar(pagina)).toBe('$7.990');
    await pagina.keyboard.press('F12');
    await pagina.keyboard.type('10000');
    await expect.poll(() => pagina.locator('.caja__vuelto').innerText()).toBe('Vuelto $2.010');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => textoAviso(pagina)).toBe('Venta CAJA01-000001 registrada · Vuelto $2.010');

    // Money out of the drawer: the reason is checked first.
    await pagina.keyboard.press('F5');
    const movimiento = pagina.getByRole('dialog', { name: 'Entrada o salida de dinero' });
    await esperarFocoDentro(movimiento);
    await pagina.keyboard.type('1500');
    await pagina.keyboard.press('Tab');
    await pagina.keyboard.type('pa');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => movimiento.getByRole('alert').innerText()).toBe('Escribe el motivo (por ejemplo «pago a proveedor»)');
    await pagina.keyboard.type('n del día');
    await sinFallasGraves(pagina, 'demo movimiento');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => textoAviso(pagina)).toBe('Salida de $1.500 registrada');

    // Return one cola of that sale (an administrator needs no supervisor).
    await pagina.keyboard.press('Alt+U');
    const ventas = pagina.getByRole('dialog', { name: 'Últimas ventas' });
    await ventas.locator('.ventas__documento').first().waitFor();
    await pagina.keyboard.press('Enter');
    await expect.poll(() => ventas.locator('h2').innerText()).toBe('Venta CAJA01-000001');
    await pagina.keyboard.type('1');
    await expect.poll(() => ventas.locator('.ventas__reembolso').innerText()).toBe('Reembolso: $1.890');
    await ventas.getByRole('button', { name: 'Registrar devolución' }).focus();
    await pagina.keyboard.press('Enter');
    await ventas.getByRole('button', { name: 'Confirmar devolución' }).waitFor();
    await leerAviso(pagina);
    await pagina.keyboard.press('Enter');
    await expect.poll(() => textoAviso(pagina)).toBe('Devolución CAJA01-000002 registrada · Reembolso $1.890');

    // The shift: 7.990 − 1.500 − 1.890 = 4.600 expected; counted 5.000 → "Sobran $400".
    await pagina.keyboard.press('Alt+Z');
    await expect.poll(() => pagina.locator('.arqueo__grande').innerText().catch(() => '')).toBe('$4.600');
    for (let i = 0; i < 2; i++) await pagina.keyboard.press('Enter');
    await pagina.keyboard.type('1');
    await expect.poll(() => pagina.locator('.arqueo__descuadre').innerText()).toBe('Sobran $400');
    await capturar(pagina, 'demo-arqueo');
    await pagina.getByRole('button', { name: 'Cerrar turno' }).focus();
    await pagina.keyboard.press('Enter');
    await pagina.getByRole('button', { name: 'Confirmar cierre del turno 1' }).waitFor();
    await leerAviso(pagina);
    await pagina.keyboard.press('Enter');
    await expect.poll(() => pagina.locator('.arqueo__resultado h2').innerText().catch(() => '')).toBe('Turno 1 cerrado');
    expect(await pagina.locator('.arqueo__resultado').innerText()).toMatch(/Diferencia\s+Sobran \$400/);
    await pagina.keyboard.press('Escape');
    await campoCodigo(pagina).waitFor();
    await expect.poll(() => pagina.locator('.caja__ultima').innerText()).toBe('Última venta CAJA01-000002: $-1.890'); // the newest document, the return
    expect(abierta.errores).toEqual([]);
  });
});
