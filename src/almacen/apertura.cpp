#include "almacen/apertura.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "almacen/preparar.hpp"

namespace pos::almacen {

namespace {

constexpr const char* kSufijos[] = {"", "-wal", "-shm", "-journal"};

// What was there of each file before the start, by its size and modification time.
struct Rastro {
    struct Archivo {
        bool existia = false;
        off_t tamano = 0;
        timespec modificado{};
    };

    explicit Rastro(std::string real) : real_(std::move(real)) {
        for (std::size_t k = 0; k < std::size(kSufijos); ++k) archivos_[k] = mirar(real_ + kSufijos[k]);
    }

    // Removes what a failed start made, once no connection is open: every file if pos.db is new;
    // else a new -wal or -shm while pos.db is as it was (no checkpoint copied into it, so what a
    // new WAL holds is not needed by the file).
    void deshacer() const {
        const Archivo base = mirar(real_);
        const bool intacta = archivos_[0].existia && base.existia && base.tamano == archivos_[0].tamano &&
                             base.modificado.tv_sec == archivos_[0].modificado.tv_sec &&
                             base.modificado.tv_nsec == archivos_[0].modificado.tv_nsec;
        if (archivos_[0].existia && !intacta) return;
        for (std::size_t k = 0; k < std::size(kSufijos); ++k) {
            if (!archivos_[k].existia) ::unlink((real_ + kSufijos[k]).c_str());
        }
    }

private:
    static Archivo mirar(const std::string& archivo) {
        struct stat st {};
        if (::lstat(archivo.c_str(), &st) != 0) return {};
        return Archivo{true, st.st_size, st.st_mtim};
    }

    std::string real_;
    Archivo archivos_[std::size(kSufijos)];
};

FalloApertura fallo_de_archivo(ArchivoInservible archivo) { return FalloApertura{std::move(archivo), {}}; }

FalloApertura solo_lectura(const std::string& real, std::string motivo) {
    return fallo_de_archivo(ArchivoInservible{ArchivoInservible::solo_lectura, real, std::move(motivo)});
}

// SQLite's verdict: a connection that fell back to reading alone, or that cannot begin a write
// (a -wal it opened for reading). Begun and rolled back, the write leaves every byte as it was.
std::optional<FalloApertura> probar_escritura(Base& base, const std::string& real) {
    if (base.solo_lectura()) return solo_lectura(real, sqlite3_errstr(SQLITE_READONLY));
    const int rc = sqlite3_exec(base.crudo(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        (void)base.ejecutar_lote("ROLLBACK");
        return std::nullopt;
    }
    std::string texto = base.texto_error(rc);
    if ((rc & 0xff) != SQLITE_READONLY) return FalloApertura{std::nullopt, std::move(texto)};
    // The file that changed since it was looked at, when it shows; pos.db otherwise.
    if (auto archivo = archivo_inservible(real)) return fallo_de_archivo(std::move(*archivo));
    return solo_lectura(real, std::move(texto));
}

// No connection of a start that fails copies its WAL into pos.db when it closes.
void sin_punto_al_cerrar(Base& base, bool sin) {
    sqlite3_db_config(base.crudo(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, sin ? 1 : 0, nullptr);
}

}  // namespace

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
                                 std::error_code(e, std::generic_category()).message()};
    }
    return std::nullopt;
}

Apertura abrir_conexiones(const std::string& ruta, const std::function<void()>& entre_aperturas) {
    Apertura apertura;
    const std::string real = ruta_real(ruta);
    // SQLite opens such a file for reading alone without a word, and then leaves a -wal and a
    // -shm beside it: it is not handed to SQLite at all.
    if (auto archivo = archivo_inservible(real)) {
        apertura.fallo = fallo_de_archivo(std::move(*archivo));
        return apertura;
    }
    const Rastro rastro(real);
    std::optional<FalloApertura> fallo;
    {
        std::optional<Base> comandos, copiador, lector;
        auto abrir = [&](std::optional<Base>& destino, bool crear) {
            auto b = Base::abrir(ruta, crear);
            if (!b) {
                fallo = FalloApertura{std::nullopt, b.error()};
                return false;
            }
            destino.emplace(std::move(*b));
            sin_punto_al_cerrar(*destino, true);
            // A connection that may only read would never copy the WAL, which would then grow without bound.
            if (destino->solo_lectura()) fallo = solo_lectura(real, sqlite3_errstr(SQLITE_READONLY));
            return !fallo;
        };
        auto probar = [&](Base& base) {
            fallo = probar_escritura(base, real);
            return !fallo;
        };
        if (abrir(comandos, true)) {
            if (entre_aperturas) entre_aperturas();
            if (abrir(copiador, false) && abrir(lector, false) && probar(*comandos) && probar(*copiador) &&
                probar(*lector)) {
                if (auto r = preparar_base(*comandos); !r) fallo = FalloApertura{std::nullopt, r.error()};
                // Now on the WAL that the command connection made, if it made one.
                else if (probar(*copiador) && probar(*lector)) {
                    for (Base* b : {&*comandos, &*copiador, &*lector}) sin_punto_al_cerrar(*b, false);
                    apertura.conexiones.emplace(Conexiones{std::move(*comandos), std::move(*copiador),
                                                           std::move(*lector)});
                }
            }
        }
    }
    if (fallo) {
        rastro.deshacer();
        apertura.fallo = std::move(*fallo);
    }
    return apertura;
}

}  // namespace pos::almacen
