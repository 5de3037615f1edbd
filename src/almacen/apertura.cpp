#include "almacen/apertura.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "almacen/preparar.hpp"
#include "plataforma/errno.hpp"

namespace pos::almacen {

namespace {

FalloApertura fallo_de_archivo(ArchivoInservible archivo) { return FalloApertura{std::move(archivo), {}, {}}; }

FalloApertura fallo_de_texto(const std::string& real, const std::string& texto) {
    // SQLite's own text for a write lock it waited for in vain.
    if (texto == sqlite3_errstr(SQLITE_BUSY) || texto == sqlite3_errstr(SQLITE_LOCKED)) {
        return FalloApertura{std::nullopt, real, {}};
    }
    return FalloApertura{std::nullopt, std::nullopt, motivo_sqlite(texto)};
}

// A connection that SQLite opened for reading alone: the file that shows why, if one does.
FalloApertura solo_lectura(const std::string& real) {
    if (auto archivo = archivo_inservible(real)) return fallo_de_archivo(std::move(*archivo));
    return fallo_de_archivo(ArchivoInservible{ArchivoInservible::solo_lectura, real, motivo_sqlite(sqlite3_errstr(SQLITE_READONLY))});
}

// SQLite's verdict: a connection that fell back to reading alone, or that cannot begin a write
// (a -wal it opened for reading, another program writing). Begun and rolled back, the write
// leaves every byte as it was.
std::optional<FalloApertura> probar_escritura(Base& base, const std::string& real) {
    if (base.solo_lectura()) return solo_lectura(real);
    const int rc = sqlite3_exec(base.crudo(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        (void)base.ejecutar_lote("ROLLBACK");
        return std::nullopt;
    }
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return FalloApertura{std::nullopt, real, {}};
    if ((rc & 0xff) == SQLITE_READONLY) return solo_lectura(real);
    return fallo_de_texto(real, base.texto_error(rc));
}

}  // namespace

std::string motivo_sqlite(const std::string& texto) {
    struct Motivo {
        int codigo;
        const char* motivo;
    };
    static constexpr Motivo kMotivos[] = {
        {SQLITE_READONLY, "no se puede escribir en él"},
        {SQLITE_FULL, "no queda espacio en el disco"},
        {SQLITE_IOERR, "error de lectura o escritura en el disco"},
        {SQLITE_CANTOPEN, "no se pudo abrir el archivo"},
        {SQLITE_CORRUPT, "el archivo está dañado"},
        {SQLITE_NOTADB, "el archivo no es una base de datos"},
        {SQLITE_PERM, "operación no permitida"},
        {SQLITE_AUTH, "operación no permitida"},
        {SQLITE_NOMEM, "no queda memoria"},
        {SQLITE_NOLFS, "el archivo es demasiado grande"},
        {SQLITE_PROTOCOL, "otro programa cambió el archivo mientras se abría"},
        {SQLITE_BUSY, "otro programa está usando el archivo"},
        {SQLITE_LOCKED, "otro programa está usando el archivo"},
    };
    for (const Motivo& m : kMotivos) {
        if (texto == sqlite3_errstr(m.codigo)) return m.motivo;
    }
    return texto;
}

std::string ruta_real(const std::string& ruta) {
    std::string actual = ruta;
    for (int salto = 0; salto < 40; ++salto) {
        if (char* r = ::realpath(actual.c_str(), nullptr)) {
            std::string real(r);
            std::free(r);
            return real;
        }
        // A link to a file not made yet: SQLite makes it where the link points.
        char destino[PATH_MAX];
        const ssize_t n = ::readlink(actual.c_str(), destino, sizeof destino);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof destino) break;
        std::filesystem::path siguiente(std::string(destino, static_cast<std::size_t>(n)));
        if (siguiente.is_relative()) siguiente = std::filesystem::path(actual).parent_path() / siguiente;
        actual = siguiente.string();
    }
    return actual;
}

std::optional<ArchivoInservible> archivo_inservible(const std::string& real) {
    for (const char* sufijo : {"", "-wal", "-shm"}) {
        const std::string archivo = real + sufijo;
        // SQLite follows a link of pos.db or of its -wal, but opens no -shm that is one.
        struct stat st {};
        const bool shm = std::string_view(sufijo) == "-shm";
        if ((shm ? ::lstat(archivo.c_str(), &st) : ::stat(archivo.c_str(), &st)) != 0) continue;
        if (!S_ISREG(st.st_mode)) return ArchivoInservible{ArchivoInservible::no_es_archivo, archivo, {}};
        // Opened and closed at once: neither its bytes nor its times change.
        const int fd = ::open(archivo.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        const int e = errno;
        if (e != EACCES && e != EPERM && e != EROFS) continue;
        // A file it cannot even read is no read-only file (a folder it may not enter, say).
        const int lectura = ::open(archivo.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (lectura < 0) continue;
        ::close(lectura);
        return ArchivoInservible{ArchivoInservible::solo_lectura, archivo,
                                 plataforma::motivo_errno(e)};
    }
    return std::nullopt;
}

Apertura abrir_conexiones(const std::string& ruta) {
    Apertura apertura;
    const std::string real = ruta_real(ruta);
    // SQLite opens such a file for reading alone without a word, and then leaves a -wal and a
    // -shm beside it: it is not handed to SQLite at all.
    if (auto archivo = archivo_inservible(real)) {
        apertura.fallo = fallo_de_archivo(std::move(*archivo));
        return apertura;
    }
    // From here on nothing is removed: a failure only closes the connections, which SQLite does
    // as it does for any till that ends (the last one out copies its WAL and removes it).
    std::optional<FalloApertura> fallo;
    std::optional<Base> comandos, copiador, lector;
    auto abrir = [&](std::optional<Base>& destino, bool crear) {
        auto b = Base::abrir(ruta, crear);
        if (!b) {
            fallo = fallo_de_texto(real, b.error());
            return false;
        }
        destino.emplace(std::move(*b));
        // A connection that may only read would never copy the WAL, which would then grow without bound.
        if (destino->solo_lectura()) fallo = solo_lectura(real);
        return !fallo;
    };
    auto probar = [&](Base& base) {
        fallo = probar_escritura(base, real);
        return !fallo;
    };
    if (abrir(comandos, true) && abrir(copiador, false) && abrir(lector, false) && probar(*comandos) &&
        probar(*copiador) && probar(*lector)) {
        if (auto r = preparar_base(*comandos); !r) fallo = fallo_de_texto(real, r.error());
        // Now on the WAL that the command connection made, if it made one.
        else if (probar(*copiador) && probar(*lector)) {
            apertura.conexiones.emplace(Conexiones{std::move(*comandos), std::move(*copiador), std::move(*lector)});
        }
    }
    if (fallo) apertura.fallo = std::move(*fallo);
    return apertura;
}

}  // namespace pos::almacen
