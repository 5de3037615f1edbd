/*
 * Answers product and category lookups from maps held beside one connection, running SQL only
 * after something changed. Row notices do no reading: they queue product rowids or drop the
 * categories, and the next al_dia checks that reading is possible, then loads the whole table or
 * rereads the queued rows before handing out a pointer into memo_. Both kinds of reread raise the
 * version number, which tells holders of older pointers that these are stale. The preload fills
 * the same maps on another connection and returns a closure that moves them in here.
 */
#include "reportes/memoria_catalogo.hpp"

#include "reportes/memoria_lineas.hpp"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace pos {
namespace {

// The column order is shared with kUno and read by position in absorber, so the three must change
// together.
constexpr std::string_view kTodos =
    "SELECT rowid, id, codigo, nombre, activo, costo_referencia, categoria_id, unidad FROM productos";
constexpr std::string_view kUno =
    "SELECT rowid, id, codigo, nombre, activo, costo_referencia, categoria_id, unidad FROM productos WHERE rowid = ?1";

constexpr std::string_view kCategorias =
    "SELECT c.id, c.nombre, d.nombre FROM categorias c LEFT JOIN departamentos d ON d.id = c.departamento_id";

// Past this many changed rows (an import) the memo reads the table again.
constexpr std::size_t kMaxPendientes = 10000;


// A deleted row can no longer be asked for its identifier, so ids remembers which product each
// rowid held.
struct Memo {
    Catalogo productos;
    std::unordered_map<std::int64_t, std::string> ids;  // rowid → id
};

// Folds the rows of `st` (columns of kTodos) into `memo`; false on a value the reports would
// not read as they do from memory.
Resultado<bool> absorber(almacen::Sentencia& st, Memo& memo) {
    for (;;) {
        POS_ASIGNAR(const bool hay, st.paso());
        if (!hay) return true;
        sqlite3_stmt* c = st.crudo();
        const auto tipo = [c](int i) { return sqlite3_column_type(c, i); };
        // Kinds are checked before values are read, because SQLite's column functions convert
        // silently and would turn, say, a text cost into a number.
        if (tipo(1) != SQLITE_TEXT || tipo(2) != SQLITE_TEXT || tipo(3) != SQLITE_TEXT || tipo(4) != SQLITE_INTEGER ||
            (tipo(5) != SQLITE_NULL && tipo(5) != SQLITE_INTEGER) || (tipo(6) != SQLITE_NULL && tipo(6) != SQLITE_TEXT) ||
            tipo(7) != SQLITE_TEXT) {
            return false;
        }
        ProductoCatalogo p;
        p.codigo = std::string(almacen::texto_de_columna(c, 2));
        p.nombre = std::string(almacen::texto_de_columna(c, 3));
        p.activo = sqlite3_column_int64(c, 4) == 1;
        if (tipo(5) == SQLITE_INTEGER) p.costo_referencia = sqlite3_column_int64(c, 5);
        if (tipo(6) == SQLITE_TEXT) p.categoria_id = std::string(almacen::texto_de_columna(c, 6));
        p.unidad = std::string(almacen::texto_de_columna(c, 7));
        std::string id = std::string(almacen::texto_de_columna(c, 1));
        const std::int64_t rowid = sqlite3_column_int64(c, 0);
        memo.ids[rowid] = id;
        memo.productos.insert_or_assign(std::move(id), std::move(p));
    }
}

Resultado<bool> leer_todo(almacen::Sentencia& st, Memo& memo) {
    memo = Memo{};
    memo.productos.reserve(1024);
    return absorber(st, memo);
}

// Every category with its names (columns of kCategorias); none on a value of another kind.
Resultado<std::optional<Categorias>> leer_categorias(almacen::Sentencia& st) {
    Categorias leidas;
    for (;;) {
        POS_ASIGNAR(const bool hay, st.paso());
        // Three outcomes stay apart: an error, an empty optional for a value of the wrong kind,
        // and an empty map for a table with no rows.
        if (!hay) return std::optional<Categorias>(std::move(leidas));
        sqlite3_stmt* c = st.crudo();
        if (sqlite3_column_type(c, 0) != SQLITE_TEXT || sqlite3_column_type(c, 1) != SQLITE_TEXT ||
            (sqlite3_column_type(c, 2) != SQLITE_TEXT && sqlite3_column_type(c, 2) != SQLITE_NULL)) {
            return std::optional<Categorias>();
        }
        NombresCategoria n{std::string(almacen::texto_de_columna(c, 1)), std::nullopt};
        if (sqlite3_column_type(c, 2) == SQLITE_TEXT) n.departamento = std::string(almacen::texto_de_columna(c, 2));
        leidas.emplace(std::string(almacen::texto_de_columna(c, 0)), std::move(n));
    }
}

class MemoriaCatalogo : public almacen::Derivado {
public:
    explicit MemoriaCatalogo(sqlite3* db) : db_(db), version_(db) {}

    void fila_cambiada(int, std::string_view tabla, std::int64_t rowid) override {
        // The categories are few: any change to them or their departments reads them again.
        if (tabla == "categorias" || tabla == "departamentos") categorias_.reset();
        // Nothing is queued while listo_ is false, as the full load to come reads those rows
        // anyway.
        if (!listo_ || tabla != "productos") return;
        if (pendientes_.size() >= kMaxPendientes) {
            listo_ = false;
            return;
        }
        pendientes_.push_back(rowid);
    }
    // Every row the undone transaction touched is among the pending ones, read again as it
    // stands after the rollback.
    void transaccion_deshecha() override {}

    // The order matters: another connection's write must clear listo_ before it is tested, and
    // cargar empties the queue, so releer runs only over a memo that was already whole.
    const Catalogo* al_dia() {
        if (!almacen::lectura_estable(db_)) return nullptr;
        auto otra = version_.cambio();
        if (!otra) return nullptr;
        if (*otra) {
            listo_ = false;
            categorias_.reset();
        }
        if (!listo_ && !cargar()) return nullptr;
        if (!pendientes_.empty() && !releer()) return nullptr;
        return &memo_.productos;
    }

    std::uint64_t version() const { return version_memo_; }

    // Read on the first use after a change; what al_dia checked holds for them too.
    const Categorias* categorias() {
        // Goes through al_dia even when only categories are wanted, because that call is what
        // drops them after another connection's write.
        if (!al_dia()) return nullptr;
        if (categorias_) return &*categorias_;
        auto st = almacen::preparar_una_vez(db_, st_categorias_, kCategorias);
        if (!st) return nullptr;
        auto leidas = leer_categorias(**st);
        (*st)->reiniciar();
        if (!leidas || !*leidas) return nullptr;
        categorias_ = std::move(**leidas);
        return &*categorias_;
    }

    // Starts from the not-ready state so that a failed version check leaves nothing half
    // installed: the given memo is dropped and the next al_dia loads from the table.
    void adoptar(Memo memo) {
        ++version_memo_;
        listo_ = false;
        categorias_.reset();
        pendientes_.clear();
        if (!version_.cambio()) return;
        memo_ = std::move(memo);
        listo_ = true;
    }

    // What the other connection read with the catalogue, taken after adoptar.
    void adoptar_categorias(Categorias categorias) {
        if (listo_) categorias_ = std::move(categorias);
    }

private:
    bool cargar() {
        ++version_memo_;
        pendientes_.clear();
        auto st = almacen::preparar_una_vez(db_, st_todos_, kTodos);
        if (!st) return false;
        auto bien = leer_todo(**st, memo_);
        (*st)->reiniciar();
        listo_ = bien && *bien;
        return listo_;
    }

    // The changed rows as they stand now: gone, new or changed. All are taken out first, so
    // that identifiers moved between rows never meet their old selves.
    bool releer() {
        // Raised even if the rows turn out equal, since erasing and inserting them again leaves
        // old pointers dangling.
        ++version_memo_;
        std::sort(pendientes_.begin(), pendientes_.end());
        // A queue of 7, 3, 7 becomes 3, 7, so a row changed several times is read once.
        pendientes_.erase(std::unique(pendientes_.begin(), pendientes_.end()), pendientes_.end());
        // Suppose rows 1 and 2 swap identifiers A and B. Handled one by one, row 1 would store B,
        // and row 2, still remembered as B, would then erase that new entry.
        for (const std::int64_t rowid : pendientes_) {
            if (auto it = memo_.ids.find(rowid); it != memo_.ids.end()) {
                memo_.productos.erase(it->second);
                memo_.ids.erase(it);
            }
        }
        for (const std::int64_t rowid : pendientes_) {
            auto st = almacen::preparar_una_vez(db_, st_uno_, kUno);
            // The old entries are already out, so a failure here leaves gaps in the memo; clearing
            // listo_ forces a full load instead of lookups that miss products.
            if (!st || !(*st)->ligar(1, rowid)) return listo_ = false;
            // A deleted row gives no result and absorber still succeeds, so its product simply
            // stays out.
            auto bien = absorber(**st, memo_);
            (*st)->reiniciar();
            if (!bien || !*bien) return listo_ = false;
        }
        pendientes_.clear();
        return true;
    }

    sqlite3* db_;
    almacen::VersionDatos version_;
    bool listo_ = false;
    std::uint64_t version_memo_ = 0;
    Memo memo_;
    std::vector<std::int64_t> pendientes_;
    std::optional<Categorias> categorias_;
    std::optional<almacen::Sentencia> st_todos_, st_uno_, st_categorias_;
};

}  // namespace

const Catalogo* catalogo_en_memoria(almacen::Base& base) { return base.derivado<MemoriaCatalogo>().al_dia(); }

const ProductoCatalogo* ficha_reciente(almacen::Base& base, const LineasRecientes& memo, const Catalogo& catalogo,
                                       std::uint32_t indice) {
    return base.derivado<HalladosRecientes<ProductoCatalogo>>().de(memo, version_catalogo(base), catalogo, indice);
}

const Categorias* categorias_en_memoria(almacen::Base& base) { return base.derivado<MemoriaCatalogo>().categorias(); }

std::uint64_t version_catalogo(almacen::Base& base) { return base.derivado<MemoriaCatalogo>().version(); }

Resultado<almacen::Adopcion> precargar_catalogo_y_lineas(almacen::Base& otra) {
    POS_ASIGNAR(auto st, otra.preparar_sin_cache(kTodos));
    auto memo = std::make_shared<Memo>();
    POS_ASIGNAR(const bool bien, leer_todo(st, *memo));
    const auto fichas = [bien, memo](const LineasRecientes& lineas) {
        if (!bien) return almacen::Adopcion([](almacen::Base&) {});
        std::vector<const ProductoCatalogo*> encontradas;
        encontradas.reserve(lineas.productos.size());
        for (const std::string& id : lineas.productos) {
            const auto it = memo->productos.find(id);
            // A null keeps the place of a product not found, so position i here still answers for
            // index i of the lines.
            encontradas.push_back(it == memo->productos.end() ? nullptr : &it->second);
        }
        // The pointers survive the hand-over because moving an unordered_map keeps its elements
        // where they are. The version is read when this runs, after adoptar has raised it.
        return almacen::Adopcion([generacion = lineas.generacion, encontradas](almacen::Base& base) mutable {
            base.derivado<HalladosRecientes<ProductoCatalogo>>().instalar(generacion, version_catalogo(base),
                                                                          std::move(encontradas));
        });
    };
    POS_ASIGNAR(auto lineas, precargar_lineas_recientes(otra, fichas));
    POS_ASIGNAR(auto st_categorias, otra.preparar_sin_cache(kCategorias));
    POS_ASIGNAR(auto leidas, leer_categorias(st_categorias));
    auto categorias = std::make_shared<std::optional<Categorias>>(std::move(leidas));
    return almacen::Adopcion([bien, memo, lineas, categorias](almacen::Base& base) {
        // The catalogue first: the entries found for the lines are its own.
        if (bien) {
            auto& catalogo = base.derivado<MemoriaCatalogo>();
            // adoptar clears the categories, so they go in after it; an empty optional leaves them
            // to be read on demand.
            catalogo.adoptar(std::move(*memo));
            if (*categorias) catalogo.adoptar_categorias(std::move(**categorias));
            base.repetir_diario(catalogo);
        }
        lineas(base);
    });
}

}  // namespace pos
