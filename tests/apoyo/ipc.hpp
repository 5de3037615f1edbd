#pragma once
// Drives the built pos-ipc binary the way the page drives the window: one process with its
// own environment and XDG_DATA_HOME, request lines in, answer lines out.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "apoyo/proceso.hpp"

namespace pos::prueba {

struct OpcionesIpc {
    std::filesystem::path xdg_data_home;
    // Added to the environment, replacing the caller's variables of the same names
    // (MERCAVANTI_* variables of the caller's are removed first).
    std::map<std::string, std::string> entorno;
    std::vector<std::string> argumentos;
    bool modo_prueba = true;  // POS_IPC_PRUEBA=1: the driver's own "prueba:*" requests
};

class ProcesoIpc {
public:
    // `lanzador`: what runs pos-ipc, before its path (setpriv, to run it as another account).
    explicit ProcesoIpc(OpcionesIpc opciones, std::vector<std::string> lanzador = {});
    ~ProcesoIpc();
    ProcesoIpc(const ProcesoIpc&) = delete;
    ProcesoIpc& operator=(const ProcesoIpc&) = delete;

    void enviar(const std::string& linea);
    // The next answer line; none when the process closed its output or `espera` passed.
    std::optional<std::string> leer_linea(std::chrono::milliseconds espera = std::chrono::seconds(20));

    // Sends {"id": n, "cmd": cmd, "args": args} and returns the answer object with that id
    // (answers of other ids that arrive first are kept for later calls).
    nlohmann::json pedir(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());

    void cerrar_entrada();
    // Closes standard input and waits for the exit code.
    int terminar();
    // Everything written on standard error (complete after `terminar`).
    std::string error_estandar();
    pid_t pid() const { return proceso_.pid(); }

private:
    ProcesoHijo proceso_;
    std::vector<nlohmann::json> guardadas_;
    std::int64_t siguiente_id_ = 1;
    std::string texto_errores_;
    std::thread lector_errores_;
};

struct ResultadoIpc {
    int codigo = -1;
    std::vector<std::string> lineas;  // standard output
    std::string errores;              // standard error
};

// Runs pos-ipc once: sends `lineas`, closes its input and collects everything.
ResultadoIpc correr_ipc(OpcionesIpc opciones, const std::vector<std::string>& lineas,
                        std::vector<std::string> lanzador = {});

}  // namespace pos::prueba
