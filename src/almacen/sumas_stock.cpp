#include "almacen/sumas_stock.hpp"

#include <algorithm>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pos::almacen {
namespace {

// The one query the memo stands for; bound to the product's identifier.
constexpr std::string_view kSuma =
    "SELECT COALESCE(SUM(m.cantidad), 0) FROM movimientos_stock m WHERE m.producto_id = ?1";

// While every quantity and the number of rows stay below 2^31, no partial sum of any product,
// in any order, reaches 2^62: SQLite's SUM cannot overflow and the memo's sums are exact.
constexpr std::int64_t kCota = std::int64_t{1} << 31;

// Served by the partial index of migration 24, which holds exactly these rows.
constexpr std::string_view kAtipicos =
    "SELECT EXISTS (SELECT 1 FROM movimientos_stock"
    " WHERE typeof(cantidad) <> 'integer' OR cantidad NOT BETWEEN -2147483648 AND 2147483647)";

// Two subqueries, so that each reads one end of the table.
constexpr std::string_view kFilas =
    "SELECT (SELECT MIN(rowid) FROM movimientos_stock), (SELECT MAX(rowid) FROM movimientos_stock)";
constexpr std::string_view kFila = "SELECT producto_id, cantidad FROM movimientos_stock WHERE rowid = ?1";

// Past this many unread rows (a bulk load) the memo starts again rather than grow.
constexpr std::size_t kMaxPendientes = 100000;

// Every product's sum at once, from the covering index in the order of its products.
constexpr std::string_view kTodas =
    "SELECT producto_id, SUM(cantidad) FROM movimientos_stock GROUP BY producto_id";

// The memo itself: the sums of the products read so far, brought up to date before each
// answer with the rows this connection inserted since (read again by rowid, so that rows
// undone with their statement or transaction count for nothing), and dropped whole when
// another connection has written, on a rollback, and when the ledger stops being bounded.
struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Sumas = std::unordered_map<std::string, std::int64_t, Hash, std::equal_to<>>;
enum class Libro { desconocido, acotado, sin_cota };

// The bounds of the ledger as medir() reads them: whether it is bounded, and its rowids.
struct Cotas {
    Libro libro = Libro::desconocido;
    std::int64_t menor = 0, mayor = -1;
};
Resultado<Cotas> leer_cotas(sqlite3* db, std::optional<Sentencia>& atipicos, std::optional<Sentencia>& filas);
// Every product's sum, products whose identifier is not text left out.
Resultado<Sumas> leer_todas(sqlite3* db, std::optional<Sentencia>& todas);

class SumasStock : public Derivado {
public:
    explicit SumasStock(sqlite3* db) : db_(db), version_(db) {}

    void fila_cambiada(int operacion, std::string_view tabla, std::int64_t rowid) override;
    void transaccion_deshecha() override;

    // The SQL function's body: the sum as a value, or the query's own error.
    void responder(sqlite3_context* ctx, sqlite3_value* producto_id);

    // Whether the memo answers now and no product's sum can fail (none can overflow), so
    // that a read needs to compute only the stocks it returns. Valid until the next write.
    bool sin_fallas();

    // The products whose sum is below 0, every one of them; none when the memo cannot
    // answer now. Reads the whole ledger once when the memo holds only some products.
    Resultado<std::optional<std::vector<std::string>>> negativos();

    Resultado<std::vector<std::int64_t>> varias(const std::vector<std::string_view>& productos);

    // What precargar_sumas_stock read on another connection, taken as this memo's own.
    void adoptar(const Cotas& cotas, Sumas sumas);

private:
    void vaciar();
    // Brings the memo up to date with the tables; false when it cannot answer now.
    Resultado<bool> al_dia();
    Hecho medir();
    Resultado<bool> absorber();
    Resultado<std::optional<std::int64_t>> desde_memoria(std::string_view producto_id);
    void por_sql(sqlite3_context* ctx, sqlite3_value* producto_id);
    Resultado<std::int64_t> por_consulta(std::string_view producto_id);

    sqlite3* db_;
    VersionDatos version_;
    Libro libro_ = Libro::desconocido;
    std::int64_t menor_ = 0, mayor_ = -1;  // the ledger's rowids lie between them
    Sumas sumas_;
    bool completo_ = false;                 // sumas_ holds every product of the ledger
    std::vector<std::int64_t> pendientes_;  // rowids inserted since the memo last read them

    std::optional<Sentencia> st_suma_, st_fila_, st_atipicos_, st_filas_, st_todas_;
};

Resultado<Cotas> leer_cotas(sqlite3* db, std::optional<Sentencia>& st_atipicos, std::optional<Sentencia>& st_filas) {
    POS_ASIGNAR(Sentencia* atipicos, preparar_una_vez(db, st_atipicos, kAtipicos));
    POS_ASIGNAR(const bool hay, atipicos->paso());
    if (!hay) return fallo(kSinFilas);
    POS_ASIGNAR(const bool alguno, atipicos->columna<bool>(0));
    atipicos->reiniciar();

    POS_ASIGNAR(Sentencia* filas, preparar_una_vez(db, st_filas, kFilas));
    POS_ASIGNAR(const bool hay_filas, filas->paso());
    if (!hay_filas) return fallo(kSinFilas);
    POS_ASIGNAR(const auto menor, filas->columna<std::optional<std::int64_t>>(0));
    POS_ASIGNAR(const auto mayor, filas->columna<std::optional<std::int64_t>>(1));
    filas->reiniciar();

    Cotas c;
    c.menor = menor.value_or(0);
    c.mayor = mayor.value_or(-1);
    c.libro = !alguno && c.mayor - c.menor < kCota ? Libro::acotado : Libro::sin_cota;
    return c;
}

Resultado<Sumas> leer_todas(sqlite3* db, std::optional<Sentencia>& st_todas) {
    POS_ASIGNAR(Sentencia* todas, preparar_una_vez(db, st_todas, kTodas));
    Sumas sumas;
    for (;;) {
        POS_ASIGNAR(const bool hay, todas->paso());
        if (!hay) break;
        sqlite3_stmt* st = todas->crudo();
        // A producto_id that is not text never equals a product's identifier.
        if (sqlite3_column_type(st, 0) != SQLITE_TEXT) continue;
        const std::string_view producto(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                        static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        sumas.emplace(std::string(producto), sqlite3_column_int64(st, 1));
    }
    todas->reiniciar();
    return sumas;
}

void sql_suma_stock(sqlite3_context* ctx, int, sqlite3_value** argv) {
    static_cast<SumasStock*>(sqlite3_user_data(ctx))->responder(ctx, argv[0]);
}

void SumasStock::fila_cambiada(int operacion, std::string_view tabla, std::int64_t rowid) {
    if (tabla != "movimientos_stock" || libro_ != Libro::acotado) return;
    // The ledger is append-only; anything else is a change the memo cannot follow row by row.
    if (operacion != SQLITE_INSERT) {
        vaciar();
        return;
    }
    pendientes_.push_back(rowid);
    if (pendientes_.size() > kMaxPendientes) vaciar();
}

void SumasStock::transaccion_deshecha() { vaciar(); }

void SumasStock::vaciar() {
    libro_ = Libro::desconocido;
    sumas_.clear();
    completo_ = false;
    pendientes_.clear();
}

Hecho SumasStock::medir() {
    POS_ASIGNAR(const Cotas cotas, leer_cotas(db_, st_atipicos_, st_filas_));
    sumas_.clear();
    completo_ = false;
    pendientes_.clear();
    menor_ = cotas.menor;
    mayor_ = cotas.mayor;
    libro_ = cotas.libro;
    return {};
}

void SumasStock::adoptar(const Cotas& cotas, Sumas sumas) {
    vaciar();
    // Taken while the tables are as the other connection read them: from now on only later
    // writes count as changes.
    if (!version_.cambio()) return;
    libro_ = cotas.libro;
    menor_ = cotas.menor;
    mayor_ = cotas.mayor;
    if (libro_ != Libro::acotado) return;
    sumas_ = std::move(sumas);
    completo_ = true;
}

Resultado<bool> SumasStock::absorber() {
    if (pendientes_.empty()) return true;
    // A row written twice under one rowid (the first undone) is read once, as it stands.
    std::sort(pendientes_.begin(), pendientes_.end());
    pendientes_.erase(std::unique(pendientes_.begin(), pendientes_.end()), pendientes_.end());
    POS_ASIGNAR(Sentencia* fila, preparar_una_vez(db_, st_fila_, kFila));
    for (const std::int64_t rowid : pendientes_) {
        fila->reiniciar();
        POS_PROPAGAR(fila->ligar(1, rowid));
        POS_ASIGNAR(const bool hay, fila->paso());
        // Undone with its statement or transaction.
        if (!hay) continue;
        sqlite3_stmt* st = fila->crudo();
        const std::int64_t cantidad = sqlite3_column_int64(st, 1);
        if (sqlite3_column_type(st, 1) != SQLITE_INTEGER || cantidad < -kCota || cantidad >= kCota) {
            libro_ = Libro::sin_cota;
            break;
        }
        menor_ = std::min(menor_, rowid);
        mayor_ = std::max(mayor_, rowid);
        if (mayor_ - menor_ >= kCota) {
            libro_ = Libro::sin_cota;
            break;
        }
        // A producto_id that is not text never equals a product's identifier.
        if (sqlite3_column_type(st, 0) != SQLITE_TEXT) continue;
        const std::string_view producto(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                        static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        if (auto it = sumas_.find(producto); it != sumas_.end()) {
            it->second += cantidad;
        } else if (completo_) {
            sumas_.emplace(std::string(producto), cantidad);
        }
    }
    fila->reiniciar();
    pendientes_.clear();
    if (libro_ != Libro::acotado) {
        sumas_.clear();
        return false;
    }
    return true;
}

Resultado<bool> SumasStock::al_dia() {
    if (!lectura_estable(db_)) return false;
    POS_ASIGNAR(const bool otra, version_.cambio());
    if (otra) vaciar();
    if (libro_ == Libro::desconocido) POS_PROPAGAR(medir());
    if (libro_ != Libro::acotado) return false;
    return absorber();
}

bool SumasStock::sin_fallas() {
    auto listo = al_dia();
    if (!listo) {
        vaciar();
        return false;
    }
    return *listo;
}

Resultado<std::optional<std::int64_t>> SumasStock::desde_memoria(std::string_view producto_id) {
    POS_ASIGNAR(const bool listo, al_dia());
    if (!listo) return std::optional<std::int64_t>{};
    if (auto it = sumas_.find(producto_id); it != sumas_.end()) return std::optional<std::int64_t>(it->second);
    // A product of no movement sums 0.
    if (completo_) return std::optional<std::int64_t>(0);

    POS_ASIGNAR(const std::int64_t valor, por_consulta(producto_id));
    sumas_.emplace(std::string(producto_id), valor);
    return std::optional<std::int64_t>(valor);
}

Resultado<std::optional<std::vector<std::string>>> SumasStock::negativos() {
    auto listo = al_dia();
    if (!listo || !*listo) {
        if (!listo) vaciar();
        return std::optional<std::vector<std::string>>{};
    }
    if (!completo_) {
        // In the same state as the bounds medir() read, or read with them again.
        auto todas = leer_todas(db_, st_todas_);
        if (!todas) {
            vaciar();
            return todas.error_obj();
        }
        sumas_ = std::move(*todas);
        completo_ = true;
    }
    std::vector<std::string> lista;
    for (const auto& [producto, suma] : sumas_) {
        if (suma < 0) lista.push_back(producto);
    }
    return std::optional<std::vector<std::string>>(std::move(lista));
}

Resultado<std::vector<std::int64_t>> SumasStock::varias(const std::vector<std::string_view>& productos) {
    auto listo = al_dia();
    if (!listo) vaciar();
    const bool memoria = listo && *listo;
    std::vector<std::int64_t> sumas;
    sumas.reserve(productos.size());
    for (const std::string_view id : productos) {
        if (!memoria) {
            POS_ASIGNAR(const std::int64_t valor, por_consulta(id));
            sumas.push_back(valor);
        } else if (auto it = sumas_.find(id); it != sumas_.end()) {
            sumas.push_back(it->second);
        } else if (completo_) {
            sumas.push_back(0);
        } else {
            POS_ASIGNAR(const std::int64_t valor, por_consulta(id));
            sumas_.emplace(std::string(id), valor);
            sumas.push_back(valor);
        }
    }
    return sumas;
}

Resultado<std::int64_t> SumasStock::por_consulta(std::string_view producto_id) {
    POS_ASIGNAR(Sentencia* suma, preparar_una_vez(db_, st_suma_, kSuma));
    POS_PROPAGAR(suma->ligar(1, producto_id));
    POS_ASIGNAR(const bool hay, suma->paso());
    if (!hay) return fallo(kSinFilas);
    POS_ASIGNAR(const std::int64_t valor, suma->columna<std::int64_t>(0));
    suma->reiniciar();
    return valor;
}

void SumasStock::por_sql(sqlite3_context* ctx, sqlite3_value* producto_id) {
    responder_con_consulta(db_, st_suma_, kSuma, ctx, producto_id);
}

void SumasStock::responder(sqlite3_context* ctx, sqlite3_value* producto_id) {
    if (sqlite3_value_type(producto_id) == SQLITE_TEXT) {
        const std::string_view id(reinterpret_cast<const char*>(sqlite3_value_text(producto_id)),
                                  static_cast<std::size_t>(sqlite3_value_bytes(producto_id)));
        auto memoria = desde_memoria(id);
        if (memoria && *memoria) {
            sqlite3_result_int64(ctx, **memoria);
            return;
        }
        // The tables answer in their own words whatever kept the memo from answering.
        if (!memoria) vaciar();
    }
    por_sql(ctx, producto_id);
}

}  // namespace

Hecho registrar_suma_stock(Base& base) {
    SumasStock& sumas = base.derivado<SumasStock>();
    // Not deterministic: the same product has another sum after the next movement.
    const int rc = sqlite3_create_function_v2(base.crudo(), "suma_stock", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, &sumas,
                                              sql_suma_stock, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fallo(base.texto_error(rc));
    return {};
}

Resultado<std::vector<std::int64_t>> sumas_stock(Base& base, const std::vector<std::string_view>& productos) {
    return base.derivado<SumasStock>().varias(productos);
}

bool sumas_stock_sin_fallas(Base& base) { return base.derivado<SumasStock>().sin_fallas(); }

Resultado<std::optional<std::vector<std::string>>> productos_stock_negativo(Base& base) {
    return base.derivado<SumasStock>().negativos();
}

Resultado<Adopcion> precargar_sumas_stock(Base& otra) {
    std::optional<Sentencia> atipicos, filas, todas;
    POS_ASIGNAR(Cotas cotas, leer_cotas(otra.crudo(), atipicos, filas));
    Sumas sumas;
    if (cotas.libro == Libro::acotado) {
        POS_ASIGNAR(sumas, leer_todas(otra.crudo(), todas));
    }
    auto compartidas = std::make_shared<Sumas>(std::move(sumas));
    return Adopcion([cotas, compartidas](Base& base) {
        auto& memo = base.derivado<SumasStock>();
        memo.adoptar(cotas, std::move(*compartidas));
        base.repetir_diario(memo);
    });
}

}  // namespace pos::almacen
