#pragma once
// The shell's own commands, the names beginning "plugin:": the updater's check and its
// download-and-install, and the process restart. Each is served only to the pages that the
// application context's access control grants it to.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/actualizador.hpp"
#include "shell/shell.hpp"

namespace pos::shell {

inline bool es_comando_del_shell(std::string_view nombre) { return nombre.substr(0, 7) == "plugin:"; }

class Complementos {
public:
    struct Dependencias {
        std::unique_ptr<ClienteHttps> cliente;
        std::filesystem::path ejecutable;      // what an update replaces and a restart runs
        std::vector<std::string> argumentos;   // the process's own, for the restart
        // Sends one event, as JSON text, to the page's channel `canal`. Any thread.
        std::function<void(std::int64_t canal, std::string evento)> emitir;
        std::function<Hecho()> reiniciar;      // empty: exec `ejecutable` with `argumentos`
        // Replaces the context's update feed when set (MERCAVANTI_ACTUALIZACIONES): tests
        // point the window at a loopback fake or an unreachable port.
        std::optional<std::string> feed;
    };

    explicit Complementos(Dependencias dependencias);

    // Answers `peticion` through its channel, now or from a task of the runtime. `ventana`:
    // the label of the window that asked; `pagina_local`: it showed one of our own pages.
    void atender(Aplicacion& app, std::string_view ventana, bool pagina_local, Peticion peticion);

private:
    void buscar(Aplicacion& app, std::shared_ptr<CanalRespuesta> canal);
    void instalar(Aplicacion& app, const nlohmann::json& args, std::shared_ptr<CanalRespuesta> canal);

    Dependencias dep_;
    std::mutex mutex_;
    std::map<std::int64_t, shell::Actualizacion> ofrecidas_;  // by handle
    std::int64_t siguiente_ = 1;
};

}  // namespace pos::shell
