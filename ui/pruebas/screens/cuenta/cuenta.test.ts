// The account and help screen and the synchronisation badge in Chromium: against the real core
// pointed at a fake cloud on loopback (requests stored, uploaded and answered, the replies of
// support shown as text even when they hold markup, the remote-desktop identifiers the core
// finds), the badge on a page of its own going from pending to sent, and both on the
// demonstration storage of a page without the bridge.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import type { Solicitud } from '../../../src/registros';
import { fechaLocal } from '../../../src/reglas/regionales';
import { herramientasRemotas, NubeFalsa, paginaInsignia } from '../../apoyo/cuenta';
import { abrirPagina, capturar, lanzarNavegador, Nucleo, sinFallasGraves, type PaginaAbierta } from '../../apoyo/navegador';
import { entrarComoAdministrador, esperarTitulo } from '../../apoyo/reportes';
import { pedidosDe } from '../../apoyo/pagina';

const kCredencial = 'credencial-de-prueba';
const kMarcado = '<img src=x onerror="window.__inyectado = 1"> ¿Nos mandas una foto del papel?';
const kExitoSoporte = 'Solicitud enviada. Soporte te contactará; si no hay internet, se enviará sola al volver.';
const kExitoCapacitacion = 'Capacitación solicitada. Te contactaremos para agendar la sesión remota.';
const kNota = 'Se adjunta la versión, la caja y el plan para que soporte te ayude más rápido. No se envían ventas ni datos de clientes.';
const hoy = fechaLocal(new Date()).split('-').reverse().join('-');

function formulario(pagina: Page) {
  const f = pagina.getByRole('form', { name: 'Nueva solicitud' });
  return {
    f,
    asunto: f.getByLabel(/^Asunto/),
    detalle: f.locator('textarea'),
    error: pagina.getByRole('alert'),
    exito: f.locator('.aviso--exito'),
  };
}

async function historial(pagina: Page): Promise<string[]> {
  return (await pagina.locator('.solicitud').allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());
}

async function abrirCuenta(pagina: Page): Promise<void> {
  await pagina.keyboard.press('5');
  await esperarTitulo(pagina, 'MI CUENTA Y AYUDA');
}

describe('the account screen against the real core and a fake cloud', () => {
  const nube = new NubeFalsa();
  const nucleo = new Nucleo();
  const herramientas = herramientasRemotas(1234567890, '987654321');
  let navegador: Browser;
  let abierta: PaginaAbierta;
  let pagina: Page;

  beforeAll(async () => {
    await nube.iniciar();
    nube.modo = 'retener'; // nothing reaches the cloud until the test lets it
    await nucleo.iniciar({ entorno: { MERCAVANTI_API_URL: `${nube.url}/`, MERCAVANTI_CREDENCIAL: kCredencial, ...herramientas.entorno } });
    navegador = await lanzarNavegador();
    abierta = await abrirPagina(navegador, { conPuente: true });
    pagina = abierta.pagina;
    await pagina.goto(nucleo.direccion);
    await entrarComoAdministrador(pagina);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
    await nube.detener();
    herramientas.borrar();
  });

  it('refuses a short subject or detail before sending, then stores a support request with the remote-help ids', async () => {
    await abrirCuenta(pagina);
    expect(await pagina.locator('.pantalla__descripcion').innerText()).toBe('versión 0.2.2');
    const ayuda =
      'Para conectarse a este equipo, soporte recibirá tu ID de TeamViewer 1 234 567 890 y tu ID de RustDesk 987 654 321. Deja el programa abierto.';
    await expect.poll(() => pagina.getByText(ayuda).count(), { timeout: 10000 }).toBe(1);
    expect(await pagina.getByText(kNota).count()).toBe(1);
    expect(await pagina.getByText('Aún no has enviado solicitudes desde esta caja.').count()).toBe(1);

    const f = formulario(pagina);
    expect(await f.asunto.getAttribute('placeholder')).toBe('Por ejemplo: la impresora no corta el papel');
    await f.asunto.fill(' abc ');
    await f.detalle.fill('No corta el papel.');
    await f.asunto.press('Enter');
    await expect.poll(() => f.error.innerText()).toBe('Escribe un asunto (al menos 4 letras).');
    await f.asunto.fill('La impresora no corta');
    await f.detalle.fill('  123456789  ');
    await f.f.getByRole('button', { name: 'Enviar a soporte' }).click();
    await expect.poll(() => f.error.innerText()).toBe('Cuéntanos qué pasó (al menos 10 letras) para poder ayudarte.');
    expect(abierta.pedidos.filter((x) => x.cmd === 'crear_solicitud')).toHaveLength(0);

    await f.detalle.fill('Imprime la boleta pero no corta el papel.');
    await f.asunto.press('Enter');
    await expect.poll(() => f.exito.innerText()).toBe(kExitoSoporte);
    expect(await f.error.count()).toBe(0);
    expect(await f.asunto.inputValue()).toBe('');
    expect(await f.detalle.inputValue()).toBe('');
    await expect.poll(() => historial(pagina)).toEqual([`La impresora no corta Soporte · ${hoy} Por enviar`]);

    const enviada = abierta.pedidos.find((x) => x.cmd === 'crear_solicitud')!.args.solicitud as Solicitud;
    expect(enviada).toMatchObject({
      tipo: 'soporte',
      asunto: 'La impresora no corta',
      detalle: 'Imprime la boleta pero no corta el papel.',
      contexto: {
        version: '0.2.2',
        terminal: 'CAJA01',
        plan: 'no informado',
        pantalla: 'cuenta',
        ayudaRemota: { teamviewer: '1234567890', rustdesk: '987654321' },
      },
    });
    expect(enviada).not.toHaveProperty('tema');
    expect(nucleo.consultar('SELECT id, tipo, asunto, detalle, tema, preferencia FROM solicitudes')).toEqual([
      { id: enviada.id, tipo: 'soporte', asunto: 'La impresora no corta', detalle: 'Imprime la boleta pero no corta el papel.', tema: null, preferencia: null },
    ]);
    expect(nucleo.consultar("SELECT estado FROM outbox WHERE tipo = 'solicitud.creada'")).toEqual([{ estado: 'pendiente' }]);
    await sinFallasGraves(pagina, 'mi cuenta');
    await capturar(pagina, 'cuenta');
  });

  it('a training request with an empty subject goes out under its topic, with the preferred time', async () => {
    const f = formulario(pagina);
    await f.f.getByLabel('Quiero una capacitación').check();
    expect(await f.exito.count()).toBe(0); // changing the type clears the notices
    expect((await f.f.getByLabel('Asunto (opcional)').getAttribute('placeholder')) ?? '').toBe('');
    expect(await f.f.getByLabel('Comentario (opcional)').count()).toBe(1);
    expect(await pagina.getByText(/TeamViewer/).count()).toBe(0);
    await f.f.getByLabel('Tema').selectOption({ label: 'Turnos y arqueo' });
    await f.f.getByLabel('Tarde').check();
    await sinFallasGraves(pagina, 'capacitación');
    await capturar(pagina, 'cuenta-capacitacion');
    await f.f.getByRole('button', { name: 'Solicitar capacitación' }).click();
    await expect.poll(() => f.exito.innerText()).toBe(kExitoCapacitacion);
    const enviada = abierta.pedidos.filter((x) => x.cmd === 'crear_solicitud').at(-1)!.args.solicitud as Solicitud;
    expect(enviada).toMatchObject({ tipo: 'capacitacion', asunto: 'Turnos y arqueo', detalle: '', tema: 'arqueo', preferencia: 'tarde' });
    expect(enviada.contexto).not.toHaveProperty('ayudaRemota');
    await expect.poll(() => historial(pagina)).toHaveLength(2);
    // The type, topic and preference stay for the next one.
    expect(await f.f.getByLabel('Tarde').isChecked()).toBe(true);
  });

  it('once uploaded the requests read "Enviada", then follow the cloud; its replies show as plain text', async () => {
    nube.modo = 'aceptar';
    nube.soltar(200);
    await expect.poll(() => nube.solicitudes.length, { timeout: 20000, interval: 200 }).toBe(2);
    // The event's body is the request as the page sent it.
    const [soporte, capacitacion] = nube.solicitudes as unknown as Solicitud[];
    expect(soporte).toMatchObject(abierta.pedidos.find((x) => x.cmd === 'crear_solicitud')!.args.solicitud as Solicitud);
    expect(nube.peticiones.every((p) => p.autorizacion === `Bearer ${kCredencial}`)).toBe(true);

    await pagina.keyboard.press('Escape');
    await abrirCuenta(pagina);
    await expect.poll(() => historial(pagina)).toEqual([
      `Turnos y arqueo Capacitación · ${hoy} Enviada`,
      `La impresora no corta Soporte · ${hoy} Enviada`,
    ]);
    // This screen's question to the cloud answered before the cloud has replies to give.
    await expect.poll(() => pedidosDe(abierta, 'solicitudes_nube').at(-1)?.respuesta !== undefined).toBe(true);

    nube.respuesta = () => ({
      solicitudes: [
        {
          id: soporte.id,
          estado: 'en_curso',
          atendidaPor: 'Pía <b>Soto</b>',
          mensajes: [
            { autor: 'Pía <b>Soto</b>', texto: kMarcado, creadoEn: '2025-03-07T15:00:00Z' },
            { texto: 'Quedamos atentos.', creadoEn: '2025-03-07T15:05:00Z' },
          ],
        },
        { id: capacitacion.id, estado: 'resuelta', mensajes: [] },
        { id: 'otra-caja', estado: 'resuelta', mensajes: [{ texto: 'No es de esta caja', creadoEn: '' }] },
      ],
    });
    await pagina.keyboard.press('Escape');
    await abrirCuenta(pagina);
    await expect.poll(() => historial(pagina)).toEqual([
      `Turnos y arqueo Capacitación · ${hoy} Resuelta`,
      `La impresora no corta Soporte · ${hoy} La atiende Pía <b>Soto</b> Pía <b>Soto</b>: ${kMarcado} Soporte: Quedamos atentos.`,
    ]);
    const historia = pagina.getByRole('region', { name: 'Mis solicitudes' });
    expect(await historia.locator('img, b').count()).toBe(0);
    expect(await pagina.evaluate(() => (window as unknown as { __inyectado?: number }).__inyectado)).toBeUndefined();
    expect(await pagina.getByText('No es de esta caja').count()).toBe(0);
    expect(nube.peticiones.filter((p) => p.ruta === '/v1/solicitudes').length).toBeGreaterThanOrEqual(3);
    await sinFallasGraves(pagina, 'respuestas de soporte');
    await capturar(pagina, 'cuenta-respuestas');
  });

  it('brings the onboarding missions back; F1 opens the guide and Esc goes home', async () => {
    expect((await nucleo.pedir('ocultar_primeros_pasos', { oculto: true })).ok).toBeNull();
    await pagina.getByRole('button', { name: 'Volver a mostrarlas' }).click();
    await expect
      .poll(() => formulario(pagina).exito.innerText())
      .toBe('Listo: los primeros pasos vuelven a verse en el Inicio.');
    expect((await nucleo.pedir('progreso_primeros_pasos')).ok).toMatchObject({ oculto: false });

    await pagina.keyboard.press('F1');
    const guia = pagina.getByRole('dialog', { name: 'Tu cuenta y cómo pedir ayuda' });
    await guia.waitFor();
    await pagina.keyboard.press('Escape');
    await expect.poll(() => guia.count()).toBe(0);
    await esperarTitulo(pagina, 'MI CUENTA Y AYUDA');
    await pagina.keyboard.press('Escape');
    await esperarTitulo(pagina, /, Ana$/);

    const enviados = abierta.pedidos
      .filter((x) => x.cmd === 'registrar_evento')
      .map((x) => x.args.evento as { nombre: string; propiedades: unknown })
      .filter((e) => /^(cuenta|primeros_pasos)\./.test(e.nombre))
      .map((e) => [e.nombre, e.propiedades]);
    expect(enviados).toEqual([
      ['cuenta.abierto', {}],
      ['cuenta.solicitud_creada', { tipo: 'soporte' }],
      ['cuenta.solicitud_creada', { tipo: 'capacitacion' }],
      ['cuenta.abierto', {}],
      ['cuenta.abierto', {}],
      ['cuenta.respuesta_vista', {}],
      ['primeros_pasos.reabierto', {}],
    ]);
    expect(abierta.errores).toEqual([]);
  });
});

describe('the synchronisation badge on a page of its own, against the core and a fake cloud', () => {
  const nube = new NubeFalsa();
  const nucleo = new Nucleo();
  let navegador: Browser;
  let abierta: PaginaAbierta;
  let pagina: Page;
  let banco: { url: string; detener: () => Promise<void> };

  const insignia = () => pagina.getByRole('status');
  const texto = () => insignia().innerText();

  beforeAll(async () => {
    await nube.iniciar();
    nube.modo = 'retener';
    await nucleo.iniciar({ entorno: { MERCAVANTI_API_URL: nube.url, MERCAVANTI_CREDENCIAL: kCredencial } });
    banco = await paginaInsignia(nucleo.direccion);
    navegador = await lanzarNavegador();
    abierta = await abrirPagina(navegador, { conPuente: true });
    pagina = abierta.pagina;
  });

  afterAll(async () => {
    await navegador?.close();
    await banco?.detener();
    nucleo.detener();
    await nube.detener();
  });

  it('goes from pending to refused-connection to sent, asking every 5 seconds and at once when told', async () => {
    await pagina.goto(banco.url);
    await expect.poll(texto, { timeout: 10000 }).toBe('● Sincronizado');

    // Something to send: the cloud holds the upload, so it is on its way with no failure yet.
    const pedido = {
      id: '0195a000-0000-7000-8000-00000000abcd',
      tipo: 'soporte',
      asunto: 'Probar la nube',
      detalle: 'Una solicitud para la bandeja.',
      creadaEn: new Date().toISOString(),
      contexto: { version: '0.2.2', terminal: 'CAJA01', plan: 'no informado', pantalla: 'cuenta' },
    };
    expect((await nucleo.pedir('crear_solicitud', { solicitud: pedido })).ok).toBeNull();
    const antes = abierta.pedidos.filter((x) => x.cmd === 'estado_sincronizacion').length;
    await pagina.getByRole('button', { name: 'Vender' }).click(); // the host's "a sale was made"
    await expect.poll(texto, { timeout: 2000 }).toBe('● Enviando · 1 por enviar');
    expect(abierta.pedidos.filter((x) => x.cmd === 'estado_sincronizacion').length).toBe(antes + 1);
    expect(await insignia().getAttribute('class')).toContain('insignia--aviso');
    await sinFallasGraves(pagina, 'insignia enviando');
    await capturar(pagina, 'insignia-enviando');

    await expect.poll(() => nube.retenidas, { timeout: 10000, interval: 100 }).toBe(1);
    // Refused from here on: a retry the core makes before the badge is read must fail too, not
    // hang held until the request's own 20 s limit.
    nube.modo = 'fallar';
    nube.soltar(503);
    await expect.poll(texto, { timeout: 15000 }).toBe('● Sin conexión · 1 por enviar');
    expect(await insignia().getAttribute('title')).toBe('http status: 503');

    // The retries after failures wait 5, 10, then 20 s.
    nube.modo = 'aceptar';
    await expect.poll(texto, { timeout: 40000 }).toBe('● Sincronizado');
    expect(await insignia().getAttribute('class')).toContain('insignia--ok');
    expect((await insignia().getAttribute('title')) ?? '').toBe('');
    expect(nucleo.consultar("SELECT estado FROM outbox WHERE tipo = 'solicitud.creada'")).toEqual([{ estado: 'enviado' }]);

    // Between the button's asks it kept asking by itself.
    expect(abierta.pedidos.filter((x) => x.cmd === 'estado_sincronizacion').length).toBeGreaterThanOrEqual(antes + 3);
    await insignia().click();
    await expect.poll(() => pagina.getByText('Abierta 1 veces').count()).toBe(1);
  }, 90000);

  it('an event the cloud refuses turns the badge red, whatever is pending', async () => {
    nube.modo = 'rechazar';
    const pedido = {
      id: '0195a000-0000-7000-8000-00000000abce',
      tipo: 'soporte',
      asunto: 'Otra prueba',
      detalle: 'Esta la rechaza la nube.',
      creadaEn: new Date().toISOString(),
      contexto: { version: '0.2.2', terminal: 'CAJA01', plan: 'no informado', pantalla: 'cuenta' },
    };
    expect((await nucleo.pedir('crear_solicitud', { solicitud: pedido })).ok).toBeNull();
    await expect.poll(texto, { timeout: 25000 }).toBe('● 1 venta rechazada: avisa a soporte');
    expect(await insignia().getAttribute('class')).toContain('insignia--error');
    await sinFallasGraves(pagina, 'insignia rechazada');
    await capturar(pagina, 'insignia-rechazada');
  }, 60000);
});

describe('the account screen and the badge on the demonstration storage', () => {
  const nucleo = new Nucleo();
  let navegador: Browser;
  let abierta: PaginaAbierta;
  let pagina: Page;

  beforeAll(async () => {
    await nucleo.iniciar();
    navegador = await lanzarNavegador();
    abierta = await abrirPagina(navegador, { conPuente: false });
    pagina = abierta.pagina;
    await pagina.goto(nucleo.direccion);
    await entrarComoAdministrador(pagina);
  });

  afterAll(async () => {
    await navegador?.close();
    nucleo.detener();
  });

  it('stores requests that stay "Por enviar", with no remote-help tool found', async () => {
    await abrirCuenta(pagina);
    await expect
      .poll(() => pagina.getByText('No encontramos TeamViewer ni RustDesk en este equipo: si soporte necesita conectarse, te dirá cómo instalarlo.').count())
      .toBe(1);
    const f = formulario(pagina);
    await f.asunto.fill('Caja lenta');
    await f.detalle.fill('x'.repeat(2001));
    await f.asunto.press('Enter');
    await expect.poll(() => f.error.innerText()).toBe('El detalle es muy largo (máximo 2000).');
    await f.detalle.fill('Se demora en abrir las ventas.');
    await f.asunto.press('Enter');
    await expect.poll(() => f.exito.innerText()).toBe(kExitoSoporte);
    await f.f.getByLabel('Quiero una capacitación').check();
    await f.f.getByRole('button', { name: 'Solicitar capacitación' }).click();
    await expect.poll(() => f.exito.innerText()).toBe(kExitoCapacitacion);
    await expect.poll(() => historial(pagina)).toEqual([
      `Vender y cobrar Capacitación · ${hoy} Por enviar`,
      `Caja lenta Soporte · ${hoy} Por enviar`,
    ]);
    await pagina.getByRole('button', { name: 'Volver a mostrarlas' }).click();
    await expect.poll(() => f.exito.innerText()).toBe('Listo: los primeros pasos vuelven a verse en el Inicio.');
    await sinFallasGraves(pagina, 'demo mi cuenta');
    await capturar(pagina, 'demo-cuenta');
    expect(abierta.errores).toEqual([]);
  });

  it('the badge on the demonstration always reads "Guardado en este equipo"', async () => {
    const banco = await paginaInsignia(nucleo.direccion);
    try {
      const otra = await abrirPagina(navegador, { conPuente: false });
      await otra.pagina.goto(banco.url);
      const insignia = otra.pagina.getByRole('status');
      await expect.poll(() => insignia.innerText(), { timeout: 10000 }).toBe('● Guardado en este equipo');
      expect(await insignia.getAttribute('class')).toContain('insignia--neutro');
      await otra.contexto.close();
    } finally {
      await banco.detener();
    }
  });
});
