#pragma once
// Support requests, usage events, the cloud upload and its answer, and the small status
// replies of the cloud link and the onboarding.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "registros/marco.hpp"

namespace pos {

struct AyudaRemota {
    std::optional<std::string> teamviewer;
    std::optional<std::string> rustdesk;
};

struct Contexto {
    std::string version;
    std::string terminal;
    std::string plan;  // carried to the cloud unchanged
    std::string pantalla;
    std::optional<AyudaRemota> ayudaRemota;
};

struct Solicitud {
    std::string id;
    std::string tipo;  // "soporte" or "capacitacion"
    std::string asunto;
    std::string detalle;
    std::optional<std::string> tema;
    std::optional<std::string> preferencia;
    std::string creadaEn;
    Contexto contexto;
};

// One usage event; propiedades is any JSON object, kept whole.
struct Evento {
    std::string nombre;
    std::string ocurridoEn;
    registros::Json propiedades = registros::Json::object();
};

// One outbox row as the upload sends it; cuerpo is null when the stored text is not JSON.
struct EventoOutbox {
    std::string id;
    std::string tipo;
    std::int64_t version = 0;
    std::string terminal;
    std::string ocurridoEn;
    registros::Json cuerpo;
};

struct Rechazo {
    std::optional<std::string> id;  // without one it names no row
    std::string motivo;
};

// The cloud's answer to an upload, read from the text of its body.
struct RespuestaApi {
    std::vector<std::string> aceptados;
    std::vector<std::string> duplicados;
    std::vector<Rechazo> rechazados;
};

struct EstadoSincronizacion {
    bool configurada = false;
    std::int64_t pendientes = 0;
    std::int64_t rechazados = 0;
    std::optional<std::string> ultimoError;
    std::optional<std::string> ultimoEnvio;
};

struct ProgresoPrimerosPasos {
    std::int64_t productos = 0;
    std::int64_t ventas = 0;
    std::int64_t turnosCerrados = 0;
    std::int64_t usuarios = 0;
    bool oculto = false;
};

struct ResumenSolicitud {
    std::string id;
    std::string tipo;
    std::string asunto;
    std::string creadaEn;
    std::string estado;  // "enviada" or "por_enviar"
};

POS_REGISTRO(AyudaRemota,
             campo("teamviewer", &AyudaRemota::teamviewer),
             campo("rustdesk", &AyudaRemota::rustdesk));

// ayudaRemota is left out of the body of "solicitud.creada" when there is none.
POS_REGISTRO(Contexto,
             campo("version", &Contexto::version),
             campo("terminal", &Contexto::terminal),
             campo("plan", &Contexto::plan),
             campo("pantalla", &Contexto::pantalla),
             campo("ayudaRemota", &Contexto::ayudaRemota, fuera_del_arreglo | omitir_si_vacio));

POS_REGISTRO(Solicitud,
             campo("id", &Solicitud::id),
             campo("tipo", &Solicitud::tipo),
             campo("asunto", &Solicitud::asunto),
             campo("detalle", &Solicitud::detalle),
             campo("tema", &Solicitud::tema),
             campo("preferencia", &Solicitud::preferencia),
             campo("creadaEn", &Solicitud::creadaEn),
             campo("contexto", &Solicitud::contexto));

POS_REGISTRO(Evento,
             campo("nombre", &Evento::nombre),
             campo("ocurridoEn", &Evento::ocurridoEn),
             campo("propiedades", &Evento::propiedades));

POS_REGISTRO(EventoOutbox,
             campo("id", &EventoOutbox::id),
             campo("tipo", &EventoOutbox::tipo),
             campo("version", &EventoOutbox::version),
             campo("terminal", &EventoOutbox::terminal),
             campo("ocurridoEn", &EventoOutbox::ocurridoEn),
             campo("cuerpo", &EventoOutbox::cuerpo));

POS_REGISTRO(Rechazo,
             campo("id", &Rechazo::id),
             campo("motivo", &Rechazo::motivo));

POS_REGISTRO(RespuestaApi,
             campo("aceptados", &RespuestaApi::aceptados),
             campo("duplicados", &RespuestaApi::duplicados),
             campo("rechazados", &RespuestaApi::rechazados));

POS_REGISTRO(EstadoSincronizacion,
             campo("configurada", &EstadoSincronizacion::configurada),
             campo("pendientes", &EstadoSincronizacion::pendientes),
             campo("rechazados", &EstadoSincronizacion::rechazados),
             campo("ultimoError", &EstadoSincronizacion::ultimoError),
             campo("ultimoEnvio", &EstadoSincronizacion::ultimoEnvio));

POS_REGISTRO(ProgresoPrimerosPasos,
             campo("productos", &ProgresoPrimerosPasos::productos),
             campo("ventas", &ProgresoPrimerosPasos::ventas),
             campo("turnosCerrados", &ProgresoPrimerosPasos::turnosCerrados),
             campo("usuarios", &ProgresoPrimerosPasos::usuarios),
             campo("oculto", &ProgresoPrimerosPasos::oculto));

POS_REGISTRO(ResumenSolicitud,
             campo("id", &ResumenSolicitud::id),
             campo("tipo", &ResumenSolicitud::tipo),
             campo("asunto", &ResumenSolicitud::asunto),
             campo("creadaEn", &ResumenSolicitud::creadaEn),
             campo("estado", &ResumenSolicitud::estado));

}  // namespace pos
