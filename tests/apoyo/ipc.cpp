#include "apoyo/ipc.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace pos::prueba {
namespace {

void tubo(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
}

std::vector<std::string> entorno_hijo(const OpcionesIpc& o) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        if (v.rfind("MERCAVANTI_", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("POS_IPC_PRUEBA=", 0) == 0) {
            continue;
        }
        env.emplace_back(v);
    }
    env.push_back("XDG_DATA_HOME=" + o.xdg_data_home.string());
    if (o.modo_prueba) env.emplace_back("POS_IPC_PRUEBA=1");
    for (const auto& [k, v] : o.entorno) env.push_back(k + "=" + v);
    return env;
}

}  // namespace

ProcesoIpc::ProcesoIpc(OpcionesIpc opciones) {
    // A process that already ended must not take the test down with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    tubo(in);
    tubo(out);
    tubo(err);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, in[0], 0);
    posix_spawn_file_actions_adddup2(&acciones, out[1], 1);
    posix_spawn_file_actions_adddup2(&acciones, err[1], 2);

    std::vector<std::string> args{POS_IPC_PATH};
    args.insert(args.end(), opciones.argumentos.begin(), opciones.argumentos.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto env = entorno_hijo(opciones);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const int rc = posix_spawn(&pid_, POS_IPC_PATH, &acciones, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acciones);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(rc));
    entrada_ = in[1];
    salida_ = out[0];
    errores_ = err[0];
    lector_errores_ = std::thread([this] {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(errores_, buf, sizeof buf);
            if (n <= 0) break;
            texto_errores_.append(buf, static_cast<std::size_t>(n));
        }
    });
}

ProcesoIpc::~ProcesoIpc() {
    if (!codigo_) {
        ::kill(pid_, SIGKILL);
        terminar();
    }
    if (salida_ >= 0) ::close(salida_);
}

void ProcesoIpc::enviar(const std::string& linea) {
    std::string s = linea + "\n";
    std::string_view resto(s);
    while (!resto.empty()) {
        const ssize_t n = ::write(entrada_, resto.data(), resto.size());
        if (n <= 0) throw std::runtime_error("pos-ipc closed its input");
        resto.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::optional<std::string> ProcesoIpc::leer_linea(std::chrono::milliseconds espera) {
    const auto limite = std::chrono::steady_clock::now() + espera;
    for (;;) {
        if (auto fin = pendiente_.find('\n'); fin != std::string::npos) {
            std::string linea = pendiente_.substr(0, fin);
            pendiente_.erase(0, fin + 1);
            return linea;
        }
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
        if (resta.count() <= 0) return std::nullopt;
        pollfd p{salida_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(resta.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(salida_, buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        pendiente_.append(buf, static_cast<std::size_t>(n));
    }
}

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

void ProcesoIpc::cerrar_entrada() {
    if (entrada_ >= 0) {
        ::close(entrada_);
        entrada_ = -1;
    }
}

int ProcesoIpc::terminar() {
    if (codigo_) return *codigo_;
    cerrar_entrada();
    int estado = 0;
    ::waitpid(pid_, &estado, 0);
    if (lector_errores_.joinable()) lector_errores_.join();
    ::close(errores_);
    codigo_ = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
    return *codigo_;
}

std::string ProcesoIpc::error_estandar() { return texto_errores_; }

ResultadoIpc correr_ipc(OpcionesIpc opciones, const std::vector<std::string>& lineas) {
    ProcesoIpc p(std::move(opciones));
    ResultadoIpc r;
    try {
        for (const auto& l : lineas) p.enviar(l);
    } catch (const std::runtime_error&) {
        // The process may have ended at start-up, before reading anything.
    }
    // With its input closed the process answers everything, then exits.
    p.cerrar_entrada();
    while (auto l = p.leer_linea()) r.lineas.push_back(*l);
    r.codigo = p.terminar();
    r.errores = p.error_estandar();
    return r;
}

}  // namespace pos::prueba
