#pragma once
// The seam between the core and the web-view application shell. Two front ends implement
// it: the window and the headless `pos-ipc`. The core gives the shell its start-up hook and
// its command dispatcher; the shell gives the core the path resolver, the registry of the
// one managed state and the asynchronous runtime.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "resultado.hpp"
#include "shell/contexto.hpp"
#include "shell/tareas.hpp"

namespace pos {
struct Estado;
}  // namespace pos

namespace pos::shell {


// The argument payload of a request: a JSON value, or raw bytes.
using Carga = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// The reply channel of one pending request of the page; it completes once, later calls
// are ignored. Safe to complete from any thread.
class CanalRespuesta {
public:
    virtual ~CanalRespuesta() = default;
    // `json`: the reply as compact JSON text.
    void resolver(std::string json);
    void rechazar(std::string texto);
    bool completado() const { return completado_.load(); }

protected:
    virtual void entregar(bool ok, std::string cuerpo) = 0;

private:
    std::atomic<bool> completado_{false};
};

struct Peticion {
    std::string nombre;
    Carga argumentos;
    std::shared_ptr<CanalRespuesta> respuesta;
};

// The application as the hook and the dispatcher see it.
class Aplicacion : public std::enable_shared_from_this<Aplicacion> {
public:
    explicit Aplicacion(ContextoAplicacion contexto) : contexto_(std::move(contexto)) {}
    virtual ~Aplicacion() = default;

    const ContextoAplicacion& contexto() const { return contexto_; }

    // The user's application-data folder joined with the application identifier.
    Resultado<std::filesystem::path> directorio_datos() const;

    // The one managed state; false when one was already registered (it is kept).
    bool registrar_estado(std::shared_ptr<Estado> estado);
    std::shared_ptr<Estado> estado() const;

    Tareas& tareas() { return tareas_; }

    // A handle that keeps the application alive (for the synchronisation worker).
    std::shared_ptr<Aplicacion> manejador() { return shared_from_this(); }

    // What the window's notice of a failed start-up says, set by the hook where it knows what
    // failed and where; empty, the notice shows the hook's error. Standard error always
    // prints the error.
    void explicar_fallo_inicio(std::string texto) { explicacion_fallo_ = std::move(texto); }
    const std::string& explicacion_fallo_inicio() const { return explicacion_fallo_; }

private:
    ContextoAplicacion contexto_;
    std::string explicacion_fallo_;
    mutable std::mutex mutex_estado_;
    std::shared_ptr<Estado> estado_;
    Tareas tareas_;
};

using GanchoInicio = Hecho (*)(Aplicacion&);
// True when the name was known: the request has been answered or a task will answer it.
using Despachador = bool (*)(Aplicacion&, Peticion);

struct ConfiguracionShell {
    GanchoInicio inicializar = nullptr;
    Despachador despachar = nullptr;
};

// Hands one request to the dispatcher; an unknown name is refused here, as the shell does.
void entregar_peticion(Aplicacion& app, const ConfiguracionShell& conf, Peticion peticion);

// The standard-error text of a failed start-up hook.
std::string texto_fallo_inicio(const std::string& error);

// A front end: builds the application from the context, creates its window (if it has
// one), runs the start-up hook and then its event loop. Answers the exit code.
class Frente {
public:
    virtual ~Frente() = default;
    virtual int correr(ContextoAplicacion contexto, const ConfiguracionShell& conf) = 0;
};

// The application context from the embedded assets, built on a thread with an 8 MiB stack;
// a context that cannot be built ends the program.
ContextoAplicacion construir_contexto();

}  // namespace pos::shell
