// The sale screen, its dialogs, returns and the shift close in Chromium against the real
// core, by the keyboard: a scanner, a name search, a scale label and the serial scale, a
// promotion and a supervisor's discount, cash with rounding and change and its receipt on a
// printer, a credit sale the core refuses, a partial return and the shift closed. After each
// step the rows of pos.db agree with what the screen showed.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import {
  BalanzaFalsa,
  campoCodigo,
  crearProductos,
  crearUsuarios,
  enfocado,
  esperarFocoDentro,
  entrarALaCaja,
  escanear,
  ImpresoraFalsa,
  lineas,
  pedidosDe,
  pedirOk,
  textoAviso,
  totalAPagar,
  venderCodigo,
  usuariosCaja,
  etiquetasBalanza,
} from '../../apoyo/caja';
import { abrirPagina, capturar, lanzarNavegador, Nucleo, sinFallasGraves, type PaginaAbierta } from '../../apoyo/navegador';
import { leerAviso } from '../../apoyo/pagina';

const id = (n: number) => `01957a3b-c000-7000-8000-${String(n).padStart(12, '0')}`;
const productos = [
  { id: id(1), codigo: '7801', codigoBarras: '7802000000017', nombre: 'Leche entera 1 L', precioUnitario: 1090 },
  { id: id(2), codigo: '20', nombre: 'Pan amasado', precioUnitario: 1990, unidad: 'kg' as const, stockInicial: 20000 },
  { id: id(3), codigo: '9201', nombre: 'Galletas de avena', precioUnitario: 990 },
  { id: id(4), codigo: '9202', nombre: 'Galletas de coco', precioUnitario: 890 },
  { id: id(5), codigo: '30', nombre: 'Queso gauda', precioUnitario: 8990, unidad: 'kg' as const, stockInicial: 10000 },
  { id: id(6), codigo: '9301', nombre: 'Arroz grado 1 1 kg', precioUnitario: 1395 },
];
const promocion = {
  id: id(11),
  nombre: '3 galletas por $2.000',
  precio: 2000,
  activa: true,
  desde: null,
  hasta: null,
  grupos: [{ nombre: 'Galletas', cantidad: 3, productoIds: [id(3), id(4)] }],
};
const etiquetas = etiquetasBalanza;

describe('the sale screen against the real core', () => {
  const nucleo = new Nucleo();
  const impresora = new ImpresoraFalsa();
  const balanza = new BalanzaFalsa();
  let navegador: Browser;
  let abierta: PaginaAbierta;
  let pagina: Page;
  let clienteId = '';

  beforeAll(async () => {
    await impresora.iniciar();
    await balanza.iniciar('ST,GS,+01.235kg');
    await nucleo.iniciar({
      terminal: {
        impresora: impresora.direccion,
        balanza: { etiquetas, serial: { puerto: balanza.ruta, baudios: 9600, comando: 'ESC P', estilo: 2 } },
      },
    });
    await crearUsuarios(nucleo);
    await crearProductos(nucleo, productos);
    await pedirOk(nucleo, 'guardar_promocion', { terminal: 'CAJA01', promocion });
    const cliente = await pedirOk<{ id: string }>(nucleo, 'crear_cliente', {
      cliente: { nombre: 'Rosa Pérez', rut: null, telefono: null, limiteCredito: 10000 },
    });
    clienteId = cliente.id;
    navegador = await lanzarNavegador();
    abierta = await abrirPagina(navegador, { conPuente: true });
    pagina = abierta.pagina;
    await pagina.goto(nucleo.direccion);
  });

  afterAll(async () => {
    if (process.env.CAJA_FOTO) await pagina?.screenshot({ path: process.env.CAJA_FOTO });
    await navegador?.close();
    nucleo.detener();
    balanza.detener();
    await impresora.detener();
  });

  it('adds a scanned barcode, a quantity before the code, a name search and both scales', async () => {
    await entrarALaCaja(pagina, usuariosCaja.cajera.nombre, usuariosCaja.cajera.pin);
    expect(await pagina.getByText('Escanea un producto para comenzar.').count()).toBe(1);
    expect(await pagina.getByText('Aún no hay ventas').count()).toBe(1);

    // The scanner's Enter shows the product; Enter in the quantity field adds it.
    await escanear(pagina, '7802000000017');
    await expect.poll(() => pagina.locator('.caja__elegido').innerText()).toMatch(/Leche entera 1 L\s+SKU 7801\s+Barras 7802000000017\s+Precio \$1\.090\s+Stock 100/);
    expect(await enfocado(pagina)).toBe('Cantidad');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => lineas(pagina)).toEqual([['7801', 'Leche entera 1 L', '1', '$1.090', '$1.090']]);
    expect(await enfocado(pagina)).toBe('Código (SKU), descripción o lector');

    // 3*code adds three to the same line at once; 0*code does nothing.
    await escanear(pagina, '3*7801');
    await expect.poll(() => lineas(pagina)).toEqual([['7801', 'Leche entera 1 L', '4', '$1.090', '$4.360']]);
    await escanear(pagina, '0*7801');
    expect(await campoCodigo(pagina).inputValue()).toBe('0*7801');
    await campoCodigo(pagina).fill('');

    // A code nobody has.
    await escanear(pagina, '999999');
    await expect.poll(() => textoAviso(pagina)).toBe('No existe un producto con el código 999999. Presiona F7 para crearlo');

    // A name search: the list comes while typing, ↓ moves, Enter chooses, "+" adds one.
    await pagina.keyboard.type('galletas');
    const opciones = pagina.getByRole('option');
    await expect.poll(() => opciones.count()).toBe(2);
    await pagina.keyboard.press('ArrowDown');
    expect(await pagina.getByRole('option', { selected: true }).innerText()).toMatch(/Galletas de coco/);
    await pagina.keyboard.press('ArrowUp');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => pagina.locator('.caja__elegido').innerText()).toMatch(/Galletas de avena/);
    await pagina.keyboard.type('2');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => lineas(pagina).then((l) => l.length)).toBe(2);

    // A scale label of the bread: code 000020 (found without its zeros), 1,235 kg.
    await escanear(pagina, '2000020012355');
    await expect.poll(() => lineas(pagina).then((l) => l[2])).toEqual(['20', 'Pan amasado', '1,235 kg', '$1.990/kg', '$2.458']);
    // A label of a product sold by the unit is refused.
    await escanear(pagina, '2007801001002');
    await expect.poll(() => textoAviso(pagina)).toBe('La etiqueta trae peso, pero Leche entera 1 L se vende por unidad');

    // The serial scale weighs as soon as the cheese is chosen.
    await pagina.keyboard.type('queso');
    await expect.poll(() => opciones.count()).toBe(1);
    await pagina.keyboard.press('Enter');
    await expect.poll(() => textoAviso(pagina)).toBe('Peso de la balanza: 1,235 kg');
    expect(await pagina.getByLabel('Peso en kilos').inputValue()).toBe('1,235');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => lineas(pagina).then((l) => l[3])).toEqual(['30', 'Queso gauda', '1,235 kg', '$8.990/kg', '$11.103']);
    expect(pedidosDe(abierta, 'leer_peso_balanza').at(-1)?.respuesta?.ok).toBe('ST,GS,+01.235kg\r\n');
  });

  it('applies the promotion and a supervisor-authorised discount, then charges cash with rounding and change', async () => {
    // A third biscuit completes "3 galletas por $2.000".
    await venderCodigo(pagina, '9202');
    await expect.poll(() => pagina.locator('.caja__promociones').innerText()).toBe('3 galletas por $2.000 (ahorro $870)');
    const filas = await lineas(pagina);
    expect(filas[1][1]).toBe('Galletas de avena −$601 3 galletas por $2.000');
    expect(filas[4][1]).toBe('Galletas de coco −$269 3 galletas por $2.000');

    // 10 % off the last touched line (the coconut biscuits lose the promotion's share).
    await pagina.keyboard.press('Alt+D');
    const dialogo = pagina.getByRole('dialog', { name: 'Descuento' });
    await dialogo.waitFor();
    expect(await dialogo.innerText()).toMatch(/A Galletas de coco/);
    await pagina.keyboard.type('150');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => dialogo.getByRole('alert').innerText()).toBe('El porcentaje no puede pasar de 100.');
    await pagina.keyboard.press('Backspace');
    await pagina.keyboard.press('Backspace');
    await pagina.keyboard.press('Backspace');
    await pagina.keyboard.type('10');
    expect(await dialogo.innerText()).toMatch(/Descuenta \$89 de \$890/);
    await pagina.keyboard.press('Enter');
    const autorizacion = pagina.getByRole('dialog', { name: 'Autorización de supervisor' });
    await esperarFocoDentro(autorizacion);
    await pagina.keyboard.type(usuariosCaja.supervisor.pin);
    await pagina.keyboard.press('Enter');
    await expect.poll(() => autorizacion.count()).toBe(0);
    await expect.poll(() => lineas(pagina).then((l) => l[4][1])).toBe('Galletas de coco −$89 dcto.');
    expect(await pagina.locator('.caja__promociones').count()).toBe(0);

    await sinFallasGraves(pagina, 'caja con carrito');
    await capturar(pagina, 'caja-carrito');

    // 4 × 1.090 + 2 × 990 + 2.458 + 11.103 + 890 − 89 = 20.702, collected in cash as 20.700.
    await pagina.keyboard.press('F12');
    expect(await enfocado(pagina)).toBe('Paga con');
    expect(await totalAPagar(pagina)).toBe('$20.700');
    expect(await pagina.locator('.caja__resumen').innerText()).toMatch(/Total boleta \$20\.702 · Redondeo \$-2/);
    await pagina.keyboard.type('20000');
    expect(await pagina.locator('.caja__vuelto').innerText()).toBe('No alcanza');
    expect(await pagina.getByRole('button', { name: 'Confirmar venta' }).isDisabled()).toBe(true);
    await pagina.keyboard.type('0');
    await expect.poll(() => pagina.locator('.caja__vuelto').innerText()).toBe('Vuelto $179.300');
    await pagina.keyboard.press('Control+A');
    await pagina.keyboard.type('25000');
    await expect.poll(() => pagina.locator('.caja__vuelto').innerText()).toBe('Vuelto $4.300');
    await sinFallasGraves(pagina, 'cobro');
    await capturar(pagina, 'caja-cobro');
    await pagina.keyboard.press('Enter');
    await expect.poll(() => textoAviso(pagina)).toBe('Venta CAJA01-000001 registrada · Vuelto $4.300');
    expect(await pagina.locator('.caja__ultima').innerText()).toBe('Última venta CAJA01-000001: $20.700 · vuelto $4.300');
    expect(await pagina.getByText('Escanea un producto para comenzar.').count()).toBe(1);

    const [venta] = nucleo.consultar(`SELECT id, total, neto, iva FROM ventas`);
    expect(venta).toMatchObject({ total: 20702 });
    expect(nucleo.consultar(`SELECT medio, total_documento, ajuste_redondeo, total_cobrado, monto_recibido, vuelto FROM venta_pagos`)).toEqual([
      { medio: 'efectivo', total_documento: 20702, ajuste_redondeo: -2, total_cobrado: 20700, monto_recibido: 25000, vuelto: 4300 },
    ]);
    expect(
      nucleo.consultar(`SELECT codigo, cantidad, precio_unitario, subtotal FROM venta_lineas WHERE venta_id = '${venta.id}' ORDER BY rowid`),
    ).toEqual([
      { codigo: '7801', cantidad: 4, precio_unitario: 1090, subtotal: 4360 },
      { codigo: '9201', cantidad: 2, precio_unitario: 990, subtotal: 1980 },
      { codigo: '20', cantidad: 1235, precio_unitario: 1990, subtotal: 2458 },
      { codigo: '30', cantidad: 1235, precio_unitario: 8990, subtotal: 11103 },
      { codigo: '9202', cantidad: 1, precio_unitario: 890, subtotal: 801 },
    ]);

    // The receipt reached the printer, with the drawer's pulse for a cash sale.
    await expect.poll(() => impresora.trabajos.length).toBe(1);
    const ticket = impresora.texto(0);
    expect(ticket).toMatch(/Venta CAJA01-000001/);
    expect(ticket).toMatch(/TOTAL\s+\$20\.702/);
    expect(ticket).toMatch(/Redondeo\s+\$-2/);
    expect(ticket).toMatch(/Vuelto\s+\$4\.300/);
    expect(ticket.includes('\x1bp')).toBe(true);
  });

  it('shows the core refusing a credit sale over the limit, keeps the cart, and sells it once the account allows', async () => {
    await escanear(pagina, '4*9301');
    await expect.poll(() => lineas(pagina).then((l) => l.length)).toBe(1);
    await venderCodigo(pagina, '7801');
    await expect.poll(() => totalAPagar(pagina)).toBe('$6.670');
    await pagina.keyboard.press('F12');
    await pagina.getByRole('button', { name: 'Fiado' }).focus();
    await pagina.keyboard.press('Enter');
    await expect.poll(() => enfocado(pagina)).toBe('¿A quién se le fía?');
    await pagina.keyboard.type('Rosa');
    const rosa = pagina.getByRole('button', { name: /^Rosa Pérez debe/ });
    await rosa.waitFor();
    await rosa.focus();
    await pagina.keyboard.press('Enter');
    await expect.poll(() => pagina.locator('.fiado__elegido').innerText()).toBe('Fiado a Rosa Pérez · debe $0 de un límite de $10.000');

    // Meanwhile the same customer takes 5.000 on credit at another till.
    await pedirOk(nucleo, 'registrar_venta', {
      venta: {
        id: id(900),
        terminal: 'CAJA02',
        creadaEn: new Date().toISOString(),
        pais: 'CL',
        totales: { total: 5000, neto: 4202, iva: 798, tasaIvaPb: 1900 },
        lineas: [
          { id: id(901), productoId: id(6), codigo: '9301', nombre: 'Arroz grado 1 1 kg', precioUnitario: 1000, cantidad: 5, subtotal: 5000, lote: 'sin lote', ubicacion: 'bodega principal' },
        ],
        pagos: [{ id: id(902), medio: 'fiado', totalDocumento: 5000, ajusteRedondeo: 0, totalCobrado: 5000, montoRecibido: 5000, vuelto: 0 }],
        clienteId,
      },
    });
    const antes = await lineas(pagina);
    const enviadas = pedidosDe(abierta, 'registrar_venta').length;
    await pagina.keyboard.press('F12');
    // Read once sent: on a loaded machine the request is seen here after the key returns.
    await expect.poll(() => pedidosDe(abierta, 'registrar_venta').length).toBe(enviadas + 1);
    const rechazo = pedidosDe(abierta, 'registrar_venta').at(-1)!;
    await expect.poll(() => rechazo.respuesta?.err).toBeDefined();
    expect(rechazo.respuesta!.err).toMatch(/^Rosa Pérez superaría su límite de fiado/);
    await expect.poll(() => textoAviso(pagina)).toBe(`No se pudo guardar la venta: ${rechazo.respuesta!.err}`);
    expect(await lineas(pagina)).toEqual(antes);
    expect(nucleo.consultar(`SELECT count(*) AS n FROM ventas WHERE terminal = 'CAJA01'`)).toEqual([{ n: 1 }]);

    // She pays what she owes; the same cart, untouched, now goes through.
    await pedirOk(nucleo, 'abonar_cliente', { terminal: 'CAJA02', clienteId, monto: 5000 });
    await pagina.keyboard.press('F12');
    await expect.poll(() => textoAviso(pagina)).toBe('Venta CAJA01-000002 fiada a Rosa Pérez');
    expect(nucleo.consultar(`SELECT v.total, p.medio, p.total_cobrado, v.cliente_id FROM ventas v JOIN venta_pagos p ON p.venta_id = v.id WHERE v.terminal = 'CAJA01' AND v.numero = 2`)).toEqual([
      { total: 6670, medio: 'fiado', total_cobrado: 6670, cliente_id: clienteId },
    ]);
  });

  it('returns part of the credit sale with a supervisor, and closes the shift with a count and its difference', async () => {
    await pagina.keyboard.press('Alt+U');
    const dialogo = pagina.getByRole('dialog', { name: 'Últimas ventas' });
    await dialogo.waitFor();
    const documentos = dialogo.locator('.ventas__documento');
    await expect.poll(() => documentos.count()).toBe(3);
    expect(await enfocado(pagina)).toMatch(/CAJA01-000002/);
    await pagina.keyboard.press('Enter');
    await expect.poll(() => dialogo.locator('h2').innerText()).toBe('Venta CAJA01-000002');
    expect(await enfocado(pagina)).toBe('Devolver de Arroz grado 1 1 kg');
    await pagina.keyboard.type('5');
    await expect.poll(() => dialogo.locator('.aviso--error').innerText()).toBe('De «Arroz grado 1 1 kg» se pueden devolver 4');
    await pagina.keyboard.press('Backspace');
    await pagina.keyboard.type('2');
    await expect.poll(() => dialogo.locator('.ventas__reembolso').innerText()).toBe('Reembolso: $2.790');
    await sinFallasGraves(pagina, 'devolución');
    await capturar(pagina, 'caja-devolucion');
    const registrar = dialogo.getByRole('button', { name: 'Registrar devolución' });
    await registrar.focus();
    await pagina.keyboard.press('Enter');
    await expect.poll(() => dialogo.getByRole('button', { name: 'Confirmar devolución' }).count()).toBe(1);
    await leerAviso(pagina);
    await pagina.keyboard.press('Enter');
    const autorizacion = pagina.getByRole('dialog', { name: 'Autorización de supervisor' });
    await esperarFocoDentro(autorizacion);
    await pagina.keyboard.type(usuariosCaja.supervisor.pin);
    await pagina.keyboard.press('Enter');
    await expect.poll(() => textoAviso(pagina)).toBe('Devolución CAJA01-000003 registrada · Reembolso $2.790');
    expect(await dialogo.count()).toBe(0);
    const [devolucion] = nucleo.consultar(`SELECT v.total, p.medio, p.total_cobrado FROM ventas v JOIN venta_pagos p ON p.venta_id = v.id WHERE v.terminal = 'CAJA01' AND v.numero = 3`);
    expect(devolucion).toMatchObject({ total: -2790, medio: 'fiado' });
    expect(Math.abs(devolucion.total_cobrado as number)).toBe(2790);
    const saldo = await pedirOk<{ cliente: { saldo: number } }>(nucleo, 'estado_cuenta', { clienteId, limite: 10 });
    expect(saldo.cliente.saldo).toBe(6670 - 2790);
    await expect.poll(() => impresora.trabajos.length).toBe(3);
    expect(impresora.texto(2)).toMatch(/DEVOLUCI/);

    // The shift: 20.700 in cash, nothing else; counted 20.000 + 500 + 100 + 50 → "Faltan $50".
    await pagina.keyboard.press('Alt+Z');
    await expect.poll(() => pagina.locator('h1').first().innerText()).toBe('ARQUEO DE CAJA');
    await expect.poll(() => pagina.locator('.arqueo__grande').innerText().catch(() => '')).toBe('$20.700');
    expect(await enfocado(pagina)).toBe('Cantidad de billetes de $20.000');
    await pagina.keyboard.type('1');
    for (let i = 0; i < 5; i++) await pagina.keyboard.press('Enter');
    expect(await enfocado(pagina)).toBe('Cantidad de monedas de $500');
    await pagina.keyboard.type('1');
    await pagina.keyboard.press('Enter');
    await pagina.keyboard.type('1');
    await pagina.keyboard.press('Enter');
    await pagina.keyboard.type('1');
    await expect.poll(() => pagina.locator('.arqueo__descuadre').innerText()).toBe('Faltan $50');
    await pagina.getByLabel('Fondo para el próximo turno').focus();
    await pagina.keyboard.type('20700');
    await expect.poll(() => pagina.getByText('El fondo no puede ser mayor que lo contado').count()).toBe(1);
    await pagina.keyboard.press('Backspace');
    await pagina.keyboard.press('Backspace');
    await pagina.keyboard.press('Backspace');
    await pagina.keyboard.type('000');
    await sinFallasGraves(pagina, 'arqueo');
    await capturar(pagina, 'arqueo');
    const cerrar = pagina.getByRole('button', { name: 'Cerrar turno' });
    await cerrar.focus();
    await pagina.keyboard.press('Enter');
    await expect.poll(() => pagina.getByRole('button', { name: 'Confirmar cierre del turno 1' }).count()).toBe(1);
    await pagina.keyboard.press('Escape'); // cancels the confirmation, stays
    await expect.poll(() => pagina.getByRole('button', { name: 'Cerrar turno' }).count()).toBe(1);
    await pagina.keyboard.press('Enter');
    await expect.poll(() => pagina.getByRole('button', { name: 'Confirmar cierre del turno 1' }).count()).toBe(1);
    await leerAviso(pagina);
    await pagina.keyboard.press('Enter');
    await expect.poll(() => pagina.locator('.arqueo__resultado h2').innerText().catch(() => '')).toBe('Turno 1 cerrado');
    expect(await pagina.locator('.arqueo__resultado').innerText()).toMatch(
      /Efectivo esperado\s+\$20\.700\s+Efectivo contado\s+\$20\.650\s+Diferencia\s+Faltan \$50\s+Queda en el cajón para el próximo turno\s+\$20\.000/,
    );
    expect(nucleo.consultar(`SELECT efectivo_esperado, efectivo_contado, diferencia, fondo_siguiente FROM arqueos`)).toEqual([
      { efectivo_esperado: 20700, efectivo_contado: 20650, diferencia: -50, fondo_siguiente: 20000 },
    ]);
    expect(nucleo.consultar(`SELECT valor, cantidad FROM arqueo_detalle ORDER BY valor DESC`)).toEqual([
      { valor: 20000, cantidad: 1 },
      { valor: 500, cantidad: 1 },
      { valor: 100, cantidad: 1 },
      { valor: 50, cantidad: 1 },
    ]);
    await expect.poll(() => impresora.trabajos.length).toBe(4);
    expect(impresora.texto(3)).toMatch(/ARQUEO DE CAJA/);
    await capturar(pagina, 'arqueo-cerrado');
    await pagina.keyboard.press('Escape');
    await campoCodigo(pagina).waitFor();
    expect(abierta.errores).toEqual([]);
  });
});
