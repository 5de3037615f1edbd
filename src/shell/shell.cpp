/*
 * Builds the application context on a thread of its own, and implements the parts that the front
 * ends share: one-time replies, the data folder, the single managed state and the hand-over of
 * requests. A context that fails ends the process with code 101.
 */
#include "shell/shell.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/activos_embebidos.hpp"

namespace pos::shell {
namespace {

constexpr std::size_t kPilaContexto = 8u * 1024u * 1024u;

struct TrabajoContexto {
    std::optional<Resultado<ContextoAplicacion>> resultado;
};

void* hilo_contexto(void* arg) {
    auto* trabajo = static_cast<TrabajoContexto*>(arg);
    // An exception must not leave a thread's start function, so it becomes a failed result that
    // the waiting thread reports.
    try {
        trabajo->resultado.emplace(crear_contexto_aplicacion(activos_embebidos()));
    } catch (const std::exception& e) {
        trabajo->resultado.emplace(fallo(e.what()));
    }
    return nullptr;
}

[[noreturn]] void terminar(const std::string& mensaje, int codigo) {
    std::fprintf(stderr, "%s\n", mensaje.c_str());
    std::fflush(stderr);
    std::exit(codigo);
}


}  // namespace

ContextoAplicacion construir_contexto() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kPilaContexto);
    TrabajoContexto trabajo;
    pthread_t hilo;
    const int rc = pthread_create(&hilo, &attr, hilo_contexto, &trabajo);
    pthread_attr_destroy(&attr);
    // pthread_create returns its error number instead of setting errno. The size in the text is
    // written by hand and must follow kPilaContexto.
    if (rc != 0) terminar(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc), 101);
    pthread_setname_np(hilo, "contexto-app");
    // The thread writes into a local of this function, so it must be joined before the result is
    // read or the function returns.
    pthread_join(hilo, nullptr);
    if (!trabajo.resultado || !*trabajo.resultado) {
        const std::string detalle = trabajo.resultado ? trabajo.resultado->error() : "sin resultado";
        terminar("the generated application context failed during its creation: " + detalle, 101);
    }
    return std::move(**trabajo.resultado);
}

void CanalRespuesta::resolver(std::string json) {
    // exchange() returns the old value, so of several threads answering at once only the first
    // sees false and delivers.
    if (completado_.exchange(true)) return;
    entregar(true, std::move(json));
}

void CanalRespuesta::rechazar(std::string texto) {
    if (completado_.exchange(true)) return;
    entregar(false, std::move(texto));
}

Resultado<std::filesystem::path> Aplicacion::directorio_datos() const {
    // XDG: a relative XDG_DATA_HOME is to be ignored.
    std::filesystem::path raiz;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        raiz = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return fallo("unknown path");
        raiz = std::filesystem::path(home) / ".local" / "share";
    }
    // Only composes the path; nothing is created. With HOME=/home/caja and a relative
    // XDG_DATA_HOME, the base is /home/caja/.local/share.
    return raiz / contexto_.identificador;
}

bool Aplicacion::registrar_estado(std::shared_ptr<Estado> estado) {
    // Check and store share one lock, so two registrations cannot both succeed.
    std::lock_guard<std::mutex> l(mutex_estado_);
    if (estado_) return false;
    estado_ = std::move(estado);
    return true;
}

std::shared_ptr<Estado> Aplicacion::estado() const {
    std::lock_guard<std::mutex> l(mutex_estado_);
    return estado_;
}

void entregar_peticion(Aplicacion& app, const ConfiguracionShell& conf, Peticion peticion) {
    // Channel and name are copied first because the request is moved into the dispatcher and both
    // are needed for the refusal.
    auto canal = peticion.respuesta;
    const std::string nombre = peticion.nombre;
    if (!conf.despachar(app, std::move(peticion))) canal->rechazar("Command " + nombre + " not found");
}

std::string texto_fallo_inicio(const std::string& error) {
    return "Failed to setup app: error encountered during setup hook: " + error;
}


}  // namespace pos::shell
