#include "almacen/mantenimiento.hpp"

#include <optional>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>
#include <utility>

#include "almacen/preparar.hpp"

namespace pos::almacen {

Mantenimiento::Mantenimiento(Base& base, std::string ruta, std::vector<Lectura> lecturas, EnBase en_base,
                             OpcionesMantenimiento opciones)
    : ruta_(std::move(ruta)), lecturas_(std::move(lecturas)), en_base_(std::move(en_base)), opciones_(opciones),
      escrituras_(base.escrituras()) {
    (void)base.ejecutar_lote("PRAGMA wal_autocheckpoint = 0; PRAGMA journal_size_limit = " +
                             std::to_string(kLimiteWal));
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

void Mantenimiento::tal_vez_punto(Base& propia, std::chrono::steady_clock::time_point ahora) {
    const std::uint64_t escrituras = escrituras_->load();
    if (escrituras != vistas_) {
        sin_copiar_ += escrituras - vistas_;
        vistas_ = escrituras;
        ultima_escritura_ = ahora;
    }
    if (sin_copiar_ == 0) return;
    if (ahora - ultima_escritura_ < opciones_.ocio && sin_copiar_ < opciones_.maximo_commits) return;
    int marcos = 0, copiados = 0;
    const int rc = sqlite3_wal_checkpoint_v2(propia.crudo(), "main", SQLITE_CHECKPOINT_PASSIVE, &marcos, &copiados);
    if (rc != SQLITE_OK) return;
    puntos_.fetch_add(1);
    {
        std::lock_guard<std::mutex> l(mutex_);
        ultimo_ = PuntoDeControl{marcos, copiados};
    }
    cambio_.notify_all();
    // A reader still on older frames keeps some back: the next look tries again.
    if (copiados >= marcos) sin_copiar_ = 0;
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
