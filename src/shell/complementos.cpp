/*
 * Serves the page's requests to check for an update, install it and restart the process. A request
 * passes the context's access check first and is then routed by exact name; check and install run
 * as blocking tasks of the runtime, while restart runs on the calling thread. A successful check
 * stores its offer under a new handle, and an install must name such a handle, so it works only
 * after a check in the same process. The offers and the handle counter are shared between tasks
 * and callers under one mutex.
 */
#include "shell/complementos.hpp"

#include <cstdint>
#include <exception>

#include "json_texto.hpp"

namespace pos::shell {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kBuscar = "plugin:updater|check";
constexpr std::string_view kInstalar = "plugin:updater|download_and_install";
constexpr std::string_view kReiniciar = "plugin:process|restart";

Json opcional(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

std::string evento(std::string_view nombre, Json datos = nullptr) {
    // Null data leaves the member out altogether, so the last event of an install is just
    // {"event":"Finished"}.
    Json e = {{"event", nombre}};
    if (!datos.is_null()) e["data"] = std::move(datos);
    return json_compacto(e);
}

// Runs `trabajo` and turns an escaping exception into the request's rejection.
template <class F>
void sin_excepciones(CanalRespuesta& canal, F&& trabajo) {
    // An exception that got past this point would leave the page's request without a reply. If the
    // work had already answered, the rejection does nothing, because a channel completes once.
    try {
        trabajo();
    } catch (const std::exception& e) {
        canal.rechazar(e.what());
    } catch (...) {
        canal.rechazar("unknown failure");
    }
}

}  // namespace

Complementos::Complementos(Dependencias dependencias) : dep_(std::move(dependencias)) {}

void Complementos::atender(Aplicacion& app, std::string_view ventana, bool pagina_local, Peticion peticion) {
    auto canal = peticion.respuesta;
    sin_excepciones(*canal, [&] {
        const std::string& nombre = peticion.nombre;
        // The grant is checked before the name is looked up, so an unknown name without a grant is
        // reported as not allowed; only a granted one can reach "not found".
        if (!app.contexto().permite(ventana, nombre, pagina_local)) {
            canal->rechazar("Command " + nombre + " not allowed");
            return;
        }
        // Null when the payload is raw bytes; an install then gets an empty object and fails its
        // argument check.
        const Json* args = std::get_if<Json>(&peticion.argumentos);
        if (nombre == kBuscar) return buscar(app, canal);
        if (nombre == kInstalar) return instalar(app, args ? *args : Json::object(), canal);
        if (nombre == kReiniciar) {
            auto r = dep_.reiniciar ? dep_.reiniciar() : shell::reiniciar(dep_.ejecutable, dep_.argumentos);
            if (r) canal->resolver("null");
            else canal->rechazar(r.error());
            return;
        }
        canal->rechazar("Command " + nombre + " not found");
    });
}

void Complementos::buscar(Aplicacion& app, std::shared_ptr<CanalRespuesta> canal) {
    const ContextoAplicacion& ctx = app.contexto();
    // The task holds `this` and a reference into `app`, so both must outlive it; the channel is
    // shared and stays alive with the task.
    app.tareas().lanzar_bloqueante([this, &ctx, canal] {
        sin_excepciones(*canal, [&] {
            const auto& endpoints = dep_.feed ? std::vector<std::string>{*dep_.feed} : ctx.actualizador.endpoints;
            auto r = shell::buscar_actualizacion(endpoints, ctx.version, *dep_.cliente);
            if (!r) return canal->rechazar(r.error());
            if (!*r) return canal->resolver("null");
            const shell::Actualizacion& a = **r;
            std::int64_t rid;
            {
                std::lock_guard<std::mutex> l(mutex_);
                rid = siguiente_++;
                ofrecidas_[rid] = a;
            }
            // Parsed without exceptions: a manifest that is not JSON makes `rawJson` null and the
            // offer still goes out.
            Json manifiesto = Json::parse(a.manifiesto, nullptr, false);
            canal->resolver(json_compacto(Json{{"rid", rid},
                                               {"currentVersion", a.version_actual},
                                               {"version", a.version},
                                               {"date", opcional(a.fecha)},
                                               {"body", opcional(a.notas)},
                                               {"rawJson", manifiesto.is_discarded() ? Json(nullptr) : manifiesto}}));
        });
    });
}

void Complementos::instalar(Aplicacion& app, const Json& args, std::shared_ptr<CanalRespuesta> canal) {
    auto rid = args.find("rid");
    auto onEvent = args.find("onEvent");
    // Integers that a signed 64-bit value holds (18446744073709551615 is no resource -1).
    auto i64 = [&](Json::const_iterator v) {
        return v != args.end() && v->is_number_integer() &&
               !(v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX));
    };
    if (!args.is_object() || !i64(rid) || !i64(onEvent)) {
        canal->rechazar("invalid args for command " + std::string(kInstalar) + ": it takes `onEvent` and `rid`");
        return;
    }
    // Copied out so that the lock is not held during the download. The entry stays in the map, so
    // the same `rid` can be tried again after a failure.
    std::optional<shell::Actualizacion> a;
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (auto it = ofrecidas_.find(rid->get<std::int64_t>()); it != ofrecidas_.end()) a = it->second;
    }
    if (!a) {
        canal->rechazar("resource id " + std::to_string(rid->get<std::int64_t>()) + " is invalid");
        return;
    }
    const std::int64_t canal_eventos = onEvent->get<std::int64_t>();
    const std::string clave = app.contexto().actualizador.pubkey;
    app.tareas().lanzar_bloqueante([this, a = std::move(*a), canal_eventos, clave, canal] {
        sin_excepciones(*canal, [&] {
            auto emitir = [&](std::string e) {
                if (dep_.emitir) dep_.emitir(canal_eventos, std::move(e));
            };
            Progreso progreso;
            // The callbacks refer to locals of this task and must not be called after it ends.
            progreso.inicio = [&](std::optional<std::uint64_t> largo) {
                emitir(evento("Started", Json{{"contentLength", largo ? Json(*largo) : Json(nullptr)}}));
            };
            progreso.trozo = [&](std::size_t largo) { emitir(evento("Progress", Json{{"chunkLength", largo}})); };
            auto r = shell::descargar_e_instalar(a, clave, *dep_.cliente, dep_.ejecutable, progreso);
            if (!r) return canal->rechazar(r.error());
            // Sent only on success and before the reply; a failed install ends in a rejection
            // without this event.
            emitir(evento("Finished"));
            canal->resolver("null");
        });
    });
}

}  // namespace pos::shell
