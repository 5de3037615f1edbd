#include "estado/config_terminal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "texto.hpp"

namespace pos {
namespace {

// The whole file, or none when it cannot be read for any reason. Only a regular file of at
// most kLimiteConfigTerminal bytes is read: opening does not wait for a FIFO's writer, and a
// device such as /dev/zero is never read.
std::optional<std::string> leer_archivo(const std::filesystem::path& ruta) {
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> contenido;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kLimiteConfigTerminal) {
        contenido.emplace();
        char buf[8192];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            // A file that grew past the limit while read counts as too large.
            if (n < 0 || contenido->size() + static_cast<std::size_t>(n) > kLimiteConfigTerminal) {
                contenido.reset();
                break;
            }
            if (n == 0) break;
            contenido->append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return contenido;
}

}  // namespace

std::optional<std::string> recortar_opcional(const std::optional<std::string>& texto) {
    if (!texto) return std::nullopt;
    const std::string_view r = recortar_espacios(*texto);
    if (r.empty()) return std::nullopt;
    return std::string(r);
}

std::optional<std::string> valor_de_entorno(const char* variable, const std::optional<std::string>& del_archivo) {
    if (const char* v = std::getenv(variable); v && es_utf8(v)) {
        if (auto limpio = recortar_opcional(std::string(v))) return limpio;
    }
    return recortar_opcional(del_archivo);
}

Resultado<ConfigTerminal> cargar_config_terminal(const std::filesystem::path& directorio) {
    const std::filesystem::path ruta = directorio / "terminal.json";
    ConfigTerminal archivo;
    if (auto texto = leer_archivo(ruta); texto && es_utf8(*texto)) {
        auto leido = registros::leer_de_texto<ConfigTerminal>(*texto);
        if (!leido) return fallo(ruta.string() + " no es válido: " + leido.error());
        archivo = std::move(*leido);
    }
    ConfigTerminal c;
    c.apiUrl = valor_de_entorno("MERCAVANTI_API_URL", archivo.apiUrl);
    c.credencial = valor_de_entorno("MERCAVANTI_CREDENCIAL", archivo.credencial);
    c.impresora = valor_de_entorno("MERCAVANTI_IMPRESORA", archivo.impresora);
    if (!c.apiUrl) c.apiUrl = recortar_opcional(std::string(kApiUrlPorDefecto));
    c.balanza = std::move(archivo.balanza);
    return c;
}

}  // namespace pos
