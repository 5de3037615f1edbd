#include "plataforma/cerrojo_directorio.hpp"
#include "plataforma/errno.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace pos {

Hecho bloquear_directorio_datos(const std::filesystem::path& directorio) {
    // The directory itself is locked, so no file is left behind; the descriptor stays open
    // (and the lock held) until the process ends.
    const int fd = ::open(directorio.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fallo("no se pudo abrir la carpeta de datos " + directorio.string() + ": " + plataforma::motivo_errno(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
    const int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) {
        return fallo("Mercavanti POS ya está abierto en esta caja (carpeta de datos " + directorio.string() +
                     "); ciérralo antes de abrirlo otra vez");
    }
    return fallo("no se pudo bloquear la carpeta de datos " + directorio.string() + ": " + plataforma::motivo_errno(e));
}

}  // namespace pos
