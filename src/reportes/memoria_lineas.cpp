/*
 * Keeps the sale lines of the 70 to 100 days before the newest document, grouped in documents
 * sorted by instant and rowid, so that recent totals need no join. Inserted lines are queued by
 * rowid and folded in at the next request, while updates and deletes drop the memo for a full
 * read. A request gets null when it starts before the memo does or when some value did not fit,
 * and the caller must then look elsewhere. Lines name their product by a small index, which lets
 * vendidos_recientes add up with plain arrays.
 */
#include "reportes/memoria_lineas.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "reportes/memoria_catalogo.hpp"

namespace pos {
namespace {

// What the reports read of a line, with its document: the lines of the documents from ?1 on,
// or the one line of a rowid.
#define POS_COLUMNAS_LINEA                                                                    \
    "SELECT v.creada_en, v.rowid, v.tipo = 'devolucion', l.rowid, l.producto_id, l.cantidad," \
    " l.subtotal, l.costo, ROUND(l.subtotal * 10000.0 / (10000 + v.tasa_iva_pb))"
// Rows come in no set order; documento sorts them as they arrive. Column 8 uses 10000.0 so the
// division is real: a subtotal of 11600 at a rate of 1600 gives 116000000 / 11600 = 10000.
constexpr std::string_view kDesde =
    POS_COLUMNAS_LINEA " FROM ventas v JOIN venta_lineas l ON l.venta_id = v.id WHERE v.creada_en >= ?1";
constexpr std::string_view kDeLinea =
    POS_COLUMNAS_LINEA " FROM venta_lineas l JOIN ventas v ON v.id = l.venta_id WHERE l.rowid = ?1";
#undef POS_COLUMNAS_LINEA

// How far back the memo reaches from the newest document, and how far it may grow back
// before the oldest days are let go.
constexpr std::string_view kHorizonte =
    "SELECT CASE WHEN ?1 IS NULL THEN '' ELSE strftime('%Y-%m-%dT%H:%M:%fZ', ?1, '-70 days') END";
constexpr std::string_view kNuevo = "SELECT MAX(creada_en) FROM ventas";
// The first bound decides whether to trim and the second where the memo then starts.
constexpr std::string_view kCorte =
    "SELECT strftime('%Y-%m-%dT%H:%M:%fZ', ?1, '-100 days'), strftime('%Y-%m-%dT%H:%M:%fZ', ?1, '-70 days')";

constexpr std::int64_t kCota = std::int64_t{1} << 31;
constexpr std::size_t kMaxPendientes = 100000;


// The memo and how it finds its parts.
struct Memo {
    LineasRecientes lineas;
    // Values are positions in lineas.productos; both grow together in producto and neither
    // shrinks, so an index stays good for the memo's life.
    std::unordered_map<std::string, std::uint32_t, HashTexto, std::equal_to<>> indice;  // product → index
    bool atipico = false;  // a value the memo cannot stand for: SQL answers

    // The reference is good only until the next insertion, which may move the vector's elements.
    DocumentoReciente& documento(std::string_view creada_en, std::int64_t rowid, bool devolucion) {
        auto& docs = lineas.documentos;
        const auto menor = [](const DocumentoReciente& d, const std::pair<std::string_view, std::int64_t>& k) {
            return std::tie(d.creada_en, d.rowid) < std::tie(k.first, k.second);
        };
        const std::pair<std::string_view, std::int64_t> clave{creada_en, rowid};
        // A key past the last document goes straight to the end; an equal or older one costs a
        // binary search. Rows in time order thus append cheaply, and the second line of the newest
        // document still finds it.
        auto it = !docs.empty() && !menor(docs.back(), clave) ? std::lower_bound(docs.begin(), docs.end(), clave, menor)
                                                              : docs.end();
        if (it != docs.end() && it->creada_en == creada_en && it->rowid == rowid) return *it;
        return *docs.insert(it, DocumentoReciente{std::string(creada_en), rowid, devolucion, {}});
    }

    std::uint32_t producto(std::string_view id) {
        auto it = indice.find(id);
        if (it != indice.end()) return it->second;
        const auto i = static_cast<std::uint32_t>(lineas.productos.size());
        lineas.productos.emplace_back(id);
        indice.emplace(std::string(id), i);
        return i;
    }
};

// Folds the rows of `st` into `memo`, those of documents before its start left out.
Hecho absorber(almacen::Sentencia& st, Memo& memo) {
    for (;;) {
        POS_ASIGNAR(const bool hay, st.paso());
        if (!hay) return {};
        sqlite3_stmt* c = st.crudo();
        const auto tipo = [c](int i) { return sqlite3_column_type(c, i); };
        // Column 8 is NULL when the rate is, and that too counts as atypical. The rowids in
        // columns 1 and 3 need no check: SQLite keeps them as integers.
        if (tipo(0) != SQLITE_TEXT || tipo(2) != SQLITE_INTEGER || tipo(4) != SQLITE_TEXT ||
            tipo(5) != SQLITE_INTEGER || tipo(6) != SQLITE_INTEGER ||
            (tipo(7) != SQLITE_NULL && tipo(7) != SQLITE_INTEGER) || tipo(8) != SQLITE_FLOAT) {
            // Returned as success, not as an error: the flag stays with the memo and makes al_dia
            // answer null until the memo is dropped.
            memo.atipico = true;
            return {};
        }
        const std::int64_t cantidad = sqlite3_column_int64(c, 5), subtotal = sqlite3_column_int64(c, 6);
        if (cantidad <= -kCota || cantidad >= kCota || subtotal <= -kCota || subtotal >= kCota) {
            memo.atipico = true;
            return {};
        }
        const std::string_view creada_en = almacen::texto_de_columna(c, 0);
        // A newly inserted line may belong to a document dated before desde, outside the range the
        // memo answers for.
        if (creada_en < memo.lineas.desde) continue;
        LineaReciente l;
        l.rowid = sqlite3_column_int64(c, 3);
        l.producto = memo.producto(almacen::texto_de_columna(c, 4));
        l.cantidad = cantidad;
        l.subtotal = subtotal;
        if (tipo(7) == SQLITE_INTEGER) l.costo = sqlite3_column_int64(c, 7);
        l.neto = sqlite3_column_double(c, 8);
        memo.documento(creada_en, sqlite3_column_int64(c, 1), sqlite3_column_int64(c, 2) != 0)
            .lineas.push_back(l);
    }
}

// The memo read whole on `db`, from 70 days before the newest document.
Resultado<Memo> leer(almacen::Base& base) {
    // Shared by all connections and atomic, so two reads never get the same number even on
    // different threads.
    static std::atomic<std::uint64_t> lecturas{0};
    Memo memo;
    memo.lineas.generacion = ++lecturas;
    POS_ASIGNAR(const auto nuevo, base.valor<std::optional<std::string>>(kNuevo));
    POS_ASIGNAR(const auto desde, base.valor<std::optional<std::string>>(kHorizonte, nuevo));
    // NULL here means the newest instant is text that SQLite cannot read as a date; an empty table
    // has its own branch in kHorizonte.
    if (!desde) {
        memo.atipico = true;
        return memo;
    }
    memo.lineas.desde = *desde;
    POS_ASIGNAR(auto st, base.preparar_sin_cache(kDesde));
    POS_PROPAGAR(st.ligar(1, *desde));
    POS_PROPAGAR(absorber(st, memo));
    return memo;
}

class MemoriaLineas : public almacen::Derivado {
public:
    explicit MemoriaLineas(sqlite3* db) : db_(db), version_(db) {}

    void fila_cambiada(int operacion, std::string_view tabla, std::int64_t rowid) override {
        if (!memo_ || (tabla != "venta_lineas" && tabla != "ventas")) return;
        // A document's lines come after it; its instant is read with them.
        if (operacion == SQLITE_INSERT && tabla == "ventas") return;
        // An update or delete may touch lines already folded in, which are not taken out singly,
        // so the memo is read again from scratch.
        if (operacion != SQLITE_INSERT || pendientes_.size() >= kMaxPendientes) {
            memo_.reset();
            return;
        }
        pendientes_.push_back(rowid);
    }
    // The undone lines are among the pending ones, and no longer there when they are read.
    void transaccion_deshecha() override {}

    const LineasRecientes* al_dia(almacen::Base& base, std::string_view inicio) {
        if (!almacen::lectura_estable(db_)) return nullptr;
        auto otra = version_.cambio();
        if (!otra) return nullptr;
        if (*otra) memo_.reset();
        if (!memo_) {
            // The full read already holds the queued lines; running releer over them afterwards
            // would count them twice.
            pendientes_.clear();
            auto leido = leer(base);
            if (!leido) return nullptr;
            memo_ = std::move(*leido);
        }
        if (!pendientes_.empty() && !releer()) return nullptr;
        // Instants compare as text. A start equal to desde is served; an earlier one gets null, as
        // the memo would give only part of the answer.
        if (memo_->atipico || inicio < memo_->lineas.desde) return nullptr;
        return &memo_->lineas;
    }

    void adoptar(Memo memo) {
        memo_.reset();
        pendientes_.clear();
        if (!version_.cambio()) return;
        memo_ = std::move(memo);
    }

private:
    bool releer() {
        std::sort(pendientes_.begin(), pendientes_.end());
        // Needed for right totals, not just for speed: absorber appends, so a rowid queued twice
        // would enter its line twice.
        pendientes_.erase(std::unique(pendientes_.begin(), pendientes_.end()), pendientes_.end());
        for (const std::int64_t rowid : pendientes_) {
            auto st = almacen::preparar_una_vez(db_, st_linea_, kDeLinea);
            if (!st || !(*st)->ligar(1, rowid)) {
                memo_.reset();
                return false;
            }
            auto bien = absorber(**st, *memo_);
            (*st)->reiniciar();
            if (!bien) {
                // Some queued lines may already be in while the queue is still full; trying again
                // would add them twice, so the memo goes.
                memo_.reset();
                return false;
            }
        }
        pendientes_.clear();
        recortar();
        return true;
    }

    // Once a day of new documents: when the oldest reach 100 days before the newest, the memo
    // starts again 70 days before it.
    void recortar() {
        auto& docs = memo_->lineas.documentos;
        if (docs.empty() || docs.back().creada_en.compare(0, 10, dia_visto_) == 0) return;
        // Set before the query, so a failure is not tried again until the newest day changes; the
        // memo is then only longer than needed.
        dia_visto_ = docs.back().creada_en.substr(0, 10);
        auto st = almacen::preparar_una_vez(db_, st_corte_, kCorte);
        if (!st || !(*st)->ligar(1, docs.back().creada_en)) return;
        auto hay = (*st)->paso();
        std::optional<std::string> limite, desde;
        if (hay && *hay) {
            if (auto l = (*st)->columna<std::optional<std::string>>(0); l) limite = *l;
            if (auto d = (*st)->columna<std::optional<std::string>>(1); d) desde = *d;
        }
        (*st)->reiniciar();
        // With the newest document on day 200, limite is day 100 and desde day 130: an oldest
        // document on day 100 changes nothing, but one on day 99 makes everything before day 130
        // go. The 30-day gap keeps trims rare.
        if (!limite || !desde || docs.front().creada_en >= *limite) return;
        const auto fin = std::lower_bound(docs.begin(), docs.end(), *desde,
                                          [](const DocumentoReciente& d, const std::string& c) { return d.creada_en < c; });
        docs.erase(docs.begin(), fin);
        // Must rise with the erasure, or al_dia would accept starts whose documents are gone.
        memo_->lineas.desde = *desde;
    }

    sqlite3* db_;
    almacen::VersionDatos version_;
    std::optional<Memo> memo_;
    std::vector<std::int64_t> pendientes_;
    std::string dia_visto_;
    std::optional<almacen::Sentencia> st_linea_, st_corte_;
};

}  // namespace

// Sums in one pass: posicion turns a product index into its place in the result, which therefore
// follows the order of first appearance from inicio on.
std::vector<VendidoReciente> vendidos_recientes(const LineasRecientes& memo, const std::string& inicio) {
    constexpr std::uint32_t kNinguno = 0xFFFFFFFF;
    std::vector<std::uint32_t> posicion(memo.productos.size(), kNinguno);
    std::vector<VendidoReciente> vendidos;
    const auto& docs = memo.documentos;
    auto it = std::lower_bound(docs.begin(), docs.end(), inicio,
                               [](const DocumentoReciente& d, const std::string& i) { return d.creada_en < i; });
    for (; it != docs.end(); ++it) {
        for (const LineaReciente& l : it->lineas) {
            std::uint32_t& p = posicion[l.producto];
            if (p == kNinguno) {
                p = static_cast<std::uint32_t>(vendidos.size());
                vendidos.push_back(VendidoReciente{l.producto, 0, 0});
            }
            VendidoReciente& v = vendidos[p];
            v.subtotal += l.subtotal;
            // Lines of 3 sold and 1 returned give 2 units; the count can reach zero or below and
            // the product is still listed.
            v.unidades += it->devolucion ? -l.cantidad : l.cantidad;
        }
    }
    return vendidos;
}

const LineasRecientes* lineas_recientes(almacen::Base& base, std::string_view inicio) {
    return base.derivado<MemoriaLineas>().al_dia(base, inicio);
}

Resultado<almacen::Adopcion> precargar_lineas_recientes(
    almacen::Base& otra, const std::function<almacen::Adopcion(const LineasRecientes&)>& junto) {
    POS_ASIGNAR(Memo leido, leer(otra));
    auto memo = std::make_shared<Memo>(std::move(leido));
    // Called while the memo is still whole; the closure below moves it out, so that closure can do
    // its work only once.
    almacen::Adopcion despues = junto(memo->lineas);
    return almacen::Adopcion([memo, despues](almacen::Base& base) {
        auto& lineas = base.derivado<MemoriaLineas>();
        lineas.adoptar(std::move(*memo));
        base.repetir_diario(lineas);
        despues(base);
    });
}

}  // namespace pos
