#include "almacen/mantenimiento.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

#include "almacen/preparar.hpp"

namespace pos::almacen {

Mantenimiento::Mantenimiento(Base& base, std::string ruta, std::vector<Lectura> lecturas, EnBase en_base,
                             OpcionesMantenimiento opciones)
    : ruta_(std::move(ruta)), lecturas_(std::move(lecturas)), en_base_(std::move(en_base)), opciones_(opciones),
      escrituras_(base.escrituras()) {
    (void)base.ejecutar_lote("PRAGMA wal_autocheckpoint = 0; PRAGMA journal_size_limit = " +
                             std::to_string(opciones_.limite_wal));
    vistas_ = escrituras_->load();
    ultima_escritura_ = std::chrono::steady_clock::now();
    hilo_ = std::thread([this] { correr(); });
}

Mantenimiento::~Mantenimiento() {
    {
        std::lock_guard<std::mutex> l(mutex_);
        parar_ = true;
        // A reading still under way stops at once (sqlite3_interrupt may come from any thread).
        if (propia_) sqlite3_interrupt(propia_);
    }
    cambio_.notify_all();
    if (hilo_.joinable()) hilo_.join();
}

void Mantenimiento::esperar_precarga() {
    std::unique_lock<std::mutex> l(mutex_);
    cambio_.wait(l, [this] { return precargado_ || parar_; });
}

PuntoDeControl Mantenimiento::ultimo_punto() const {
    std::lock_guard<std::mutex> l(mutex_);
    return ultimo_;
}

AlDia Mantenimiento::al_dia() const {
    std::lock_guard<std::mutex> l(mutex_);
    return al_dia_;
}

void Mantenimiento::precargar(Base& propia) {
    // Read in one transaction of the other connection, between two marks of the command
    // connection: equal marks mean that what was read is what the command connection sees.
    for (int intento = 0; intento < 3; ++intento) {
        std::optional<Marca> antes;
        en_base_([&](Base& base) {
            if (auto m = base.marca(); m) antes = *m;
        });
        if (!antes) continue;
        std::vector<Adopcion> adopciones;
        if (!propia.ejecutar_lote("BEGIN")) return;
        bool bien = true;
        for (const Lectura& leer : lecturas_) {
            auto a = leer(propia);
            if (!a) {
                bien = false;
                break;
            }
            adopciones.push_back(std::move(*a));
        }
        (void)propia.ejecutar_lote("COMMIT");
        if (!bien) return;
        bool adoptadas = false;
        en_base_([&](Base& base) {
            auto ahora = base.marca();
            if (!ahora || !*ahora || !(**ahora == *antes)) return;
            for (const Adopcion& adoptar : adopciones) adoptar(base);
            adoptadas = true;
        });
        // What the adoptions held (statements of this connection among it) goes here.
        adopciones.clear();
        if (adoptadas) return;
    }
}

namespace {

// Frames the passive copies in a row may leave before the last one runs under the lock: a
// handful of commits' worth.
constexpr int kPocosMarcos = 256;
constexpr int kPasadas = 8;

}  // namespace

bool Mantenimiento::punto(Base& propia, PuntoDeControl& p, bool& todo) {
    const std::uint64_t antes = escrituras_->load();
    if (sqlite3_wal_checkpoint_v2(propia.crudo(), "main", SQLITE_CHECKPOINT_PASSIVE, &p.marcos, &p.copiados) !=
        SQLITE_OK) {
        return false;
    }
    // It copied the whole WAL only if nothing was committed while it ran.
    todo = p.copiados >= p.marcos && escrituras_->load() == antes;
    puntos_.fetch_add(1);
    {
        std::lock_guard<std::mutex> l(mutex_);
        ultimo_ = p;
    }
    cambio_.notify_all();
    return true;
}

void Mantenimiento::tal_vez_punto(Base& propia, std::chrono::steady_clock::time_point ahora) {
    const std::uint64_t escrituras = escrituras_->load();
    if (escrituras != vistas_) {
        sin_copiar_ += escrituras - vistas_;
        vistas_ = escrituras;
        ultima_escritura_ = ahora;
    }
    if (sin_copiar_ == 0) return;
    // The file only grows past its bound while the WAL does: starting over cuts it back.
    std::error_code ec;
    const bool lleno = static_cast<std::int64_t>(std::filesystem::file_size(ruta_ + "-wal", ec)) >
                       opciones_.limite_wal;
    if (!lleno && ahora - ultima_escritura_ < opciones_.ocio && sin_copiar_ < opciones_.maximo_commits) return;
    PuntoDeControl p;
    bool todo = false;
    if (!punto(propia, p, todo)) return;
    if (!todo && (lleno || p.marcos >= limite_marcos_)) {
        ponerse_al_dia(propia, p);
        return;
    }
    // A reader still on older frames keeps some back: the next look tries again. Commits that
    // came while it copied count again at the next look.
    if (p.copiados >= p.marcos) sin_copiar_ = 0;
}

void Mantenimiento::ponerse_al_dia(Base& propia, PuntoDeControl p) {
    // Without the lock while each pass leaves many frames behind it (those committed while it
    // copied), so that the pass under the lock copies only a few.
    bool todo = false;
    for (int pasada = 1; pasada < kPasadas; ++pasada) {
        const int antes = p.marcos;
        if (!punto(propia, p, todo)) return;
        if (todo) {
            sin_copiar_ = 0;
            return;
        }
        if (p.marcos - antes <= kPocosMarcos) break;
        std::lock_guard<std::mutex> l(mutex_);
        if (parar_) return;
    }
    bool hecho = false;
    en_base_([&](Base&) {
        // No command runs meanwhile: nothing is committed while it copies, so it copies all.
        const auto desde = std::chrono::steady_clock::now();
        hecho = punto(propia, p, todo) && todo;
        const auto tomado =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - desde);
        std::lock_guard<std::mutex> l(mutex_);
        ++al_dia_.veces;
        al_dia_.total += tomado;
        al_dia_.maximo = std::max(al_dia_.maximo, tomado);
    });
    // The next commit finds the WAL copied and starts it over.
    if (hecho) sin_copiar_ = 0;
}

void Mantenimiento::correr() {
    // Below the command thread: reading the memory and copying the WAL never take the processor
    // from a request (the lock is held only to compare marks and hand the memory over).
    setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    try {
        std::optional<Base> propia;
        if (auto b = Base::abrir(ruta_); b) {
            propia.emplace(std::move(*b));
            if (!registrar_sin_tildes(*propia)) propia.reset();
        }
        if (propia) {
            auto pagina = propia->valor<std::int64_t>("PRAGMA page_size");
            // A frame is a page and its 24-byte header.
            limite_marcos_ = static_cast<int>(opciones_.limite_wal / ((pagina ? *pagina : 4096) + 24));
        }
        {
            std::lock_guard<std::mutex> l(mutex_);
            if (propia) propia_ = propia->crudo();
            if (parar_) propia.reset();
        }
        if (propia) precargar(*propia);
        {
            std::lock_guard<std::mutex> l(mutex_);
            if (parar_) {
                propia_ = nullptr;
                precargado_ = true;
                cambio_.notify_all();
                return;
            }
        }
        {
            std::lock_guard<std::mutex> l(mutex_);
            precargado_ = true;
        }
        cambio_.notify_all();
        if (!propia) {
            en_base_([](Base& base) { (void)base.ejecutar_lote("PRAGMA wal_autocheckpoint = 1000"); });
            return;
        }
        std::unique_lock<std::mutex> l(mutex_);
        while (!parar_) {
            cambio_.wait_for(l, opciones_.periodo, [this] { return parar_; });
            if (parar_) break;
            l.unlock();
            tal_vez_punto(*propia, std::chrono::steady_clock::now());
            l.lock();
        }
        propia_ = nullptr;
    } catch (...) {
        // The command connection goes on without its upkeep: SQLite's own limits still hold.
        std::lock_guard<std::mutex> l(mutex_);
        precargado_ = true;
        cambio_.notify_all();
    }
}

}  // namespace pos::almacen
