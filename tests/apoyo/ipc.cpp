/*
 * Drives pos-ipc as a child process, exchanging one JSON object per line over its standard input
 * and output. A request carries an id and pedir() waits for the line that echoes it, while a
 * separate thread gathers standard error. Ending goes in a fixed order: close the input, wait for
 * the exit, join that thread, and only then read the collected errors.
 */
#include "apoyo/ipc.hpp"

#include <unistd.h>

#include <stdexcept>

namespace pos::prueba {
namespace {

// The launcher's words, if any, go before the program's path, so the child can be started through
// a wrapper command; the test's own arguments follow the path.
OpcionesProceso opciones_hijo(const OpcionesIpc& o, std::vector<std::string> lanzador) {
    OpcionesProceso p;
    p.argumentos = std::move(lanzador);
    p.argumentos.push_back(POS_IPC_PATH);
    p.argumentos.insert(p.argumentos.end(), o.argumentos.begin(), o.argumentos.end());
    p.entorno = entorno_sin({"MERCAVANTI_", "XDG_DATA_HOME=", "POS_IPC_PRUEBA="});
    // A variable the test sets replaces the caller's own.
    std::erase_if(p.entorno, [&](const std::string& v) { return o.entorno.contains(v.substr(0, v.find('='))); });
    p.entorno.push_back("XDG_DATA_HOME=" + o.xdg_data_home.string());
    if (o.modo_prueba) p.entorno.emplace_back("POS_IPC_PRUEBA=1");
    for (const auto& [k, v] : o.entorno) p.entorno.push_back(k + "=" + v);
    p.tubo_errores = true;
    return p;
}

}  // namespace

ProcesoIpc::ProcesoIpc(OpcionesIpc opciones, std::vector<std::string> lanzador)
    : proceso_(opciones_hijo(opciones, std::move(lanzador))) {
    // Standard error is drained on its own thread because a child that filled that pipe would
    // block while the test waits for an answer on the other one.
    lector_errores_ = std::thread([this] {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(proceso_.errores(), buf, sizeof buf);
            if (n <= 0) break;
            texto_errores_.append(buf, static_cast<std::size_t>(n));
        }
    });
}

ProcesoIpc::~ProcesoIpc() {
    // Killed first so that the wait inside terminar() does not depend on the child choosing to
    // exit. The join there must happen before the members the thread uses are destroyed.
    proceso_.matar();
    terminar();
}

void ProcesoIpc::enviar(const std::string& linea) {
    if (!proceso_.escribir_linea(linea)) throw std::runtime_error("pos-ipc closed its input");
}

std::optional<std::string> ProcesoIpc::leer_linea(std::chrono::milliseconds espera) {
    return proceso_.leer_linea(espera);
}

// Answers may come in another order than the requests. While waiting for id 3, a line with id 7 is
// put in guardadas_, where a later search by id can still find it.
nlohmann::json ProcesoIpc::pedir(const std::string& cmd, const nlohmann::json& args) {
    const std::int64_t id = siguiente_id_++;
    enviar(nlohmann::json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
    for (auto it = guardadas_.begin(); it != guardadas_.end(); ++it) {
        if ((*it)["id"] == id) {
            auto r = *it;
            guardadas_.erase(it);
            return r;
        }
    }
    for (;;) {
        auto linea = leer_linea();
        if (!linea) throw std::runtime_error("no answer to " + cmd + "; stderr: " + texto_errores_);
        auto r = nlohmann::json::parse(*linea);
        if (r["id"] == id) return r;
        guardadas_.push_back(std::move(r));
    }
}

void ProcesoIpc::cerrar_entrada() { proceso_.cerrar_entrada(); }

// The child's exit normally closes its end of the error pipe, which ends the reader's loop and
// lets the join return. Input is closed first, as a child still reading it might never exit.
int ProcesoIpc::terminar() {
    proceso_.cerrar_entrada();
    const int codigo = proceso_.esperar();
    if (lector_errores_.joinable()) lector_errores_.join();
    return codigo;
}

// The text is complete, and no longer being written by the reader thread, only after terminar()
// has returned.
std::string ProcesoIpc::error_estandar() { return texto_errores_; }

ResultadoIpc correr_ipc(OpcionesIpc opciones, const std::vector<std::string>& lineas, std::vector<std::string> lanzador) {
    ProcesoIpc p(std::move(opciones), std::move(lanzador));
    ResultadoIpc r;
    try {
        for (const auto& l : lineas) p.enviar(l);
    } catch (const std::runtime_error&) {
        // The process may have ended at start-up, before reading anything.
    }
    // With its input closed the process answers everything, then exits.
    p.cerrar_entrada();
    while (auto l = p.leer_linea()) r.lineas.push_back(*l);
    // Must come before the errors are read, since it joins the thread that collects them.
    r.codigo = p.terminar();
    r.errores = p.error_estandar();
    return r;
}

}  // namespace pos::prueba
