// Dates day-month-year whatever the machine's locale: Chromium started under LANG=C.UTF-8
// and en_US.UTF-8 (the locale a till may come with), against the real core. The date fields
// of the daily report and of a purchase show and take 16-12-2026 and send 2026-12-16.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { fechaDia } from '../../../src/reglas/fechas';
import { fechaLocal } from '../../../src/reglas/regionales';
import { sumarDias } from '../../../src/reglas/reportes';
import { abrirPagina, lanzarNavegador, Nucleo, type PaginaAbierta } from '../../apoyo/navegador';
import { abrirDesdeInicio, entrarComoAdministrador, pedidosDe } from '../../apoyo/pagina';

const hoy = fechaLocal(new Date());
const ayer = sumarDias(hoy, -1);

for (const lang of ['C.UTF-8', 'en_US.UTF-8']) {
  describe(`dates under LANG=${lang}`, () => {
    const nucleo = new Nucleo();
    let navegador: Browser;
    let abierta: PaginaAbierta;
    let pagina: Page;

    beforeAll(async () => {
      await nucleo.iniciar();
      navegador = await lanzarNavegador({ lang });
      abierta = await abrirPagina(navegador, { conPuente: true, locale: null, ancho: 1024, alto: 768 });
      pagina = abierta.pagina;
      await pagina.goto(nucleo.direccion);
    });

    afterAll(async () => {
      await navegador?.close();
      nucleo.detener();
    });

    it('shows and takes day-month-year in the daily report and a purchase, and sends the core YYYY-MM-DD', async () => {
      // The browser speaks the machine's locale, not Chile's.
      const idioma = await pagina.evaluate(() => new Intl.DateTimeFormat().resolvedOptions().locale);
      expect(idioma).not.toMatch(/^es/);
      await entrarComoAdministrador(pagina);

      await abrirDesdeInicio(pagina, '3', 'VENTAS POR DÍA');
      const dia = pagina.getByLabel('Día del reporte');
      expect(await dia.inputValue()).toBe(fechaDia(hoy));
      expect(await pagina.locator('input[type="date"]').count()).toBe(0);
      // Typed over the day shown, digits only: the dashes come by themselves.
      await dia.selectText();
      await dia.pressSequentially(fechaDia(ayer).replace(/-/g, ''));
      expect(await dia.inputValue()).toBe(fechaDia(ayer));
      await expect.poll(() => pedidosDe(abierta, 'resumen_dia').at(-1)?.args).toEqual({ fecha: ayer });
      // ↑ moves a day.
      await dia.press('ArrowUp');
      expect(await dia.inputValue()).toBe(fechaDia(hoy));
      await expect.poll(() => pedidosDe(abierta, 'resumen_dia').at(-1)?.args).toEqual({ fecha: hoy });
      await pagina.keyboard.press('Escape');

      await abrirDesdeInicio(pagina, '7', 'COMPRAS');
      const fecha = pagina.getByLabel('Fecha', { exact: true });
      expect(await fecha.inputValue()).toBe(fechaDia(hoy));
      const vence = pagina.getByLabel('Vence el');
      await vence.fill(fechaDia(sumarDias(hoy, 30)));
      expect(await vence.inputValue()).toBe(fechaDia(sumarDias(hoy, 30)));
      expect(await vence.getAttribute('aria-invalid')).toBeNull();
      expect(await pagina.locator('input[type="date"]').count()).toBe(0);
    });
  });
}
