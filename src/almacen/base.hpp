#pragma once
// The one SQLite connection of the process: a thin RAII layer over the C API with a
// cache of prepared statements, typed binding and reading, the transaction helper, and
// the slots where higher layers keep data derived from the tables in step with them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "resultado.hpp"

namespace pos::almacen {

// Texts of failures of this layer itself (not of SQLite).
inline constexpr const char* kSinFilas = "Query returned no rows";

// The text of the connection's last failure: SQLite's message, or
// "Error code N: description" when it gave none.
std::string error_a_texto(sqlite3* db, int rc);

class Base;

// A prepared statement. When taken from the connection's cache it goes back there
// (reset, bindings cleared) when destroyed.
class Sentencia {
public:
    Sentencia() = default;
    Sentencia(Sentencia&& o) noexcept { *this = std::move(o); }
    Sentencia& operator=(Sentencia&& o) noexcept;
    Sentencia(const Sentencia&) = delete;
    Sentencia& operator=(const Sentencia&) = delete;
    ~Sentencia();

    Hecho ligar(int idx, std::nullptr_t);
    Hecho ligar(int idx, std::int64_t v);
    Hecho ligar(int idx, int v) { return ligar(idx, static_cast<std::int64_t>(v)); }
    Hecho ligar(int idx, std::uint32_t v) { return ligar(idx, static_cast<std::int64_t>(v)); }
    Hecho ligar(int idx, bool v) { return ligar(idx, static_cast<std::int64_t>(v ? 1 : 0)); }
    Hecho ligar(int idx, double v);
    Hecho ligar(int idx, std::string_view v);
    Hecho ligar(int idx, const std::string& v) { return ligar(idx, std::string_view(v)); }
    Hecho ligar(int idx, const char* v) { return ligar(idx, std::string_view(v)); }
    template <class T>
    Hecho ligar(int idx, const std::optional<T>& v) {
        if (!v) return ligar(idx, nullptr);
        return ligar(idx, *v);
    }

    // Binds ?1.. ?N in order; the count must match the statement's parameters.
    template <class... A>
    Hecho ligar_todos(const A&... args);

    // A statement of its own on a raw connection, finalized when destroyed: for data kept
    // beside the tables, which must not depend on where its Base lives.
    static Resultado<Sentencia> preparar(sqlite3* db, std::string_view sql);

    // Ready to run again: reset, bindings cleared.
    void reiniciar();

    // One step: true when a row is ready, false when the statement is done.
    Resultado<bool> paso();
    // Steps to the end; a statement that yields rows is a failure.
    Resultado<std::int64_t> ejecutar();

    // Column readers of the current row; the type must match the stored value
    // (NULL only for optional columns, INTEGER for integers, TEXT for texts).
    template <class T>
    Resultado<T> columna(int idx) const;
    bool es_nula(int idx) const;
    int columnas() const;

    sqlite3_stmt* crudo() const { return st_; }

private:
    friend class Base;
    Sentencia(Base* base, sqlite3_stmt* st, std::string sql, bool cache)
        : base_(base), st_(st), sql_(std::move(sql)), cache_(cache) {}
    Error error_columna(int idx, const char* esperado) const;
    Error error_sqlite(int rc) const;

    Base* base_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
    std::string sql_;
    bool cache_ = false;
};

// Data that a higher layer derives from the tables and keeps in memory with the connection
// (a memo of a ledger's sums, the folded names of the catalogue). The connection tells it
// of its own writes as they happen; a write by another connection shows only as a new
// data_version, which the holder checks before it answers from memory.
class Derivado {
public:
    virtual ~Derivado() = default;
    // SQLite's update hook for a table of "main": a row was inserted, changed or deleted by
    // this connection. The statement or its transaction may still be undone, and rows that
    // REPLACE removes are not reported.
    virtual void fila_cambiada(int operacion, std::string_view tabla, std::int64_t rowid) = 0;
    // The open transaction was rolled back.
    virtual void transaccion_deshecha() = 0;
};

// What a memo read on another connection (its own read transaction), handed to the command
// connection's memo once the tables are known to be as that connection read them, but for the
// command connection's own writes since, which it then replays to the memo (repetir_diario).
using Adopcion = std::function<void(Base&)>;

// The connection's view of what has been written: its own commits and rollbacks counted, and
// PRAGMA data_version for the others'. Two equal marks taken while no transaction was open
// mean the tables did not change between them.
struct Marca {
    std::uint64_t propias = 0;
    std::int64_t ajenas = 0;
    bool operator==(const Marca&) const = default;
};

// The text of a column of the current row, as SQLite holds it (empty for NULL).
inline std::string_view texto_de_columna(sqlite3_stmt* st, int idx) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, idx));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st, idx))) : std::string_view();
}

// `st`, prepared on `db` at its first use, reset and ready for this one.
Resultado<Sentencia*> preparar_una_vez(sqlite3* db, std::optional<Sentencia>& st, std::string_view sql);

// The body of an SQL function that a query bound to its one argument answers: the first column
// of its first row, NULL when it has none, or the query's own error.
void responder_con_consulta(sqlite3* db, std::optional<Sentencia>& st, std::string_view sql, sqlite3_context* ctx,
                            sqlite3_value* argumento);

// Watches PRAGMA data_version, which changes exactly when another connection has committed.
class VersionDatos {
public:
    explicit VersionDatos(sqlite3* db) : db_(db) {}
    // Whether another connection has committed since the last call; true at the first.
    Resultado<bool> cambio();

private:
    sqlite3* db_;
    std::optional<Sentencia> st_;
    std::optional<std::int64_t> ultima_;
    std::optional<unsigned> pagina_;  // the pager's counter when ultima_ was read, inside a read
};

// True when what the tables hold now is committed and no statement is writing: no
// transaction is open and no statement that writes is running.
bool lectura_estable(sqlite3* db);

class Base {
public:
    // Opens read-write, created when missing (unless `crear` is false), URI names, no SQLite
    // mutex; extended codes and a 5 s busy timeout. A file it may only read is opened for
    // reading (`solo_lectura`).
    static Resultado<Base> abrir(const std::string& ruta, bool crear = true);

    Base(Base&&) noexcept;
    Base& operator=(Base&&) noexcept;
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;
    ~Base();

    sqlite3* crudo() const { return db_; }

    // A batch of statements outside the cache (migrations, pragmas).
    Hecho ejecutar_lote(std::string_view sql);

    // From the 16-entry cache (least recently used goes first).
    Resultado<Sentencia> preparar(std::string_view sql);
    // A statement of its own, finalized when destroyed.
    Resultado<Sentencia> preparar_sin_cache(std::string_view sql);

    // Runs one statement with its parameters; answers the number of changed rows.
    template <class... A>
    Resultado<std::int64_t> ejecutar(std::string_view sql, const A&... args);

    // Exactly one row required ("Query returned no rows" otherwise).
    template <class... C, class... A>
    Resultado<std::tuple<C...>> fila(std::string_view sql, const A&... args);
    // None when there is no row.
    template <class... C, class... A>
    Resultado<std::optional<std::tuple<C...>>> fila_opcional(std::string_view sql, const A&... args);
    // Every row.
    template <class... C, class... A>
    Resultado<std::vector<std::tuple<C...>>> filas(std::string_view sql, const A&... args);
    // A single value of a single row.
    template <class C, class... A>
    Resultado<C> valor(std::string_view sql, const A&... args);

    // The connection's one `T`, made as T(crudo()) at the first call and kept until the
    // connection closes; from then on it hears of every row this connection changes.
    template <class T>
    T& derivado();

    bool en_transaccion() const { return sqlite3_get_autocommit(db_) == 0; }
    // The file was opened for reading alone: every write will fail.
    bool solo_lectura() const { return sqlite3_db_readonly(db_, "main") == 1; }

    // The mark of now; none while a transaction is open or a statement writes.
    Resultado<std::optional<Marca>> marca();
    // How many transactions this connection has committed or rolled back, readable from any
    // thread while the connection lives (by whoever holds the pointer, after too).
    std::shared_ptr<const std::atomic<std::uint64_t>> escrituras() const;
    // From now on, the frames in the WAL after each commit of this connection, readable from
    // any thread as escrituras() is. It takes SQLite's WAL hook, so the automatic checkpoint,
    // which works through the same hook, stops.
    std::shared_ptr<const std::atomic<std::int64_t>> seguir_wal();
    std::int64_t ultimo_rowid() const { return sqlite3_last_insert_rowid(db_); }

    // The journal of what this connection writes: from abrir_diario on, every row it changes
    // and every rollback, in order, so that a memo read on another connection at that moment
    // can be brought to now (repetir_diario) instead of read again.
    void abrir_diario();
    void cerrar_diario();
    // Whether the journal is open and holds everything since it opened (it stops past a bound).
    bool diario_completo() const;
    // Tells `d` what the journal holds, as it would have heard it as it happened.
    void repetir_diario(Derivado& d) const;
    // Whether another connection is reading at start what the memos hold, to hand it over: a
    // request may then answer without its memo rather than build it too.
    bool precargando() const { return derivados_->precargando; }
    void marcar_precarga(bool en_curso) { derivados_->precargando = en_curso; }
    std::string texto_error(int rc) const { return error_a_texto(db_, rc); }

private:
    friend class Sentencia;
    // Where the hooks lead; on the heap, so that a moved Base keeps it in place.
    struct Derivados {
        std::vector<std::pair<const void*, std::unique_ptr<Derivado>>> lista;
        std::shared_ptr<std::atomic<std::uint64_t>> escrituras = std::make_shared<std::atomic<std::uint64_t>>(0);
        std::shared_ptr<std::atomic<std::int64_t>> marcos_wal = std::make_shared<std::atomic<std::int64_t>>(0);
        struct Suceso {
            int operacion;  // SQLite's, or kDeshecha
            std::string tabla;
            std::int64_t rowid;
        };
        static constexpr int kDeshecha = -1;
        static constexpr std::size_t kMaxDiario = 200000;
        bool diario_abierto = false, diario_desbordado = false, precargando = false;
        std::vector<Suceso> diario;
        void anotar(int operacion, const char* tabla, std::int64_t rowid) {
            if (!diario_abierto || diario_desbordado) return;
            if (diario.size() >= kMaxDiario) {
                diario_desbordado = true;
                diario.clear();
                return;
            }
            diario.push_back(Suceso{operacion, tabla, rowid});
        }
    };

    explicit Base(sqlite3* db) : db_(db) {}
    void devolver(std::string sql, sqlite3_stmt* st);
    void cerrar();
    static void al_cambiar_fila(void* datos, int operacion, const char* esquema, const char* tabla,
                                sqlite3_int64 rowid);
    static void al_deshacer(void* datos);
    static int al_confirmar(void* datos);
    static int al_escribir_wal(void* datos, sqlite3* db, const char* esquema, int marcos);
    Derivado* buscar_derivado(const void* clave) const;
    Derivado& agregar_derivado(const void* clave, std::unique_ptr<Derivado> d);

    static constexpr std::size_t kCapacidadCache = 16;
    sqlite3* db_ = nullptr;
    std::list<std::pair<std::string, sqlite3_stmt*>> cache_;  // front = most recent
    std::unique_ptr<Derivados> derivados_;
};

// Runs `f` between "BEGIN DEFERRED" and "COMMIT". On its failure, or a failed COMMIT,
// rolls back (only if still inside a transaction, ignoring a failed ROLLBACK) and
// answers the text that stopped it. An exception rolls back too and goes on.
template <class F>
auto transaccion(Base& base, F&& f) -> decltype(f());

// ---------------------------------------------------------------------------------
// Templates.

namespace detalle {
template <class T>
struct es_opcional : std::false_type {};
template <class T>
struct es_opcional<std::optional<T>> : std::true_type {};
}  // namespace detalle

template <class... A>
Hecho Sentencia::ligar_todos(const A&... args) {
    const int esperados = sqlite3_bind_parameter_count(st_);
    if (esperados != static_cast<int>(sizeof...(A))) {
        return fallo("Wrong number of parameters passed to query. Got " + std::to_string(sizeof...(A)) +
                     ", needed " + std::to_string(esperados));
    }
    int idx = 0;
    Hecho r;
    ((r ? (r = ligar(++idx, args), 0) : 0), ...);
    return r;
}

template <class T>
Resultado<T> Sentencia::columna(int idx) const {
    const int tipo = sqlite3_column_type(st_, idx);
    if constexpr (detalle::es_opcional<T>::value) {
        if (tipo == SQLITE_NULL) return T{};
        auto v = columna<typename T::value_type>(idx);
        if (!v) return v.error_obj();
        return T{std::move(*v)};
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (tipo != SQLITE_TEXT) return error_columna(idx, "String");
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, idx));
        return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, idx)));
    } else if constexpr (std::is_same_v<T, bool>) {
        if (tipo != SQLITE_INTEGER) return error_columna(idx, "bool");
        return sqlite3_column_int64(st_, idx) != 0;
    } else if constexpr (std::is_same_v<T, double>) {
        if (tipo != SQLITE_FLOAT && tipo != SQLITE_INTEGER) return error_columna(idx, "f64");
        return sqlite3_column_double(st_, idx);
    } else if constexpr (std::is_integral_v<T>) {
        if (tipo != SQLITE_INTEGER) return error_columna(idx, "i64");
        const std::int64_t v = sqlite3_column_int64(st_, idx);
        if constexpr (!std::is_same_v<T, std::int64_t>) {
            if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                return fallo("Integer " + std::to_string(v) + " out of range at index " + std::to_string(idx));
            }
        }
        return static_cast<T>(v);
    } else {
        static_assert(sizeof(T) == 0, "tipo de columna no soportado");
    }
}

namespace detalle {
template <class... C, std::size_t... I>
Resultado<std::tuple<C...>> leer_fila(const Sentencia& st, std::index_sequence<I...>) {
    std::tuple<std::optional<C>...> partes;
    std::optional<Error> err;
    auto leer_una = [&](auto& destino, int idx) {
        if (err) return;
        using T = typename std::decay_t<decltype(destino)>::value_type;
        auto r = st.template columna<T>(idx);
        if (!r) { err = r.error_obj(); return; }
        destino = std::move(*r);
    };
    (leer_una(std::get<I>(partes), static_cast<int>(I)), ...);
    if (err) return *err;
    return std::tuple<C...>(std::move(*std::get<I>(partes))...);
}
}  // namespace detalle

template <class... A>
Resultado<std::int64_t> Base::ejecutar(std::string_view sql, const A&... args) {
    POS_ASIGNAR(auto st, preparar(sql));
    POS_PROPAGAR(st.ligar_todos(args...));
    return st.ejecutar();
}

template <class... C, class... A>
Resultado<std::optional<std::tuple<C...>>> Base::fila_opcional(std::string_view sql, const A&... args) {
    POS_ASIGNAR(auto st, preparar(sql));
    POS_PROPAGAR(st.ligar_todos(args...));
    POS_ASIGNAR(bool hay, st.paso());
    if (!hay) return std::optional<std::tuple<C...>>{};
    POS_ASIGNAR(auto f, (detalle::leer_fila<C...>(st, std::index_sequence_for<C...>{})));
    return std::optional<std::tuple<C...>>(std::move(f));
}

template <class... C, class... A>
Resultado<std::tuple<C...>> Base::fila(std::string_view sql, const A&... args) {
    POS_ASIGNAR(auto f, (fila_opcional<C...>(sql, args...)));
    if (!f) return fallo(kSinFilas);
    return std::move(*f);
}

template <class... C, class... A>
Resultado<std::vector<std::tuple<C...>>> Base::filas(std::string_view sql, const A&... args) {
    POS_ASIGNAR(auto st, preparar(sql));
    POS_PROPAGAR(st.ligar_todos(args...));
    std::vector<std::tuple<C...>> out;
    for (;;) {
        POS_ASIGNAR(bool hay, st.paso());
        if (!hay) break;
        POS_ASIGNAR(auto f, (detalle::leer_fila<C...>(st, std::index_sequence_for<C...>{})));
        out.push_back(std::move(f));
    }
    return out;
}

template <class C, class... A>
Resultado<C> Base::valor(std::string_view sql, const A&... args) {
    POS_ASIGNAR(auto f, (fila<C>(sql, args...)));
    return std::move(std::get<0>(f));
}

namespace detalle {
template <class T>
const void* clave_derivado() {
    static const char clave = 0;
    return &clave;
}
}  // namespace detalle

template <class T>
T& Base::derivado() {
    const void* clave = detalle::clave_derivado<T>();
    if (Derivado* d = buscar_derivado(clave)) return static_cast<T&>(*d);
    return static_cast<T&>(agregar_derivado(clave, std::make_unique<T>(db_)));
}

template <class F>
auto transaccion(Base& base, F&& f) -> decltype(f()) {
    auto deshacer = [&base] {
        if (base.en_transaccion()) (void)base.ejecutar_lote("ROLLBACK");
    };
    if (auto r = base.ejecutar_lote("BEGIN DEFERRED"); !r) return r.error_obj();
    try {
        auto r = f();
        if (!r) {
            deshacer();
            return r;
        }
        if (auto c = base.ejecutar_lote("COMMIT"); !c) {
            deshacer();
            return c.error_obj();
        }
        return r;
    } catch (...) {
        deshacer();
        throw;
    }
}

}  // namespace pos::almacen
