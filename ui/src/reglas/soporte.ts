// Support and training requests as the page writes them, the state each shows, the remote-
// help note, and the synchronisation badge's text and tone.

import type { AyudaRemota, Contexto, EstadoSincronizacion, ResumenSolicitud, Solicitud, SolicitudNube } from '../registros';
import { instanteUtc, nuevoId } from './regionales';

export type TipoSolicitud = 'soporte' | 'capacitacion';
export type Preferencia = 'manana' | 'tarde';
export type Tono = 'ok' | 'neutro' | 'aviso' | 'error';

export const temasCapacitacion: readonly { clave: string; etiqueta: string }[] = [
  { clave: 'caja', etiqueta: 'Vender y cobrar' },
  { clave: 'arqueo', etiqueta: 'Turnos y arqueo' },
  { clave: 'productos', etiqueta: 'Productos y precios' },
  { clave: 'reportes', etiqueta: 'Reportes' },
  { clave: 'usuarios', etiqueta: 'Usuarios y permisos' },
  { clave: 'otro', etiqueta: 'Otro tema' },
];

export function etiquetaTema(clave: string): string {
  return temasCapacitacion.find((t) => t.clave === clave)?.etiqueta ?? clave;
}

// 123456789 → "123 456 789": a space before every group of three counted from the right.
export function agruparDigitos(id: string): string {
  return id.replace(/\B(?=(\d{3})+$)/g, ' ');
}

export interface CamposSolicitud {
  tipo: TipoSolicitud;
  asunto: string;
  detalle: string;
  tema?: string;
  preferencia?: Preferencia;
}

export function armarSolicitud(campos: CamposSolicitud, contexto: Contexto, instante: Date = new Date()): Solicitud {
  const s: Solicitud = {
    id: nuevoId(),
    tipo: campos.tipo,
    asunto: campos.asunto.trim(),
    detalle: campos.detalle.trim(),
    creadaEn: instanteUtc(instante),
    contexto,
  };
  if (campos.tipo === 'capacitacion') {
    s.tema = campos.tema;
    s.preferencia = campos.preferencia;
  }
  return s;
}

// The first failing text, in the order checked, or undefined. Lengths in UTF-16 code units.
export function validarSolicitud(tipo: TipoSolicitud, asunto: string, detalle: string): string | undefined {
  const a = asunto.trim();
  if (a.length < 4) return 'Escribe un asunto (al menos 4 letras).';
  if (a.length > 120) return 'El asunto es muy largo (máximo 120).';
  if (tipo === 'soporte' && detalle.trim().length < 10) return 'Cuéntanos qué pasó (al menos 10 letras) para poder ayudarte.';
  if (detalle.length > 2000) return 'El detalle es muy largo (máximo 2000).';
  return undefined;
}

// A training request may leave its subject empty: the topic's label stands in for it.
export function asuntoAEnviar(tipo: TipoSolicitud, asunto: string, tema: string): string {
  return tipo === 'capacitacion' && asunto.trim() === '' ? etiquetaTema(tema) : asunto;
}

export function textoEstadoSolicitud(
  solicitud: ResumenSolicitud,
  nube: SolicitudNube | undefined,
): { texto: string; tono: Tono } {
  if (nube) {
    if (nube.estado === 'resuelta') return { texto: 'Resuelta', tono: 'ok' };
    if (nube.estado === 'en_curso') {
      return nube.atendidaPor ? { texto: `La atiende ${nube.atendidaPor}`, tono: 'ok' } : { texto: 'En curso', tono: 'ok' };
    }
    return { texto: 'Recibida', tono: 'ok' };
  }
  if (solicitud.estado === 'enviada') return { texto: 'Enviada', tono: 'ok' };
  return { texto: 'Por enviar', tono: 'aviso' };
}

// "2025-03-07" → "07-03-2025".
export function fechaDiaMesAnio(fecha: string): string {
  return fecha.split('-').reverse().join('-');
}

// What support will receive to connect to this PC, or that neither tool was found.
export function textoAyudaRemota(ayuda: AyudaRemota): string {
  const conocidos = [
    ayuda.teamviewer ? `ID de TeamViewer ${agruparDigitos(ayuda.teamviewer)}` : null,
    ayuda.rustdesk ? `ID de RustDesk ${agruparDigitos(ayuda.rustdesk)}` : null,
  ].filter((t): t is string => t !== null);
  if (conocidos.length === 0) {
    return 'No encontramos TeamViewer ni RustDesk en este equipo: si soporte necesita conectarse, te dirá cómo instalarlo.';
  }
  return `Para conectarse a este equipo, soporte recibirá tu ${conocidos.join(' y tu ')}. Deja el programa abierto.`;
}

export function estadoInsignia(estado: EstadoSincronizacion | null | undefined): { texto: string; tono: Tono } {
  if (!estado || !estado.configurada) return { texto: 'Guardado en este equipo', tono: 'neutro' };
  if (estado.rechazados === 1) return { texto: `${estado.rechazados} venta rechazada: avisa a soporte`, tono: 'error' };
  if (estado.rechazados > 1) return { texto: `${estado.rechazados} ventas rechazadas: avisa a soporte`, tono: 'error' };
  if (estado.pendientes === 0) return { texto: 'Sincronizado', tono: 'ok' };
  if (estado.ultimoError != null) return { texto: `Sin conexión · ${estado.pendientes} por enviar`, tono: 'aviso' };
  return { texto: `Enviando · ${estado.pendientes} por enviar`, tono: 'aviso' };
}

function textoONada(valor: unknown): string | null {
  if (typeof valor === 'string') return valor;
  if (typeof valor === 'number' || typeof valor === 'boolean') return String(valor);
  return null;
}

// The cloud's list as the core passes it on, unchecked: any JSON value. Only well-formed
// elements are kept, and every field the screen shows becomes plain text.
export function leerSolicitudesNube(valor: unknown): SolicitudNube[] {
  if (!Array.isArray(valor)) return [];
  const lista: SolicitudNube[] = [];
  for (const e of valor) {
    if (typeof e !== 'object' || e === null) continue;
    const o = e as Record<string, unknown>;
    const id = textoONada(o.id);
    if (id === null) continue;
    const mensajes = Array.isArray(o.mensajes) ? o.mensajes : [];
    lista.push({
      id,
      estado: textoONada(o.estado) ?? '',
      atendidaPor: textoONada(o.atendidaPor),
      mensajes: mensajes
        .filter((m): m is Record<string, unknown> => typeof m === 'object' && m !== null)
        .map((m) => ({ autor: textoONada(m.autor), texto: textoONada(m.texto) ?? '', creadoEn: textoONada(m.creadoEn) ?? '' })),
    });
  }
  return lista;
}
