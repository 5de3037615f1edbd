// Synchronisation, support, usage and onboarding of the demonstration: nothing is sent
// anywhere, so the status is always "not set up" and the cloud's answers are the options'.

import type { AlmacenamientoNube } from '../almacenamiento';
import type * as R from '../../registros';
import { copia, type EstadoDemo } from './estado';

export function nubeDemo(e: EstadoDemo): AlmacenamientoNube {
  return {
    async registrarEvento(evento: R.Evento): Promise<null> {
      e.eventos.push(copia(evento));
      return null;
    },

    async estadoSincronizacion(): Promise<R.EstadoSincronizacion> {
      return { configurada: false, pendientes: 0, rechazados: 0, ultimoError: null, ultimoEnvio: null };
    },

    async crearSolicitud(solicitud: R.Solicitud): Promise<null> {
      const asunto = solicitud.asunto.trim();
      if ([...asunto].length < 4) throw new Error('Falta el asunto');
      e.solicitudes.unshift({
        id: solicitud.id,
        tipo: solicitud.tipo,
        asunto,
        creadaEn: solicitud.creadaEn,
        estado: 'por_enviar',
      });
      return null;
    },

    async listarSolicitudes(limite: number): Promise<R.ResumenSolicitud[]> {
      return copia(e.solicitudes.slice(0, Math.max(0, limite)));
    },

    async solicitudesNube(): Promise<R.SolicitudNube[]> {
      return copia([...(e.opciones.solicitudesNube ?? [])]);
    },

    async ayudaRemota(): Promise<R.AyudaRemota> {
      return copia(e.opciones.ayudaRemota ?? { teamviewer: null, rustdesk: null });
    },

    async progresoPrimerosPasos(): Promise<R.ProgresoPrimerosPasos> {
      const abiertos = [...e.turnosAbiertos.values()].reduce((s, n) => s + n, 0);
      return {
        productos: e.catalogo.size,
        ventas: e.reporte.length,
        turnosCerrados: abiertos - e.turnos.size,
        usuarios: e.usuarios.length,
        oculto: e.primerosPasosOcultos,
      };
    },

    async ocultarPrimerosPasos(oculto: boolean): Promise<null> {
      e.primerosPasosOcultos = oculto;
      return null;
    },
  };
}
