/*
 * Starts a child program with its standard input and output on pipes, exchanges lines with it and
 * collects its exit code. The constructor makes the pipes, spawns the child and keeps only the
 * parent's ends. Reading goes through a buffer that holds what arrived beyond the last returned
 * line. The exit code is stored once known, and the killing and waiting methods consult it first
 * because a child can be collected only once.
 */
#include "apoyo/proceso.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pos::prueba {
namespace {

void tubo(int fds[2]) {
    // Close-on-exec keeps the original descriptors out of the child; the copies made by dup2 do
    // stay open. Otherwise the child would hold the write end of its own input and never see it
    // end.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
}

// An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
int codigo_de(int estado) { return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado); }

}  // namespace

std::vector<std::string> entorno_sin(std::initializer_list<std::string_view> prefijos) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        bool fuera = false;
        // `rfind` from position 0 matches only at the start, so this is a prefix test on
        // "NAME=value".
        for (const auto p : prefijos) fuera = fuera || v.rfind(p, 0) == 0;
        if (!fuera) env.emplace_back(v);
    }
    return env;
}

ProcesoHijo::ProcesoHijo(OpcionesProceso opciones) : grupo_propio_(opciones.grupo_propio) {
    if (opciones.argumentos.empty()) throw std::invalid_argument("no program to run");
    // A child that already ended must not take the test down with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2] = {-1, -1};
    tubo(in);
    tubo(out);
    if (opciones.tubo_errores) tubo(err);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, in[0], 0);
    posix_spawn_file_actions_adddup2(&acciones, out[1], 1);
    if (opciones.tubo_errores) posix_spawn_file_actions_adddup2(&acciones, err[1], 2);
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    if (grupo_propio_) {
        posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's pid, which is what lets `matar` signal
        // the negative pid.
        posix_spawnattr_setpgroup(&atributos, 0);
    }

    // These arrays point into the strings of `opciones`, which must stay unchanged until the
    // spawn. Both need a null pointer at the end.
    std::vector<char*> argv, envp;
    for (auto& a : opciones.argumentos) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : opciones.entorno) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, argv[0], &acciones, &atributos, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acciones);
    posix_spawnattr_destroy(&atributos);
    ::close(in[0]);
    ::close(out[1]);
    // The parent must drop the child's ends: while it held a write end, reading would never report
    // the end of output.
    if (err[1] >= 0) ::close(err[1]);
    entrada_ = in[1];
    salida_ = out[0];
    errores_ = err[0];
    // The destructor does not run when a constructor throws, so the parent's ends are closed here.
    if (rc != 0) {
        pid_ = -1;
        ::close(entrada_);
        ::close(salida_);
        if (errores_ >= 0) ::close(errores_);
        throw std::runtime_error(opciones.argumentos[0] + ": " + std::strerror(rc));
    }
}

ProcesoHijo::~ProcesoHijo() {
    cerrar_entrada();
    if (pid_ > 0 && !codigo_) {
        matar();
        esperar();
    }
    ::close(salida_);
    if (errores_ >= 0) ::close(errores_);
}

bool ProcesoHijo::escribir_linea(const std::string& linea) {
    const std::string s = linea + "\n";
    std::string_view resto(s);
    while (!resto.empty()) {
        const ssize_t n = ::write(entrada_, resto.data(), resto.size());
        if (n <= 0) return false;
        resto.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> ProcesoHijo::leer_linea(std::chrono::milliseconds espera) {
    const auto limite = std::chrono::steady_clock::now() + espera;
    for (;;) {
        // Buffered text comes first, since one read can bring several lines: after "a\nb" this
        // returns "a" and keeps "b" for the next call.
        if (auto fin = pendiente_.find('\n'); fin != std::string::npos) {
            std::string linea = pendiente_.substr(0, fin);
            pendiente_.erase(0, fin + 1);
            return linea;
        }
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
        if (resta.count() <= 0) return std::nullopt;
        pollfd p{salida_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the deadline check above decides
        // whether to stop.
        if (::poll(&p, 1, static_cast<int>(resta.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(salida_, buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        pendiente_.append(buf, static_cast<std::size_t>(n));
    }
}

void ProcesoHijo::cerrar_entrada() {
    if (entrada_ >= 0) {
        ::close(entrada_);
        // Makes a second call do nothing, as when the destructor follows an explicit close.
        entrada_ = -1;
    }
}

void ProcesoHijo::matar() {
    // Once the child has been collected its pid may belong to another process, so no signal is
    // sent then.
    if (pid_ > 0 && !codigo_) ::kill(grupo_propio_ ? -pid_ : pid_, SIGKILL);
}

int ProcesoHijo::esperar() {
    if (codigo_) return *codigo_;
    int estado = 0;
    ::waitpid(pid_, &estado, 0);
    codigo_ = codigo_de(estado);
    return *codigo_;
}

std::optional<int> ProcesoHijo::esperar(std::chrono::milliseconds espera) {
    using namespace std::chrono_literals;
    if (codigo_) return codigo_;
    // The wait is cut into 50 ms steps: 120 ms gives two checks, and less than 50 ms gives none.
    for (auto i = espera / 50ms; i > 0; --i) {
        int estado = 0;
        if (::waitpid(pid_, &estado, WNOHANG) == pid_) {
            codigo_ = codigo_de(estado);
            return codigo_;
        }
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

}  // namespace pos::prueba
