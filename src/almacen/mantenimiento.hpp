#pragma once
// The upkeep of the command connection, on a thread and a connection of its own. At start it
// reads what the command connection keeps in memory (the ledger's sums, the folded names...)
// and hands it over under the connection's lock only if nothing was written meanwhile, so the
// first request finds it filled and no request waits while it is read. From then on it
// checkpoints the WAL: the command connection never does (its automatic checkpoint is off, so
// no commit runs one), and this thread copies the WAL into the database while the till is idle,
// or after many commits in a row, never making a writer wait (a passive checkpoint). A passive
// checkpoint never catches up with commits that never pause, and the WAL starts over only once
// all of it is copied: past its bound, this thread copies the bulk without the lock, then the last
// few frames while holding the command connection's lock between two commands (no command runs,
// so that copy completes and the next commit starts the WAL over). Commits keep synchronous FULL;
// a checkpoint is as safe against a crash as SQLite's own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "almacen/base.hpp"
#include "resultado.hpp"

namespace pos::almacen {

// Reads on the other connection what a memo holds.
using Lectura = std::function<Resultado<Adopcion>(Base& otra)>;
// Runs the function on the command connection while holding its lock, taken ahead of the
// commands that wait for it.
using EnBase = std::function<void(const std::function<void(Base&)>&)>;

struct OpcionesMantenimiento {
    std::chrono::milliseconds ocio{500};   // no commit for this long: the till is idle
    std::uint64_t maximo_commits = 200;    // checkpointed after this many commits even when busy
    // How often it looks. Sales back to back on a large file write the WAL at up to 150 MiB/s:
    // a look every 20 ms passes its bound by a few MiB before the copy begins.
    std::chrono::milliseconds periodo{20};
    // The WAL's bound, in bytes: past it the copy catches up under the lock, and the command
    // connection cuts the file down to it when it starts the WAL over. Each catch-up holds the
    // lock for one flush of pos.db (a few milliseconds) and each copy slows the commits' own
    // flushes: at 8 MiB, sales back to back on a large file meet one in about every seventy.
    std::int64_t limite_wal = 32 * 1024 * 1024;
};

// What one checkpoint did, as sqlite3_wal_checkpoint_v2 tells it.
struct PuntoDeControl {
    int marcos = 0;      // frames in the WAL
    int copiados = 0;    // frames now in the database
};

// The WAL's bound by default.
inline constexpr std::int64_t kLimiteWal = OpcionesMantenimiento{}.limite_wal;

// The catch-ups that held the command connection's lock, and for how long.
struct AlDia {
    std::uint64_t veces = 0;
    std::chrono::microseconds total{0}, maximo{0};
};

class Mantenimiento {
public:
    // `base` is the command connection, not yet shared with other threads: its automatic
    // checkpoint is turned off here. The thread opens `ruta` itself.
    Mantenimiento(Base& base, std::string ruta, std::vector<Lectura> lecturas, EnBase en_base,
                  OpcionesMantenimiento opciones = {});
    ~Mantenimiento();
    Mantenimiento(const Mantenimiento&) = delete;
    Mantenimiento& operator=(const Mantenimiento&) = delete;

    // Until the memory was handed over (or given up).
    void esperar_precarga();
    // How many checkpoints ran, and what the last one did.
    std::uint64_t puntos() const { return puntos_.load(); }
    PuntoDeControl ultimo_punto() const;
    AlDia al_dia() const;

private:
    void correr();
    void precargar(Base& propia);
    void tal_vez_punto(Base& propia, std::chrono::steady_clock::time_point ahora);
    bool punto(Base& propia, PuntoDeControl& p, bool& todo);
    void ponerse_al_dia(Base& propia, PuntoDeControl p);

    const std::string ruta_;
    const std::vector<Lectura> lecturas_;
    const EnBase en_base_;
    const OpcionesMantenimiento opciones_;
    const std::shared_ptr<const std::atomic<std::uint64_t>> escrituras_;

    mutable std::mutex mutex_;
    std::condition_variable cambio_;
    bool parar_ = false, precargado_ = false;
    sqlite3* propia_ = nullptr;  // the thread's connection while it lives
    PuntoDeControl ultimo_;
    AlDia al_dia_;
    std::atomic<std::uint64_t> puntos_{0};

    // The thread's own bookkeeping.
    std::uint64_t vistas_ = 0, sin_copiar_ = 0;
    int limite_marcos_ = 0;  // the bound in frames of this file's page size
    std::chrono::steady_clock::time_point ultima_escritura_;

    std::thread hilo_;
};

}  // namespace pos::almacen
