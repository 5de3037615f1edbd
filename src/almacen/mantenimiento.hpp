#pragma once
// The upkeep of the command connection, on two threads with a connection each.
//
// The reader reads at start what the command connection keeps in memory (the folded names, the
// ledger's sums...) and hands each memory over under the connection's lock as soon as it is
// read, with what the command connection wrote since replayed to it from the connection's
// journal, so the first request finds it filled, no request waits while it is read, and sales
// that keep coming never make the reading start over. It runs at the commands' own priority:
// below it, a machine whose cores are busy with other work would starve it, and every first
// request would build the memory itself. Its read transaction keeps every checkpoint from
// copying past it, and the WAL from starting over: once it holds a slice of the WAL's bound back
// it gives way and reads again at once; a slice before the bound it gives way and reads again
// once the WAL started over, so that the copier's catch-up never has more than a slice to copy.
// Another connection's write makes what it read useless; it reads again once the till is idle.
//
// The copier, at the priority of the thread that made it (the commands'), checkpoints the WAL:
// the command connection never does (its automatic checkpoint is off, so no commit runs one).
// It copies the WAL into the database while the till is idle, or after many commits in a row,
// never making a writer wait (a passive checkpoint). A passive copy never catches up with
// commits that never pause, and the WAL starts over only once all of it is copied: past its
// bound, the copier copies the bulk and flushes it to disk without the lock, then copies the last
// few frames while holding the command connection's lock between two commands (no command runs,
// so that copy completes and the next commit starts the WAL over). Everything that holds the
// lock runs on the copier, never on the reader, so that a command never waits behind a reading
// that a busy machine slows down. Commits keep synchronous FULL; a checkpoint
// is as safe against a crash as SQLite's own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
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
    // The WAL's bound, in bytes of frames: past it the copy catches up, the last frames under
    // the lock. Each catch-up holds the lock for the copy and flush of a few hundred pages, and
    // each copy slows the commits' own flushes: at 8 MiB, sales back to back on a large file
    // meet one in about every seventy.
    std::int64_t limite_wal = 32 * 1024 * 1024;
    // The size the command connection cuts the WAL's file down to when it starts the WAL over
    // (journal_size_limit). Above the bound, so that in the usual round the commit that starts
    // the WAL over finds nothing to cut; only after the WAL was held back (a long reading) is
    // the file longer.
    std::int64_t tope_archivo = 64 * 1024 * 1024;
};

// What one checkpoint did, as sqlite3_wal_checkpoint_v2 tells it.
struct PuntoDeControl {
    int marcos = 0;      // frames in the WAL
    int copiados = 0;    // frames now in the database
};

// The WAL's bound by default, and the size its file is cut down to.
inline constexpr std::int64_t kLimiteWal = OpcionesMantenimiento{}.limite_wal;
inline constexpr std::int64_t kTopeArchivoWal = OpcionesMantenimiento{}.tope_archivo;

// The catch-ups that held the command connection's lock, and for how long.
struct AlDia {
    std::uint64_t veces = 0;
    std::chrono::microseconds total{0}, maximo{0};
};

class Mantenimiento {
public:
    // `base` is the command connection, not yet shared with other threads: its automatic
    // checkpoint is turned off here. Made on the thread that runs the commands (or one at its
    // priority): the copier and the reader run at the priority of this thread. The copier and
    // the reader each work on a connection of their own, to the same file: `copiador` and
    // `lector`, or ones opened here on `ruta` (a copier that cannot open leaves the command
    // connection to SQLite's own checkpoint).
    Mantenimiento(Base& base, Base copiador, Base lector, std::vector<Lectura> lecturas, EnBase en_base,
                  OpcionesMantenimiento opciones = {});
    Mantenimiento(Base& base, const std::string& ruta, std::vector<Lectura> lecturas, EnBase en_base,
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
    // How many start-up readings gave way to the WAL's bound, and were read again.
    std::uint64_t lecturas_cedidas() const { return cedidas_.load(); }

private:
    // The copier's thread.
    void copiar();
    void tal_vez_punto(Base& propia, std::chrono::steady_clock::time_point ahora);
    bool punto(Base& propia, PuntoDeControl& p, bool& todo);
    bool asentar(Base& propia);
    void ponerse_al_dia(Base& propia, PuntoDeControl p);
    void atender_encargo();

    // The reader's thread.
    void leer();
    void precargar(Base& propia);
    bool esperar_ocio();
    bool esperar_wal();
    // Whether the reading's snapshot holds the WAL back too far: it then gives way.
    bool retiene_wal() const;
    // Runs `f` on the copier while it holds the command connection's lock; false when the
    // upkeep stops first.
    bool bajo_cerrojo(const std::function<void(Base&)>& f);
    static int ceder(void* yo);

    Mantenimiento(Base& base, std::optional<Base> copiador, std::optional<Base> lector, std::vector<Lectura> lecturas,
                  EnBase en_base, OpcionesMantenimiento opciones, int);

    // Each thread's connection, until the thread takes it.
    std::optional<Base> copiador_base_, lector_base_;
    const std::vector<Lectura> lecturas_;
    const EnBase en_base_;
    const OpcionesMantenimiento opciones_;
    const std::shared_ptr<const std::atomic<std::uint64_t>> escrituras_;
    const std::shared_ptr<const std::atomic<std::int64_t>> marcos_wal_;  // after the last commit

    // The copier's wake-ups. The reader never takes a lock the copier takes, so that the
    // copier, which may hold the command lock, never waits for a thread the scheduler starves:
    // the two meet only through atomics.
    std::mutex mutex_;
    std::condition_variable cambio_;
    bool parar_ = false;
    std::atomic<bool> parando_{false}, precargado_{false};
    // The reader's request to the copier: pending, taken, then run or not run.
    enum Encargo : int { libre, pendiente, tomado, corrido, no_corrido };
    std::atomic<const std::function<void(Base&)>*> encargo_{nullptr};
    std::atomic<int> estado_encargo_{libre};
    std::uint64_t vistas_lector_ = 0;  // the commits the reading last saw (its thread alone)
    // Whether the reading under way gave way to the WAL (its thread alone): told when it does,
    // since by the time the reading has ended the copier may have started the WAL over.
    bool cedio_ = false;
    // In frames: a slice before the WAL's bound, and a slice of it. The reading gives way past
    // the first, or once it holds the second back from the copier.
    std::atomic<std::int64_t> limite_lectura_{std::numeric_limits<std::int64_t>::max()};
    std::atomic<std::int64_t> tramo_lectura_{std::numeric_limits<std::int64_t>::max()};
    std::atomic<std::int64_t> marcos_al_leer_{0};  // the WAL's frames when the reading began
    // What the copier tells: taken by the copier and by whoever asks, never by the reader.
    mutable std::mutex mutex_cifras_;
    PuntoDeControl ultimo_;
    AlDia al_dia_;
    std::atomic<std::uint64_t> puntos_{0}, cedidas_{0};

    // The copier's own bookkeeping.
    std::uint64_t vistas_ = 0, sin_copiar_ = 0;
    std::int64_t limite_marcos_ = 0;  // the bound in frames of this file's page size
    std::int64_t limite_marcos_archivo_ = 0;  // and the file's
    std::int64_t copiados_ = 0;       // frames the last copy left in the database
    std::chrono::steady_clock::time_point ultima_escritura_;

    std::thread copiador_, lector_;
};

}  // namespace pos::almacen
