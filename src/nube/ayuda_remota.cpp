/*
 * Runs outside programs as child processes with a deadline and picks an identifier out of what
 * they print. detectar_ayuda_remota tries the registry keys and then the program folders, hands
 * each output to id_teamviewer or id_rustdesk, and stops each search at its first identifier. A
 * run that fails, or an output without an identifier, only moves the search on to the next
 * candidate.
 */
#include "nube/ayuda_remota.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "texto.hpp"

extern char** environ;

namespace pos {
namespace {

constexpr std::chrono::milliseconds kIntervalo(100);

// An unsigned 64-bit number: an optional "+", then at least one digit of the base and nothing else.
std::optional<std::uint64_t> leer_sin_signo(std::string_view t, unsigned base) {
    // Only one sign is dropped: "+12" reads as 12, while "+", "++1" and "-1" give none.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : t) {
        unsigned d = 0;
        if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            d = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            d = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // The built-ins report overflow instead of wrapping. For "18446744073709551616" the last
        // multiplication still fits and adding the 6 overflows, so the answer is none.
        if (__builtin_mul_overflow(v, base, &v) || __builtin_add_overflow(v, d, &v)) return std::nullopt;
    }
    return v;
}

// True for an empty text as well, so the caller checks the length first.
bool solo_digitos(std::string_view t) {
    for (const char c : t) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

void cerrar(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace

std::optional<std::string> ejecutar_oculto(const std::string& programa, const std::vector<std::string>& argumentos,
                                           std::chrono::milliseconds plazo) {
    int tubo[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 puts on its standard
    // output does not inherit the flag and stays open.
    if (::pipe2(tubo, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&acciones, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The spawn call wants non-const pointers but leaves the strings alone; they belong to the
    // caller and outlive the call.
    argv.push_back(const_cast<char*>(programa.c_str()));
    for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // In a group of its own, so that killing it also ends what it started.
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP);
    // Group 0 means the child's own pid becomes its group number, which is what lets kill(-pid)
    // address the group.
    posix_spawnattr_setpgroup(&atributos, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, programa.c_str(), &acciones, &atributos, argv.data(), environ);
    posix_spawnattr_destroy(&atributos);
    posix_spawn_file_actions_destroy(&acciones);
    // The parent's write end is closed whether or not the start succeeded; left open, it would
    // leak a descriptor per run and keep the pipe from ever reporting end of file.
    cerrar(tubo[1]);
    if (rc != 0) {
        cerrar(tubo[0]);
        return std::nullopt;
    }
    ::fcntl(tubo[0], F_SETFL, ::fcntl(tubo[0], F_GETFL) | O_NONBLOCK);

    const auto limite = std::chrono::steady_clock::now() + plazo;
    std::string salida;
    bool fallo_lectura = false;
    // Reads until the pipe is empty for now (EAGAIN) or closed (0), neither of which is a failure.
    // It relies on the non-blocking flag set above: a blocking read would hold up the deadline
    // check.
    auto drenar = [&] {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(tubo[0], buf, sizeof buf);
            if (n > 0) {
                salida.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) fallo_lectura = true;
            return;
        }
    };
    for (;;) {
        drenar();
        int estado = 0;
        const pid_t r = ::waitpid(pid, &estado, WNOHANG);
        // Tested before the deadline, so a program found ended is accepted even if time has just
        // run out. The drain after the loop is still needed, for bytes written between the last
        // read and the exit.
        if (r == pid) break;
        if (r < 0 || std::chrono::steady_clock::now() >= limite) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &estado, 0);
            cerrar(tubo[0]);
            return std::nullopt;
        }
        // Waits on the pipe, so output keeps flowing; at most one interval between polls.
        pollfd p{tubo[0], POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(kIntervalo.count()));
    }
    // Ended: what its children may still hold open is not waited for.
    drenar();
    cerrar(tubo[0]);
    // Checked on the whole output, because a 4096-byte read can split a character.
    if (fallo_lectura || !es_utf8(salida)) return std::nullopt;
    return salida;
}

std::optional<std::string> id_teamviewer(std::string_view salida) {
    std::size_t inicio = 0;
    // The "<=" only adds an empty last line when the text ends in a line break; fin + 1 then
    // passes the size and ends the loop.
    while (inicio <= salida.size()) {
        std::size_t fin = salida.find('\n', inicio);
        if (fin == std::string_view::npos) fin = salida.size();
        std::string_view linea = salida.substr(inicio, fin - inicio);
        if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
        inicio = fin + 1;
        // The first word starts where the line's indentation ends.
        const auto ps = palabras(linea);
        // Only the first eight characters are compared, so a longer first word with that beginning
        // also matches.
        if (ps.empty() || ps.front().substr(0, 8) != "ClientID") continue;
        // "ClientID REG_DWORD 0x1a2b" gives "0x1a2b", which is returned as "6699".
        const std::string_view valor = ps.back();
        const auto numero =
            valor.substr(0, 2) == "0x" ? leer_sin_signo(valor.substr(2), 16) : leer_sin_signo(valor, 10);
        // The first matching line decides: an unreadable or zero value ends the search instead of
        // trying later lines.
        if (!numero || *numero == 0) return std::nullopt;
        return std::to_string(*numero);
    }
    return std::nullopt;
}

std::optional<std::string> id_rustdesk(std::string_view salida) {
    for (const auto palabra : palabras(salida)) {
        // More than 5 means at least six digits: "123456" is taken, "12345" and "1.2.3456" are
        // passed over.
        if (palabra.size() > 5 && solo_digitos(palabra)) return std::string(palabra);
    }
    return std::nullopt;
}

AyudaRemota detectar_ayuda_remota() {
    AyudaRemota ayuda;
    for (const char* clave : {"HKLM\\SOFTWARE\\TeamViewer", "HKLM\\SOFTWARE\\WOW6432Node\\TeamViewer"}) {
        auto salida = ejecutar_oculto("reg", {"query", clave, "/v", "ClientID"});
        if (!salida) continue;
        if ((ayuda.teamviewer = id_teamviewer(*salida))) break;
    }
    for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)"}) {
        const char* carpeta = std::getenv(variable);
        if (!carpeta) continue;
        const std::filesystem::path programa = std::filesystem::path(carpeta) / "RustDesk" / "rustdesk.exe";
        std::error_code ec;
        // The error_code form does not throw for a file system error; a path that cannot be
        // examined counts as absent.
        if (!std::filesystem::exists(programa, ec)) continue;
        auto salida = ejecutar_oculto(programa.string(), {"--get-id"});
        if (!salida) continue;
        if ((ayuda.rustdesk = id_rustdesk(*salida))) break;
    }
    return ayuda;
}

}  // namespace pos
