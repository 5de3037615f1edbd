#include "almacen/mantenimiento.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "almacen/preparar.hpp"

namespace pos::almacen {

namespace {

// Frames the passive copies in a row may leave before the last one runs under the lock: a
// few commits' worth. More than the most it ever copies under the lock, after which the
// catch-up waits for the next look instead.
constexpr std::int64_t kPocosMarcos = 256;
constexpr std::int64_t kMasBajoCerrojo = 1024;
constexpr int kPasadas = 8;
// The slices of the bound copied and flushed as the WAL fills.
constexpr std::int64_t kTramos = 4;
// Start-up readings tried: again at once after one that gave way to the WAL's bound, once the
// till is idle after one that another connection's write made useless.
constexpr int kIntentos = 8;
// The reading looks at the command connection's commits every so many SQLite instructions.
constexpr int kInstruccionesPorMirada = 1000;
// How long the reading stands aside after each commit it sees: about a sale's own time.
constexpr std::chrono::milliseconds kPasoAVentas{2};

std::optional<Base> abrir_propia(const std::string& ruta) {
    auto b = Base::abrir(ruta);
    if (!b) return std::nullopt;
    return std::optional<Base>(std::move(*b));
}

}  // namespace

Mantenimiento::Mantenimiento(Base& base, Base copiador, Base lector, std::vector<Lectura> lecturas, EnBase en_base,
                             OpcionesMantenimiento opciones)
    : Mantenimiento(base, std::optional<Base>(std::move(copiador)), std::optional<Base>(std::move(lector)),
                    std::move(lecturas), std::move(en_base), opciones, 0) {}

Mantenimiento::Mantenimiento(Base& base, const std::string& ruta, std::vector<Lectura> lecturas, EnBase en_base,
                             OpcionesMantenimiento opciones)
    : Mantenimiento(base, abrir_propia(ruta), abrir_propia(ruta), std::move(lecturas), std::move(en_base), opciones,
                    0) {}

Mantenimiento::Mantenimiento(Base& base, std::optional<Base> copiador, std::optional<Base> lector,
                             std::vector<Lectura> lecturas, EnBase en_base, OpcionesMantenimiento opciones, int)
    : copiador_base_(std::move(copiador)), lector_base_(std::move(lector)), lecturas_(std::move(lecturas)),
      en_base_(std::move(en_base)), opciones_(opciones), escrituras_(base.escrituras()),
      marcos_wal_(base.seguir_wal()) {
    (void)base.ejecutar_lote("PRAGMA journal_size_limit = " + std::to_string(opciones_.tope_archivo));
    vistas_ = escrituras_->load();
    ultima_escritura_ = std::chrono::steady_clock::now();
    if (!lecturas_.empty() && lector_base_) base.marcar_precarga(true);
    copiador_ = std::thread([this] { copiar(); });
    lector_ = std::thread([this] { leer(); });
}

Mantenimiento::~Mantenimiento() {
    // A reading still under way stops at its next look.
    parando_.store(true);
    {
        std::lock_guard<std::mutex> l(mutex_);
        parar_ = true;
    }
    cambio_.notify_all();
    if (lector_.joinable()) lector_.join();
    if (copiador_.joinable()) copiador_.join();
}

void Mantenimiento::esperar_precarga() { precargado_.wait(false); }

PuntoDeControl Mantenimiento::ultimo_punto() const {
    std::lock_guard<std::mutex> l(mutex_cifras_);
    return ultimo_;
}

AlDia Mantenimiento::al_dia() const {
    std::lock_guard<std::mutex> l(mutex_cifras_);
    return al_dia_;
}

// --- The reader ----------------------------------------------------------------

int Mantenimiento::ceder(void* yo) {
    auto* m = static_cast<Mantenimiento*>(yo);
    if (m->parando_.load()) return 1;
    if (m->retiene_wal()) {
        m->cedio_ = true;
        return 1;
    }
    // A commit since the last look: sales are coming, and the next one gets the core first. The
    // reading still moves on between them, so it never starves.
    const std::uint64_t e = m->escrituras_->load();
    if (e != m->vistas_lector_) {
        m->vistas_lector_ = e;
        std::this_thread::sleep_for(kPasoAVentas);
    }
    return 0;
}

bool Mantenimiento::retiene_wal() const {
    // Its snapshot keeps the copier from copying the frames after it, and the WAL from starting
    // over: with a slice of them held back, or a WAL near its bound, the copier's catch-up would
    // have all of them to copy at once while the sales go on filling the WAL.
    const std::int64_t marcos = marcos_wal_->load();
    return marcos > limite_lectura_.load() || marcos - marcos_al_leer_.load() > tramo_lectura_.load();
}

bool Mantenimiento::esperar_wal() {
    // The copier starts the WAL over once the reading lets it copy all of it.
    while (!parando_.load()) {
        if (marcos_wal_->load() <= limite_lectura_.load() / 2) return true;
        std::this_thread::sleep_for(opciones_.periodo);
    }
    return false;
}

bool Mantenimiento::bajo_cerrojo(const std::function<void(Base&)>& f) {
    if (parando_.load()) return false;
    encargo_.store(&f);
    estado_encargo_.store(pendiente);
    // Without the copier's mutex: it sees the request at its next look at the latest.
    cambio_.notify_all();
    // The copier runs it; once the upkeep stops, a request it has not taken is withdrawn. Looked
    // at every so often rather than waited for: no lock is shared with the copier.
    int estado = pendiente;
    for (;;) {
        estado = estado_encargo_.load();
        if (estado == corrido || estado == no_corrido) break;
        if (estado == pendiente && parando_.load()) {
            if (estado_encargo_.compare_exchange_strong(estado, no_corrido)) {
                estado = no_corrido;
                break;
            }
            continue;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    encargo_.store(nullptr);
    estado_encargo_.store(libre);
    return estado == corrido;
}

bool Mantenimiento::esperar_ocio() {
    std::uint64_t vistas = escrituras_->load();
    auto desde = std::chrono::steady_clock::now();
    while (!parando_.load()) {
        std::this_thread::sleep_for(opciones_.periodo);
        const auto ahora = std::chrono::steady_clock::now();
        if (const std::uint64_t e = escrituras_->load(); e != vistas) {
            vistas = e;
            desde = ahora;
        } else if (ahora - desde >= opciones_.ocio) {
            return true;
        }
    }
    return false;
}

void Mantenimiento::precargar(Base& propia) {
    // Read in one transaction of the other connection, begun under the command connection's
    // lock together with its journal: a memory read there is what the command connection saw
    // then, and the journal holds every row the command connection changed since. Each memory
    // is handed over as soon as it is read, with the journal replayed to it, so that sales
    // written meanwhile never make a reading useless. Another connection's write does, as
    // nothing tells which rows it changed.
    std::vector<bool> adoptada(lecturas_.size(), false);
    bool esperar = false, ocio = false;
    for (int intento = 0; intento < kIntentos; ++intento) {
        if (esperar && !(ocio ? esperar_ocio() : esperar_wal())) return;
        esperar = ocio = false;
        std::optional<Marca> antes;
        bool leyendo = false;
        if (!bajo_cerrojo([&](Base& base) {
                auto m = base.marca();
                if (!m || !*m) return;
                if (!propia.ejecutar_lote("BEGIN") ||
                    !propia.valor<std::int64_t>("SELECT count(*) FROM sqlite_schema")) {
                    if (propia.en_transaccion()) (void)propia.ejecutar_lote("ROLLBACK");
                    return;
                }
                antes = **m;
                leyendo = true;
                marcos_al_leer_.store(marcos_wal_->load());
                base.abrir_diario();
            })) {
            return;
        }
        if (!leyendo) {
            esperar = ocio = true;
            continue;
        }
        cedio_ = false;
        sqlite3_progress_handler(propia.crudo(), kInstruccionesPorMirada, &Mantenimiento::ceder, this);
        bool bien = true, rechazada = false;
        for (std::size_t k = 0; k < lecturas_.size() && bien; ++k) {
            if (adoptada[k]) continue;
            {
                // What the adoption held (statements of this connection among it) goes at the
                // end of this block, on this thread.
                auto a = lecturas_[k](propia);
                if (!a || parando_.load()) {
                    bien = false;
                    break;
                }
                (void)bajo_cerrojo([&](Base& base) {
                    auto ahora = base.marca();
                    if (!ahora || !*ahora || (*ahora)->ajenas != antes->ajenas || !base.diario_completo()) return;
                    (*a)(base);
                    adoptada[k] = true;
                });
            }
            if (!adoptada[k]) bien = false, rechazada = true;
        }
        sqlite3_progress_handler(propia.crudo(), 0, nullptr, nullptr);
        if (propia.en_transaccion() && !propia.ejecutar_lote("COMMIT")) (void)propia.ejecutar_lote("ROLLBACK");
        (void)bajo_cerrojo([](Base& base) { base.cerrar_diario(); });
        if (parando_.load() || bien) return;
        if (rechazada) {
            esperar = ocio = true;
            continue;
        }
        // Only a reading that gave way to the WAL is tried again: any other failure would fail
        // again. Near the WAL's bound once the copier started it over, otherwise at once, from
        // where the WAL is now.
        if (!cedio_) return;
        cedidas_.fetch_add(1);
        esperar = marcos_wal_->load() > limite_lectura_.load();
    }
}

void Mantenimiento::leer() {
    // This thread never holds the command lock (the copier takes it on its behalf), and its
    // reading gives way to every commit: at the commands' priority it slows a request down at
    // most by its share of a core, and only for the few seconds it takes.
    try {
        std::optional<Base> propia = std::move(lector_base_);
        if (lecturas_.empty()) propia.reset();
        if (propia && !registrar_sin_tildes(*propia)) propia.reset();
        if (propia) {
            // Past the WAL's bound the reading gives way, so that the copier can start it over.
            auto pagina = propia->valor<std::int64_t>("PRAGMA page_size");
            if (!pagina) {
                propia.reset();
            } else {
                const std::int64_t tramo = opciones_.limite_wal / kTramos;
                limite_lectura_.store((opciones_.limite_wal - tramo) / (*pagina + 24));
                tramo_lectura_.store(tramo / (*pagina + 24));
            }
        }
        if (propia) precargar(*propia);
    } catch (...) {
        // The memories are then built by the command connection as it needs them.
    }
    (void)bajo_cerrojo([](Base& base) { base.marcar_precarga(false); });
    precargado_.store(true);
    precargado_.notify_all();
}

// --- The copier ----------------------------------------------------------------

void Mantenimiento::atender_encargo() {
    int esperado = pendiente;
    if (!estado_encargo_.compare_exchange_strong(esperado, tomado)) return;  // withdrawn meanwhile
    bool hecho = false;
    try {
        en_base_(*encargo_.load());
        hecho = true;
    } catch (...) {
    }
    estado_encargo_.store(hecho ? corrido : no_corrido);
}

bool Mantenimiento::punto(Base& propia, PuntoDeControl& p, bool& todo) {
    const std::uint64_t antes = escrituras_->load();
    if (sqlite3_wal_checkpoint_v2(propia.crudo(), "main", SQLITE_CHECKPOINT_PASSIVE, &p.marcos, &p.copiados) !=
        SQLITE_OK) {
        return false;
    }
    // It copied the whole WAL only if nothing was committed while it ran.
    todo = p.copiados >= p.marcos && escrituras_->load() == antes;
    copiados_ = p.copiados;
    puntos_.fetch_add(1);
    std::lock_guard<std::mutex> l(mutex_cifras_);
    ultimo_ = p;
    return true;
}

bool Mantenimiento::asentar(Base& propia) {
    // A passive copy that commits overtook flushes nothing: SQLite flushes pos.db only in the
    // copy that completes, which would then write out all the bulk under the lock. Flushed here
    // instead, through SQLite's own descriptor (closing another one would drop its locks).
    sqlite3_file* archivo = nullptr;
    if (sqlite3_file_control(propia.crudo(), "main", SQLITE_FCNTL_FILE_POINTER, &archivo) != SQLITE_OK || !archivo ||
        !archivo->pMethods) {
        return false;
    }
    return archivo->pMethods->xSync(archivo, SQLITE_SYNC_NORMAL) == SQLITE_OK;
}

void Mantenimiento::tal_vez_punto(Base& propia, std::chrono::steady_clock::time_point ahora) {
    const std::uint64_t escrituras = escrituras_->load();
    if (escrituras != vistas_) {
        sin_copiar_ += escrituras - vistas_;
        vistas_ = escrituras;
        ultima_escritura_ = ahora;
    }
    const std::int64_t marcos = marcos_wal_->load();
    if (marcos < copiados_) copiados_ = 0;  // the WAL started over
    // A commit counts when it begins; one that was still writing when the last copy ran shows
    // only in the frames its end reported.
    if (sin_copiar_ == 0 && marcos <= copiados_) return;
    const bool lleno = marcos > limite_marcos_;
    // Copied and flushed a slice at a time while the WAL fills, so that no flush of pos.db
    // holds up the commits' own for long, and little is left when the WAL reaches its bound.
    const bool tramo = marcos - copiados_ >= limite_marcos_ / kTramos;
    if (!lleno && !tramo && ahora - ultima_escritura_ < opciones_.ocio && sin_copiar_ < opciones_.maximo_commits) {
        return;
    }
    PuntoDeControl p;
    bool todo = false;
    if (!punto(propia, p, todo)) return;
    if (!todo && (lleno || p.marcos > limite_marcos_)) {
        ponerse_al_dia(propia, p);
        return;
    }
    if (!todo && tramo) (void)asentar(propia);
    // A reader still on older frames keeps some back: the next look tries again. Commits that
    // came while it copied count again at the next look.
    if (p.copiados >= p.marcos) sin_copiar_ = 0;
}

void Mantenimiento::ponerse_al_dia(Base& propia, PuntoDeControl p) {
    // Without the lock while each pass leaves many frames behind it (those committed while it
    // copied and flushed), so that the pass under the lock copies and flushes only a few.
    bool todo = false;
    std::int64_t quedan = 0;
    for (int pasada = 0;; ++pasada) {
        if (!asentar(propia)) return;
        quedan = std::max<std::int64_t>(0, marcos_wal_->load() - p.copiados);
        if (quedan <= kPocosMarcos || pasada + 1 >= kPasadas) break;
        const int copiados = p.copiados;
        if (!punto(propia, p, todo)) return;
        if (todo) {
            sin_copiar_ = 0;
            return;
        }
        // A reader's snapshot keeps the rest back: the lock would not let it through either.
        if (p.copiados <= copiados) return;
        if (parando_.load()) return;
    }
    // Commits that outrun the copies: the next look tries again rather than hold the lock long,
    // unless the WAL is already past the size its file is cut to (the copier hardly runs): its
    // bound then comes first.
    if (quedan > kMasBajoCerrojo && marcos_wal_->load() <= limite_marcos_archivo_) return;
    bool hecho = false;
    en_base_([&](Base&) {
        // No command runs meanwhile: nothing is committed while it copies, so it copies all.
        const auto desde = std::chrono::steady_clock::now();
        hecho = punto(propia, p, todo) && todo;
        const auto tomado =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - desde);
        std::lock_guard<std::mutex> l(mutex_cifras_);
        ++al_dia_.veces;
        al_dia_.total += tomado;
        al_dia_.maximo = std::max(al_dia_.maximo, tomado);
    });
    // The next commit finds the WAL copied and starts it over.
    if (hecho) sin_copiar_ = 0;
}

void Mantenimiento::copiar() {
    std::optional<Base> propia = std::move(copiador_base_);
    try {
        if (propia) {
            auto pagina = propia->valor<std::int64_t>("PRAGMA page_size");
            if (!pagina) propia.reset();
            // A frame is a page and its 24-byte header.
            else {
                limite_marcos_ = opciones_.limite_wal / (*pagina + 24);
                limite_marcos_archivo_ = opciones_.tope_archivo / (*pagina + 24);
            }
        }
    } catch (...) {
        propia.reset();
    }
    std::unique_lock<std::mutex> l(mutex_);
    if (!propia && !parar_) {
        // The command connection goes on without its upkeep: SQLite's own checkpoint again.
        l.unlock();
        en_base_([](Base& base) { (void)base.ejecutar_lote("PRAGMA wal_autocheckpoint = 1000"); });
        l.lock();
    }
    auto hay_encargo = [this] { return estado_encargo_.load() == pendiente; };
    while (!parar_) {
        cambio_.wait_for(l, opciones_.periodo, [&] { return parar_ || hay_encargo(); });
        if (parar_) break;
        if (hay_encargo()) {
            l.unlock();
            atender_encargo();
            l.lock();
            continue;
        }
        if (!propia) continue;
        l.unlock();
        try {
            tal_vez_punto(*propia, std::chrono::steady_clock::now());
        } catch (...) {
            // The next look tries again.
        }
        l.lock();
    }
    l.unlock();
    propia.reset();
}

}  // namespace pos::almacen
