#include "comandos/nube.hpp"

#include <optional>

#include "comandos/asincronos.hpp"
#include "comandos/despacho.hpp"
#include "json_texto.hpp"
#include "nube/ayuda_remota.hpp"
#include "nube/estado_sincronizacion.hpp"
#include "nube/primeros_pasos.hpp"
#include "nube/soporte.hpp"
#include "nube/uso.hpp"
#include "registros/marco.hpp"

namespace pos::comandos {

// The event carries its own instant: no `ahora` is taken.
Resultado<std::string> registrar_evento(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const Evento evento, args.leer<Evento>("evento"));
    return con_base(estado, [&](almacen::Base& base) { return pos::registrar_evento(base, evento); });
}

// Whether a connection exists is read under `nube`, released before `base` is taken; a
// broken `nube` reads as no connection.
Resultado<std::string> estado_sincronizacion(Estado& estado, const Argumentos&) {
    bool configurada = false;
    {
        auto nube = estado.nube.tomar();
        configurada = !nube.roto() && nube->has_value();
    }
    return con_base(estado, [&](almacen::Base& base) { return pos::estado_sincronizacion(base, configurada); });
}

// The request carries its own instant.
Resultado<std::string> crear_solicitud(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const Solicitud solicitud, args.leer<Solicitud>("solicitud"));
    return con_base(estado, [&](almacen::Base& base) { return pos::crear_solicitud(base, solicitud); });
}

Resultado<std::string> listar_solicitudes(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::int64_t limite, args.leer<std::int64_t>("limite"));
    return con_base(estado, [&](almacen::Base& base) { return pos::listar_solicitudes(base, limite); });
}

Resultado<std::string> progreso_primeros_pasos(Estado& estado, const Argumentos&) {
    return con_base(estado, [](almacen::Base& base) { return pos::progreso_primeros_pasos(base); });
}

Resultado<std::string> ocultar_primeros_pasos(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const bool oculto, args.leer<bool>("oculto"));
    return con_base(estado, [&](almacen::Base& base) { return pos::ocultar_primeros_pasos(base, oculto); });
}

// The connection is copied under `nube`, released before the request; whatever goes wrong with
// the request answers [], as if the cloud had nothing to say.
void solicitudes_nube(shell::Aplicacion& app, shell::Peticion peticion) {
    auto canal = peticion.respuesta;
    en_tarea(app, canal, [&app, canal] {
        auto estado = app.estado();
        if (!estado) return canal->rechazar(texto_estado_no_registrado("solicitudes_nube"));
        std::optional<ConexionNube> conexion;
        {
            auto nube = estado->nube.tomar();
            if (nube.roto()) return canal->rechazar(kCerrojoRoto);
            conexion = *nube;
        }
        if (!conexion) return canal->resolver("[]");
        en_bloqueante(app, canal, [nube = std::move(*conexion)]() -> Resultado<std::string> {
            auto cliente = cliente_curl();
            auto r = pedir_solicitudes_nube(nube, *cliente);
            if (!r) return std::string("[]");
            return json_compacto(*r);
        });
    });
}

// Runs its programs inside the task itself, never on the blocking pool.
void ayuda_remota(shell::Aplicacion& app, shell::Peticion peticion) {
    auto canal = peticion.respuesta;
    en_tarea(app, canal, [canal] { canal->resolver(registros::respuesta(detectar_ayuda_remota())); });
}

}  // namespace pos::comandos
