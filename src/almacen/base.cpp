/*
 * Holds one SQLite connection together with its reusable statements and the in-memory data derived
 * from its tables. A statement taken through preparar leaves the cache while in use and returns
 * when destroyed, so Sentencia and Base hand it back and forth. SQLite's hooks carry row changes,
 * commits and rollbacks into a heap-held Derivados, which feeds the derived objects, the journal
 * and the counters behind marca. Those hooks point at Derivados, so they must be cleared before it
 * is freed. Failures travel as values holding SQLite's text.
 */
#include "almacen/base.hpp"

namespace pos::almacen {

std::string error_a_texto(sqlite3* db, int rc) {
    // Without a handle, or when the handle records no error, the text is built from the code: a
    // null db and 7 give "Error code 7: out of memory".
    if (db && sqlite3_errcode(db) != SQLITE_OK) {
        const char* msg = sqlite3_errmsg(db);
        if (msg && *msg) return msg;
    }
    return "Error code " + std::to_string(rc) + ": " + sqlite3_errstr(rc);
}

// --- Sentencia ---------------------------------------------------------------

Sentencia& Sentencia::operator=(Sentencia&& o) noexcept {
    if (this == &o) return *this;
    this->~Sentencia();
    base_ = std::exchange(o.base_, nullptr);
    st_ = std::exchange(o.st_, nullptr);
    sql_ = std::move(o.sql_);
    cache_ = o.cache_;
    return *this;
}

Sentencia::~Sentencia() {
    if (!st_) return;
    if (cache_ && base_) {
        // The reset ends any read the statement still holds open; clearing then sets its
        // parameters to NULL for whoever takes it from the cache next.
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        base_->devolver(std::move(sql_), st_);
    } else {
        sqlite3_finalize(st_);
    }
    st_ = nullptr;
}

Error Sentencia::error_sqlite(int rc) const {
    return Error{error_a_texto(sqlite3_db_handle(st_), rc)};
}

Error Sentencia::error_columna(int idx, const char* esperado) const {
    const char* nombre = sqlite3_column_name(st_, idx);
    static const char* tipos[] = {"", "Integer", "Real", "Text", "Blob", "Null"};
    // SQLite numbers its types 1 to 5 in the order of the table above. A NULL in column 0, named
    // total and read as an integer, gives "Invalid column type Null at index: 0, name: total
    // (expected i64)".
    const int t = sqlite3_column_type(st_, idx);
    return Error{std::string("Invalid column type ") + tipos[t >= 1 && t <= 5 ? t : 0] + " at index: " +
                 std::to_string(idx) + ", name: " + (nombre ? nombre : "") + " (expected " + esperado + ")"};
}

Hecho Sentencia::ligar(int idx, std::nullptr_t) {
    if (int rc = sqlite3_bind_null(st_, idx); rc != SQLITE_OK) return error_sqlite(rc);
    return {};
}
Hecho Sentencia::ligar(int idx, std::int64_t v) {
    if (int rc = sqlite3_bind_int64(st_, idx, v); rc != SQLITE_OK) return error_sqlite(rc);
    return {};
}
Hecho Sentencia::ligar(int idx, double v) {
    if (int rc = sqlite3_bind_double(st_, idx, v); rc != SQLITE_OK) return error_sqlite(rc);
    return {};
}
Hecho Sentencia::ligar(int idx, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the viewed text may be gone
    // before the statement runs.
    if (int rc = sqlite3_bind_text64(st_, idx, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8); rc != SQLITE_OK)
        return error_sqlite(rc);
    return {};
}

Resultado<Sentencia> Sentencia::preparar(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                      nullptr);
    if (rc != SQLITE_OK) return fallo(error_a_texto(db, rc));
    return Sentencia(nullptr, st, std::string(sql), false);
}

void Sentencia::reiniciar() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

Resultado<bool> Sentencia::paso() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The text is taken before the reset, which ends the failed run.
    Error e = error_sqlite(rc);
    sqlite3_reset(st_);
    return e;
}

Resultado<std::int64_t> Sentencia::ejecutar() {
    POS_ASIGNAR(bool fila, paso());
    if (fila) {
        sqlite3_reset(st_);
        return fallo("Execute returned results - did you mean to call query?");
    }
    // This counts the last INSERT, UPDATE or DELETE finished on the connection; after another kind
    // of statement it repeats an earlier figure.
    return static_cast<std::int64_t>(sqlite3_changes64(sqlite3_db_handle(st_)));
}

bool Sentencia::es_nula(int idx) const { return sqlite3_column_type(st_, idx) == SQLITE_NULL; }
int Sentencia::columnas() const { return sqlite3_column_count(st_); }

// --- Derived data ------------------------------------------------------------

Resultado<Sentencia*> preparar_una_vez(sqlite3* db, std::optional<Sentencia>& st, std::string_view sql) {
    // Only the first call reads `sql`; later ones reuse what `st` holds, so each slot must stay
    // with one query. The pointer returned lasts as long as that slot keeps its statement.
    if (!st) {
        POS_ASIGNAR(auto nueva, Sentencia::preparar(db, sql));
        st.emplace(std::move(nueva));
    }
    st->reiniciar();
    return &*st;
}

void responder_con_consulta(sqlite3* db, std::optional<Sentencia>& st, std::string_view sql, sqlite3_context* ctx,
                            sqlite3_value* argumento) {
    auto lista = preparar_una_vez(db, st, sql);
    if (!lista) {
        sqlite3_result_error(ctx, lista.error().c_str(), -1);
        return;
    }
    sqlite3_stmt* crudo = (*lista)->crudo();
    sqlite3_bind_value(crudo, 1, argumento);
    const int rc = sqlite3_step(crudo);
    if (rc == SQLITE_ROW) {
        // SQLite copies the value into the result, so the reset at the end may discard the row.
        sqlite3_result_value(ctx, sqlite3_column_value(crudo, 0));
    } else if (rc == SQLITE_DONE) {
        sqlite3_result_null(ctx);
    } else {
        const std::string texto = error_a_texto(db, rc);
        sqlite3_result_error(ctx, texto.c_str(), -1);
        // Must follow the text: sqlite3_result_error sets the code back to SQLITE_ERROR.
        sqlite3_result_error_code(ctx, rc);
    }
    (*lista)->reiniciar();
}

Resultado<bool> VersionDatos::cambio() {
    // Inside a read transaction (a memo asked from within a statement, as for every row of a
    // report) the pager's own counter tells at no cost whether anything changed since the
    // last look; only when it moved does the pragma say whether another connection did it.
    unsigned pagina = 0;
    const bool leyendo = sqlite3_txn_state(db_, "main") >= SQLITE_TXN_READ &&
                         sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &pagina) == SQLITE_OK;
    if (leyendo && ultima_ && pagina_ == pagina) return false;
    POS_ASIGNAR(Sentencia* st, preparar_una_vez(db_, st_, "PRAGMA data_version"));
    POS_ASIGNAR(const bool hay, st->paso());
    if (!hay) return fallo(kSinFilas);
    POS_ASIGNAR(const std::int64_t version, st->columna<std::int64_t>(0));
    st->reiniciar();
    const bool distinta = ultima_ != version;
    ultima_ = version;
    if (leyendo) pagina_ = pagina;
    else pagina_.reset();
    return distinta;
}

bool lectura_estable(sqlite3* db) {
    if (sqlite3_get_autocommit(db) == 0) return false;
    for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st)) {
        // Outside an explicit transaction, a writing statement commits only when it finishes, so
        // one stepped halfway has changes still pending. Running reads do not matter.
        if (sqlite3_stmt_busy(st) && !sqlite3_stmt_readonly(st)) return false;
    }
    return true;
}

void Base::al_cambiar_fila(void* datos, int operacion, const char* esquema, const char* tabla,
                           sqlite3_int64 rowid) {
    // Changes in temp or attached databases are ignored. This runs inside sqlite3_step, so the
    // fila_cambiada it calls must not prepare or step statements on this connection.
    if (std::string_view(esquema) != "main") return;
    auto* derivados = static_cast<Derivados*>(datos);
    derivados->anotar(operacion, tabla, rowid);
    for (auto& [clave, d] : derivados->lista) d->fila_cambiada(operacion, tabla, rowid);
}

void Base::abrir_diario() {
    derivados_->diario.clear();
    derivados_->diario_abierto = true;
    derivados_->diario_desbordado = false;
}

void Base::cerrar_diario() {
    derivados_->diario_abierto = false;
    derivados_->diario_desbordado = false;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity
    // of up to 200,000 entries.
    std::vector<Derivados::Suceso>().swap(derivados_->diario);
}

// Ask this before repetir_diario: the entry past the bound empties the journal, and a replay would
// then tell the memo nothing.
bool Base::diario_completo() const { return derivados_->diario_abierto && !derivados_->diario_desbordado; }

void Base::repetir_diario(Derivado& d) const {
    for (const auto& s : derivados_->diario) {
        if (s.operacion == Derivados::kDeshecha) d.transaccion_deshecha();
        else d.fila_cambiada(s.operacion, s.tabla, s.rowid);
    }
}

void Base::al_deshacer(void* datos) {
    auto* derivados = static_cast<Derivados*>(datos);
    // Rollbacks count as well, so marks taken before and after one differ.
    derivados->escrituras->fetch_add(1);
    derivados->anotar(Derivados::kDeshecha, "", 0);
    for (auto& [clave, d] : derivados->lista) d->transaccion_deshecha();
}

int Base::al_confirmar(void* datos) {
    static_cast<Derivados*>(datos)->escrituras->fetch_add(1);
    // Zero lets the commit go ahead; any other value would turn it into a rollback.
    return 0;
}

Resultado<std::optional<Marca>> Base::marca() {
    if (!lectura_estable(db_)) return std::optional<Marca>{};
    // With 4 own writes and data_version 2 the mark is {4, 2}. A commit here makes it {5, 2}; one
    // by another connection changes the second number instead.
    POS_ASIGNAR(const std::int64_t ajenas, valor<std::int64_t>("PRAGMA data_version"));
    return std::optional<Marca>(Marca{derivados_->escrituras->load(), ajenas});
}

std::shared_ptr<const std::atomic<std::uint64_t>> Base::escrituras() const { return derivados_->escrituras; }

int Base::al_escribir_wal(void* datos, sqlite3*, const char* esquema, int marcos) {
    if (std::string_view(esquema) == "main") static_cast<Derivados*>(datos)->marcos_wal->store(marcos);
    // An error code here would reach the statement whose commit called the hook.
    return SQLITE_OK;
}

std::shared_ptr<const std::atomic<std::int64_t>> Base::seguir_wal() {
    sqlite3_wal_hook(db_, &Base::al_escribir_wal, derivados_.get());
    // Reads 0 until this connection next commits to the WAL of main.
    return derivados_->marcos_wal;
}

Derivado* Base::buscar_derivado(const void* clave) const {
    if (!derivados_) return nullptr;
    for (const auto& [k, d] : derivados_->lista) {
        if (k == clave) return d.get();
    }
    return nullptr;
}

Derivado& Base::agregar_derivado(const void* clave, std::unique_ptr<Derivado> d) {
    // Duplicate keys are not checked; derivado() searches first. The returned reference survives
    // growth of the list, since each object sits behind its own pointer.
    derivados_->lista.emplace_back(clave, std::move(d));
    return *derivados_->lista.back().second;
}

// --- Base --------------------------------------------------------------------

Resultado<Base> Base::abrir(const std::string& ruta, bool crear) {
    sqlite3* db = nullptr;
    const int flags =
        SQLITE_OPEN_READWRITE | (crear ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(ruta.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string texto = error_a_texto(db, rc);
        // A failed open can still yield a handle that must be closed, and its message has to be
        // read first.
        sqlite3_close_v2(db);
        return fallo(std::move(texto));
    }
    // Callers that compare codes must mask them: 1032 & 0xff is 8, SQLITE_READONLY.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    // The product search scans the whole catalogue on every keystroke; SQLite's default
    // 2 MB page cache does not hold 50,000 products.
    sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
    Base base(db);
    base.derivados_ = std::make_unique<Derivados>();
    sqlite3_update_hook(db, &Base::al_cambiar_fila, base.derivados_.get());
    sqlite3_rollback_hook(db, &Base::al_deshacer, base.derivados_.get());
    sqlite3_commit_hook(db, &Base::al_confirmar, base.derivados_.get());
    return base;
}

Base::Base(Base&& o) noexcept
    : db_(std::exchange(o.db_, nullptr)), cache_(std::move(o.cache_)), derivados_(std::move(o.derivados_)) {}

Base& Base::operator=(Base&& o) noexcept {
    if (this != &o) {
        cerrar();
        db_ = std::exchange(o.db_, nullptr);
        cache_ = std::move(o.cache_);
        derivados_ = std::move(o.derivados_);
    }
    return *this;
}

Base::~Base() { cerrar(); }

void Base::cerrar() {
    // Derived data holds statements of its own on the connection.
    if (derivados_ && db_) {
        // Cleared first, so that no hook can reach Derivados once it is freed below.
        sqlite3_update_hook(db_, nullptr, nullptr);
        sqlite3_rollback_hook(db_, nullptr, nullptr);
        sqlite3_commit_hook(db_, nullptr, nullptr);
        sqlite3_wal_hook(db_, nullptr, nullptr);
    }
    derivados_.reset();
    for (auto& [sql, st] : cache_) sqlite3_finalize(st);
    cache_.clear();
    // With statements still alive, sqlite3_close_v2 puts off the real close until the last is
    // finalized.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

Hecho Base::ejecutar_lote(std::string_view sql) {
    // sqlite3_exec needs a terminating NUL, which a view does not promise.
    std::string texto(sql);
    char* msg = nullptr;
    const int rc = sqlite3_exec(db_, texto.c_str(), nullptr, nullptr, &msg);
    if (rc == SQLITE_OK) return {};
    std::string err = msg && *msg ? std::string(msg) : error_a_texto(db_, rc);
    sqlite3_free(msg);
    return fallo(std::move(err));
}

Resultado<Sentencia> Base::preparar(std::string_view sql) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->first == sql) {
            // The entry leaves the cache while in use, so asking for the same SQL meanwhile
            // prepares a second statement instead of sharing one in mid-run.
            Sentencia s(this, it->second, std::move(it->first), true);
            cache_.erase(it);
            return s;
        }
    }
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &st, nullptr);
    if (rc != SQLITE_OK) return fallo(error_a_texto(db_, rc));
    return Sentencia(this, st, std::string(sql), true);
}

Resultado<Sentencia> Base::preparar_sin_cache(std::string_view sql) {
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st, nullptr);
    if (rc != SQLITE_OK) return fallo(error_a_texto(db_, rc));
    return Sentencia(this, st, std::string(sql), false);
}

void Base::devolver(std::string sql, sqlite3_stmt* st) {
    // A cached statement may come back after its Base was closed or moved from; it is finalized
    // then. The Base object itself must still exist.
    if (!db_) {
        sqlite3_finalize(st);
        return;
    }
    cache_.emplace_front(std::move(sql), st);
    // New arrivals go in front, so when a seventeenth comes in, the one returned longest ago is
    // finalized.
    while (cache_.size() > kCapacidadCache) {
        sqlite3_finalize(cache_.back().second);
        cache_.pop_back();
    }
}

}  // namespace pos::almacen
