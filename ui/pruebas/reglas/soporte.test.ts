import { describe, expect, it } from 'vitest';

import type { EstadoSincronizacion, ResumenSolicitud } from '../../src/registros';
import {
  agruparDigitos,
  armarSolicitud,
  asuntoAEnviar,
  estadoInsignia,
  fechaDiaMesAnio,
  leerSolicitudesNube,
  temasCapacitacion,
  textoAyudaRemota,
  textoEstadoSolicitud,
  validarSolicitud,
} from '../../src/reglas/soporte';

describe('checking a request', () => {
  const diez = 'No imprime';
  it.each([
    ['soporte', 'abc', diez, 'Escribe un asunto (al menos 4 letras).'],
    ['soporte', '   abc   ', diez, 'Escribe un asunto (al menos 4 letras).'],
    ['soporte', 'x'.repeat(121), diez, 'El asunto es muy largo (máximo 120).'],
    ['soporte', 'x'.repeat(120), diez, undefined],
    ['soporte', 'Impresora', '  123456789  ', 'Cuéntanos qué pasó (al menos 10 letras) para poder ayudarte.'],
    ['soporte', 'Impresora', '1234567890', undefined],
    ['soporte', 'Impresora', `${diez}${' '.repeat(1991)}`, 'El detalle es muy largo (máximo 2000).'], // 2001, mostly spaces
    ['soporte', 'Impresora', 'x'.repeat(2000), undefined],
    ['capacitacion', 'Turnos y arqueo', '', undefined], // a training request needs no detail
    ['capacitacion', 'Turnos', 'x'.repeat(2001), 'El detalle es muy largo (máximo 2000).'],
    ['soporte', '😀😀', diez, undefined], // four UTF-16 code units
  ] as const)('%s %j', (tipo, asunto, detalle, esperado) => {
    expect(validarSolicitud(tipo, asunto, detalle)).toBe(esperado);
  });

  it('a training request with an empty subject goes out with its topic label, which passes the check', () => {
    const asunto = asuntoAEnviar('capacitacion', '   ', 'arqueo');
    expect(asunto).toBe('Turnos y arqueo');
    expect(validarSolicitud('capacitacion', asunto, '')).toBeUndefined();
    expect(asuntoAEnviar('capacitacion', ' Cierre ', 'arqueo')).toBe(' Cierre ');
    expect(asuntoAEnviar('soporte', '', 'arqueo')).toBe('');
    expect(temasCapacitacion.map((t) => t.clave)).toEqual(['caja', 'arqueo', 'productos', 'reportes', 'usuarios', 'otro']);
  });

  it('builds the record with a new id, trimmed texts, the instant in UTC and the context', () => {
    const contexto = { version: '0.2.2', terminal: 'CAJA01', plan: 'no informado', pantalla: 'cuenta' };
    const instante = new Date('2025-03-07T15:04:05.123Z');
    const a = armarSolicitud({ tipo: 'soporte', asunto: ' No corta ', detalle: ' El papel sale entero ' }, contexto, instante);
    const b = armarSolicitud({ tipo: 'capacitacion', asunto: 'Reportes', detalle: '', tema: 'reportes', preferencia: 'tarde' }, contexto, instante);
    expect(a).toEqual({ id: a.id, tipo: 'soporte', asunto: 'No corta', detalle: 'El papel sale entero', creadaEn: '2025-03-07T15:04:05.123Z', contexto });
    expect(b).toMatchObject({ tipo: 'capacitacion', tema: 'reportes', preferencia: 'tarde', detalle: '' });
    expect(a.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(b.id).not.toBe(a.id);
  });
});

describe('texts of the account screen', () => {
  it.each([
    ['123456789', '123 456 789'],
    ['1234567', '1 234 567'],
    ['1234', '1 234'],
    ['123', '123'],
    ['12', '12'],
  ])('agruparDigitos(%s) = %j', (id, esperado) => {
    expect(agruparDigitos(id)).toBe(esperado);
  });

  it('DD-MM-YYYY', () => {
    expect(fechaDiaMesAnio('2025-03-07')).toBe('07-03-2025');
  });

  it.each([
    [{ teamviewer: '123456789', rustdesk: null }, 'Para conectarse a este equipo, soporte recibirá tu ID de TeamViewer 123 456 789. Deja el programa abierto.'],
    [{ teamviewer: null, rustdesk: '1234567' }, 'Para conectarse a este equipo, soporte recibirá tu ID de RustDesk 1 234 567. Deja el programa abierto.'],
    [
      { teamviewer: '987654321', rustdesk: '123456789' },
      'Para conectarse a este equipo, soporte recibirá tu ID de TeamViewer 987 654 321 y tu ID de RustDesk 123 456 789. Deja el programa abierto.',
    ],
    [{ teamviewer: null, rustdesk: null }, 'No encontramos TeamViewer ni RustDesk en este equipo: si soporte necesita conectarse, te dirá cómo instalarlo.'],
  ])('remote help %j', (ayuda, esperado) => {
    expect(textoAyudaRemota(ayuda)).toBe(esperado);
  });

  const local = (estado: string): ResumenSolicitud => ({ id: 's1', tipo: 'soporte', asunto: 'Impresora', creadaEn: '', estado });
  const nube = (estado: string, atendidaPor?: string) => ({ id: 's1', estado, atendidaPor, mensajes: [] });
  it.each([
    [local('enviada'), nube('resuelta', 'Pía'), 'Resuelta', 'ok'],
    [local('enviada'), nube('en_curso', 'Pía'), 'La atiende Pía', 'ok'],
    [local('enviada'), nube('en_curso'), 'En curso', 'ok'],
    [local('por_enviar'), nube('nueva'), 'Recibida', 'ok'],
    [local('enviada'), undefined, 'Enviada', 'ok'],
    [local('por_enviar'), undefined, 'Por enviar', 'aviso'],
  ])('request %j with %j', (s, n, texto, tono) => {
    expect(textoEstadoSolicitud(s, n)).toEqual({ texto, tono });
  });
});

describe('the synchronisation badge', () => {
  const estado = (e: Partial<EstadoSincronizacion>): EstadoSincronizacion => ({
    configurada: true,
    pendientes: 0,
    rechazados: 0,
    ultimoError: null,
    ultimoEnvio: null,
    ...e,
  });
  it.each([
    [null, 'Guardado en este equipo', 'neutro'],
    [estado({ configurada: false, pendientes: 4, rechazados: 2, ultimoError: 'x' }), 'Guardado en este equipo', 'neutro'],
    [estado({ rechazados: 1, pendientes: 7 }), '1 venta rechazada: avisa a soporte', 'error'],
    [estado({ rechazados: 3 }), '3 ventas rechazadas: avisa a soporte', 'error'],
    [estado({}), 'Sincronizado', 'ok'],
    [estado({ pendientes: 0, ultimoError: 'http status: 503' }), 'Sincronizado', 'ok'],
    [estado({ pendientes: 3, ultimoError: 'http status: 503' }), 'Sin conexión · 3 por enviar', 'aviso'],
    [estado({ pendientes: 2 }), 'Enviando · 2 por enviar', 'aviso'],
  ])('%j', (e, texto, tono) => {
    expect(estadoInsignia(e)).toEqual({ texto, tono });
  });
});

describe('the cloud list as the core passes it on', () => {
  it('keeps well-formed elements and turns every shown field into text', () => {
    expect(leerSolicitudesNube(null)).toEqual([]);
    expect(leerSolicitudesNube({ solicitudes: [] })).toEqual([]);
    expect(
      leerSolicitudesNube([
        { id: 's1', estado: 'en_curso', atendidaPor: 'Pía', mensajes: [{ autor: 'Pía', texto: 'Hola', creadoEn: '2025-03-07T15:00:00Z' }] },
        { id: 's2', estado: { x: 1 }, mensajes: [{ texto: { nada: 1 } }, 'suelto', { texto: 42 }] },
        { estado: 'resuelta' },
        'texto',
      ]),
    ).toEqual([
      { id: 's1', estado: 'en_curso', atendidaPor: 'Pía', mensajes: [{ autor: 'Pía', texto: 'Hola', creadoEn: '2025-03-07T15:00:00Z' }] },
      { id: 's2', estado: '', atendidaPor: null, mensajes: [{ autor: null, texto: '', creadoEn: '' }, { autor: null, texto: '42', creadoEn: '' }] },
    ]);
  });
});
