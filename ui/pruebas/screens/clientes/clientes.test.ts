// Customers and credit accounts in Chromium: against the real core (customers created with
// their RUT, found without accents and by RUT, a credit sale made through the core, a payment
// through the screen and the statement with its balance, checked against pos.db), and the
// same screen on the demonstration storage of a page without the bridge.


import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { paginaDemoConVentas, type PaginaDePrueba } from '../../apoyo/cuenta';
import { abrirPagina, capturar, lanzarNavegador, Nucleo, sinFallasGraves, type PaginaAbierta } from '../../apoyo/navegador';
import { dinero, entrarComoAdministrador, esperarTitulo, eventos, Tienda } from '../../apoyo/reportes';

const kVacio = 'Aún no hay clientes. Créalos aquí o al vender fiado.';

function pantalla(pagina: Page) {
  const formulario = pagina.getByRole('form', { name: 'Nuevo cliente' });
  return {
    formulario,
    nombre: formulario.getByLabel('Nombre'),
    telefono: formulario.getByLabel('Teléfono (opcional)'),
    rut: formulario.getByLabel('RUT (opcional)'),
    limite: formulario.getByLabel('Límite de fiado (0 = sin límite)'),
    crear: formulario.getByRole('button', { name: 'Crear cliente' }),
    buscar: pagina.getByLabel('Buscar por nombre o RUT'),
    error: pagina.getByRole('alert'),
    exito: pagina.getByRole('status'),
    total: pagina.locator('.clientes__total'),
    filas: pagina.locator('.cliente'),
  };
}

async function nombresListados(pagina: Page): Promise<string[]> {
  return pagina.locator('.cliente__nombre').allInnerTexts();
}

async function buscar(pagina: Page, texto: string): Promise<void> {
  await pantalla(pagina).buscar.fill(texto);
}

for (const modo of ['nucleo', 'demo'] as const) {
  const conNucleo = modo === 'nucleo';
  const prefijo = conNucleo ? '' : 'demo-';

  describe(conNucleo ? 'customers against the real core' : 'customers on the demonstration storage', () => {
    const nucleo = new Nucleo();
    const tienda = new Tienda(nucleo);
    let navegador: Browser;
    let abierta: PaginaAbierta;
    let pagina: Page;

    beforeAll(async () => {
      await nucleo.iniciar();
      navegador = await lanzarNavegador();
      abierta = await abrirPagina(navegador, { conPuente: conNucleo });
      pagina = abierta.pagina;
      await pagina.goto(nucleo.direccion);
      await entrarComoAdministrador(pagina);
    });

    afterAll(async () => {
      await navegador?.close();
      nucleo.detener();
    });

    it('opens empty from the home key "c" and creates customers, refusing a wrong RUT before sending', async () => {
      await pagina.keyboard.press('c');
      await esperarTitulo(pagina, 'CLIENTES Y FIADO');
      const p = pantalla(pagina);
      await expect.poll(() => pagina.getByText(kVacio).count()).toBe(1);
      expect(await p.total.innerText()).toBe(`Te deben en total ${dinero(0)}`);

      // A wrong check digit: the page's own text, nothing sent, the fields kept.
      await p.nombre.fill('María José Muñoz');
      await p.telefono.fill(' +56 9 8765 4321 ');
      await p.rut.fill('10.000.013-4');
      await p.limite.pressSequentially('5o.000');
      expect(await p.limite.inputValue()).toBe('5000');
      await p.limite.fill('');
      await p.limite.pressSequentially('50a000');
      await p.crear.click();
      await expect.poll(() => p.error.innerText()).toBe('El RUT no es válido (revisa el dígito verificador).');
      expect(abierta.pedidos.filter((x) => x.cmd === 'crear_cliente')).toHaveLength(0);
      expect(await p.nombre.inputValue()).toBe('María José Muñoz');
      expect(await p.limite.inputValue()).toBe('50000');

      // The check character K typed in lower case, with dots.
      await p.rut.fill('10.000.013-k');
      await p.rut.press('Enter');
      await expect.poll(() => p.exito.innerText()).toBe('María José Muñoz quedó registrado.');
      expect(await p.error.count()).toBe(0);
      expect(await p.nombre.inputValue()).toBe('');
      expect(await p.rut.inputValue()).toBe('');
      await expect.poll(() => nombresListados(pagina)).toEqual(['María José Muñoz']);
      expect(await p.filas.first().innerText()).toContain(`+56 9 8765 4321 · límite ${dinero(50000)}`);

      // The core's refusal of a short name; an empty RUT and phone go as null, an empty limit as 0.
      await p.nombre.fill(' R ');
      await p.crear.click();
      await expect.poll(() => p.error.innerText()).toBe('Escribe el nombre del cliente');
      await p.nombre.fill('Rosa Pérez');
      await p.crear.click();
      await expect.poll(() => p.exito.innerText()).toBe('Rosa Pérez quedó registrado.');
      await expect.poll(() => nombresListados(pagina)).toEqual(['María José Muñoz', 'Rosa Pérez']);
      expect(await p.filas.nth(1).innerText()).toMatch(/^Rosa Pérez\s+sin teléfono\s+\$0$/);

      if (conNucleo) {
        expect(abierta.pedidos.filter((x) => x.cmd === 'crear_cliente').map((x) => x.args.cliente)).toEqual([
          { nombre: 'María José Muñoz', rut: '10000013-K', telefono: '+56 9 8765 4321', limiteCredito: 50000 },
          { nombre: ' R ', rut: null, telefono: null, limiteCredito: 0 },
          { nombre: 'Rosa Pérez', rut: null, telefono: null, limiteCredito: 0 },
        ]);
        expect(nucleo.consultar('SELECT nombre, rut, telefono, limite_credito FROM clientes ORDER BY nombre')).toEqual([
          { nombre: 'María José Muñoz', rut: '10000013-K', telefono: '+56 9 8765 4321', limite_credito: 50000 },
          { nombre: 'Rosa Pérez', rut: null, telefono: null, limite_credito: 0 },
        ]);
      }
      await sinFallasGraves(pagina, 'clientes');
      await capturar(pagina, `${prefijo}clientes`);
    });

    it('finds a customer by a name typed without accents and by the digits of the RUT, not by its dots', async () => {
      const p = pantalla(pagina);
      for (const [texto, esperados] of [
        ['maria jose', ['María José Muñoz']],
        ['MUNOZ', ['María José Muñoz']],
        ['10000013', ['María José Muñoz']],
        ['13-K', ['María José Muñoz']],
        ['perez', ['Rosa Pérez']],
        ['', ['María José Muñoz', 'Rosa Pérez']],
      ] as [string, string[]][]) {
        await buscar(pagina, texto);
        await expect.poll(() => nombresListados(pagina), { timeout: 5000 }).toEqual(esperados);
      }
      await buscar(pagina, '10.000.013');
      await expect.poll(() => pagina.getByText(kVacio).count()).toBe(1);
      expect(await p.total.innerText()).toBe(`Te deben en total ${dinero(0)}`);
      await buscar(pagina, '');
      await expect.poll(() => nombresListados(pagina)).toHaveLength(2);
    });

    it('a customer who owes nothing has no payment row; Esc closes the account and brings back the form', async () => {
      await pagina.getByRole('button', { name: 'Rosa Pérez' }).click();
      const cuenta = pagina.getByRole('region', { name: 'Cuenta de Rosa Pérez' });
      await cuenta.waitFor();
      expect(await cuenta.locator('.clientes__debe').innerText()).toBe(`Debe ${dinero(0)}`);
      expect(await cuenta.getByLabel('Monto que paga').count()).toBe(0);
      expect(await pantalla(pagina).formulario.count()).toBe(0);
      await pagina.keyboard.press('Escape');
      await pantalla(pagina).formulario.waitFor();
      await esperarTitulo(pagina, 'CLIENTES Y FIADO');
    });

    if (!conNucleo) return;

    it('shows a credit sale made through the core, takes a payment into the till and shows the new balance', async () => {
      const p = pantalla(pagina);
      const maria = nucleo.consultar("SELECT id FROM clientes WHERE nombre = 'María José Muñoz'")[0].id as string;
      const arroz = await tienda.producto('9401', 'Arroz grado 1 1 kg', 1395);
      const aceite = await tienda.producto('9402', 'Aceite maravilla 1 L', 2990);
      const venta = await tienda.venta([[arroz, 3], [aceite, 1]], 'fiado', new Date(), maria);
      expect(venta.total).toBe(7175);
      await buscar(pagina, 'mar');
      await expect.poll(() => p.filas.first().innerText()).toContain(dinero(7175));
      expect(await p.total.innerText()).toBe(`Te deben en total ${dinero(7175)}`);
      await buscar(pagina, '');
      await expect.poll(() => nombresListados(pagina)).toEqual(['María José Muñoz', 'Rosa Pérez']);
      expect(await p.filas.first().locator('.cliente__saldo.baja').innerText()).toBe(dinero(7175));

      await pagina.getByRole('button', { name: 'María José Muñoz' }).click();
      const cuenta = pagina.getByRole('region', { name: 'Cuenta de María José Muñoz' });
      await cuenta.waitFor();
      expect(await cuenta.locator('.clientes__debe').innerText()).toBe(`Debe ${dinero(7175)}`);
      const movimientos = cuenta.locator('.movimiento');
      await expect.poll(() => movimientos.count()).toBe(1);
      expect(await movimientos.first().locator('strong').innerText()).toBe(`Venta ${venta.folio}`);
      expect(await movimientos.first().locator('.movimiento__monto').innerText()).toBe(`+${dinero(7175)}`);

      // More than the balance: the core's refusal, the amount stays typed.
      const monto = cuenta.getByLabel('Monto que paga');
      await monto.pressSequentially('8ab000');
      expect(await monto.inputValue()).toBe('8000');
      await cuenta.getByRole('button', { name: 'Registrar pago' }).click();
      await expect.poll(() => p.error.innerText()).toBe('María José Muñoz debe 7175: el abono no puede ser mayor');
      expect(await monto.inputValue()).toBe('8000');

      await monto.fill('2000');
      await monto.press('Enter');
      await expect
        .poll(() => p.exito.innerText())
        .toBe(`Abono de ${dinero(2000)} registrado: entró a la caja. María José Muñoz debe ${dinero(5175)}.`);
      expect(await p.error.count()).toBe(0);
      expect(await monto.inputValue()).toBe('');
      await expect.poll(() => cuenta.locator('.clientes__debe').innerText()).toBe(`Debe ${dinero(5175)}`);
      await expect.poll(() => movimientos.count()).toBe(2);
      expect(await movimientos.first().locator('strong').innerText()).toBe('Pago del cliente');
      expect(await movimientos.first().locator('.movimiento__monto').innerText()).toBe(`−${dinero(2000)}`);
      await expect.poll(() => p.filas.first().locator('.cliente__saldo').innerText()).toBe(dinero(5175));

      const abono = abierta.pedidos.filter((x) => x.cmd === 'abonar_cliente').at(-1)!;
      expect(abono.args).toEqual({ terminal: 'CAJA01', clienteId: maria, monto: 2000 });
      // To the peso: the account and the till's cash entry.
      expect(
        nucleo.consultar(
          `SELECT tipo, monto, motivo FROM cuenta_corriente WHERE cliente_id = '${maria}' ORDER BY ocurrido_en, tipo DESC`,
        ),
      ).toEqual([
        { tipo: 'cargo', monto: 7175, motivo: `Venta ${venta.folio}` },
        { tipo: 'abono', monto: 2000, motivo: 'Pago del cliente' },
      ]);
      expect(nucleo.consultar("SELECT tipo, monto, motivo FROM movimientos_caja WHERE terminal = 'CAJA01'")).toEqual([
        { tipo: 'entrada', monto: 2000, motivo: 'Abono de María José Muñoz' },
      ]);
      expect((await nucleo.pedir('resumen_turno', { terminal: 'CAJA01' })).ok).toMatchObject({ entradas: 2000 });

      await sinFallasGraves(pagina, 'cuenta de cliente');
      await capturar(pagina, 'clientes-cuenta');
      expect(eventos(abierta.pedidos).filter((e) => e.startsWith('clientes.'))).toEqual([
        'clientes.abierta',
        'clientes.creado',
        'clientes.creado',
        'clientes.abono',
      ]);
    });

    it('F1 opens the guide, which holds the keys; Esc then closes the account and Esc again goes home', async () => {
      await pagina.keyboard.press('F1');
      const guia = pagina.getByRole('dialog', { name: 'Clientes y fiado' });
      await guia.waitFor();
      await pagina.keyboard.press('Escape');
      await expect.poll(() => guia.count()).toBe(0);
      expect(await pagina.getByRole('region', { name: 'Cuenta de María José Muñoz' }).count()).toBe(1);
      await pagina.keyboard.press('Escape');
      await pantalla(pagina).formulario.waitFor();
      await pagina.keyboard.press('Escape');
      await esperarTitulo(pagina, /^(Buenos días|Buenas tardes|Buenas noches), Ana$/);
      expect(abierta.errores).toEqual([]);
    });
  });
}

describe('customers on a demonstration that has a credit sale', () => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let pagina: Page;
  let banco: PaginaDePrueba;

  beforeAll(async () => {
    await nucleo.iniciar();
    banco = await paginaDemoConVentas(nucleo.direccion);
    navegador = await lanzarNavegador();
    pagina = (await abrirPagina(navegador, { conPuente: false })).pagina;
    await pagina.goto(banco.url);
    await entrarComoAdministrador(pagina);
  });

  afterAll(async () => {
    await navegador?.close();
    await banco?.detener();
    nucleo.detener();
  });

  it('lists who owes most first, refuses a payment above the balance and takes one within it', async () => {
    await pagina.keyboard.press('c');
    await esperarTitulo(pagina, 'CLIENTES Y FIADO');
    const p = pantalla(pagina);
    await expect.poll(() => nombresListados(pagina)).toEqual(['Rosa Pérez', 'Juan Soto']);
    expect(await p.total.innerText()).toBe(`Te deben en total ${dinero(3450)}`);
    await buscar(pagina, '10000013');
    await expect.poll(() => nombresListados(pagina)).toEqual(['Rosa Pérez']);

    await pagina.getByRole('button', { name: 'Rosa Pérez' }).click();
    const cuenta = pagina.getByRole('region', { name: 'Cuenta de Rosa Pérez' });
    await cuenta.waitFor();
    expect(await cuenta.locator('.movimiento').first().innerText()).toMatch(new RegExp(`^Venta CAJA01-000003\\s+.+\\s+\\+${dinero(3450).replace('$', '\\$')}$`));
    const monto = cuenta.getByLabel('Monto que paga');
    await monto.fill('5000');
    await monto.press('Enter');
    await expect.poll(() => p.error.innerText()).toBe('Rosa Pérez debe 3450: el abono no puede ser mayor');
    expect(await monto.inputValue()).toBe('5000');
    await monto.fill('1450');
    await monto.press('Enter');
    await expect
      .poll(() => p.exito.innerText())
      .toBe(`Abono de ${dinero(1450)} registrado: entró a la caja. Rosa Pérez debe ${dinero(2000)}.`);
    await expect.poll(() => cuenta.locator('.clientes__debe').innerText()).toBe(`Debe ${dinero(2000)}`);
    expect(await cuenta.locator('.movimiento').first().innerText()).toMatch(/^Pago del cliente\s+.+\s+−\$1\.450$/);
    await sinFallasGraves(pagina, 'demo cuenta de cliente');
    await capturar(pagina, 'demo-clientes-cuenta');
  });
});
