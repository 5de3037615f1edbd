#include "ventas/busqueda.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include <unicode/utf8.h>

#include "almacen/sumas_stock.hpp"
#include "catalogo/precios.hpp"
#include "catalogo/productos.hpp"
#include "texto.hpp"

namespace pos {
namespace {

Resultado<std::vector<Producto>> con_precios(almacen::Base& base, Resultado<std::vector<Producto>> productos) {
    if (!productos) return productos;
    POS_PROPAGAR(cargar_precios_especiales(base, *productos));
    return productos;
}

// The search's own query: the folded name holds every word, or the folded code starts with
// the whole folded text; by name, limited. The products are chosen first and only then read
// whole: a sort reckons every column of every row it sorts, and the stock of each of the
// hundreds of products a short word selects would be most of its time.
Resultado<std::vector<Producto>> buscar_con_sql(almacen::Base& base, const std::vector<std::string_view>& lista,
                                                const std::string& codigo, std::int64_t limite) {
    // Only the number of word conditions varies; every value is bound.
    std::string sql = consulta_productos() + " WHERE rowid IN (SELECT rowid FROM productos WHERE activo = 1 AND ((";
    for (std::size_t idx = 0; idx < lista.size(); ++idx) {
        if (idx > 0) sql += " AND ";
        sql += "sin_tildes(nombre) LIKE ?" + std::to_string(idx + 1) + " ESCAPE '\\'";
    }
    const std::size_t n = lista.size();
    // Ties by name in rowid order, inside as outside: the order in which the scans meet them.
    sql += ") OR sin_tildes(codigo) LIKE ?" + std::to_string(n + 1) + " ESCAPE '\\') ORDER BY nombre LIMIT ?" +
           std::to_string(n + 2) + ") ORDER BY nombre";

    POS_ASIGNAR(auto st, base.preparar(sql));
    for (std::size_t idx = 0; idx < n; ++idx) {
        POS_PROPAGAR(st.ligar(static_cast<int>(idx + 1), "%" + escapar_like(lista[idx]) + "%"));
    }
    POS_PROPAGAR(st.ligar(static_cast<int>(n + 1), escapar_like(codigo) + "%"));
    POS_PROPAGAR(st.ligar(static_cast<int>(n + 2), limite));
    return productos_de_sentencia(st);
}

// What LIKE compares of a text: up to its first NUL (SQLite reads both sides as C strings),
// with ASCII letters in lower case (LIKE ignores their case; sin_tildes leaves none in
// capitals anyway).
std::string como_like(std::string_view texto) {
    std::string s(texto.substr(0, texto.find('\0')));
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string_view texto_columna(sqlite3_stmt* st, int idx) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, idx));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st, idx))) : std::string_view();
}

// The active products' names and codes as the search compares them, kept in memory beside
// `productos` and in step with it: the rows this connection changes are read again before
// the next search (rows of a rolled-back transaction too, so what it did is gone), and the
// whole set is read again after another connection has written. It answers which products
// a search selects, in its order; the rows themselves are then read from the table.
class CatalogoPlegado : public almacen::Derivado {
public:
    explicit CatalogoPlegado(sqlite3* db) : db_(db), version_(db) {}

    void fila_cambiada(int, std::string_view tabla, std::int64_t rowid) override {
        if (tabla != "productos") return;
        if (estado_ == Estado::sin_memoria) estado_ = Estado::vacio;
        if (estado_ != Estado::listo) return;
        pendientes_.push_back(rowid);
        if (pendientes_.size() > kMaxPendientes) vaciar();
    }
    void transaccion_deshecha() override {}

    // Read and not dropped since (it may still have rows to read again).
    bool listo() const { return estado_ == Estado::listo; }

    void vaciar() {
        estado_ = Estado::vacio;
        activas_.clear();
        pendientes_.clear();
        sucio_ = true;
    }

    // The rowids the search selects, by name then rowid, at most `limite` (none when
    // negative); none when the memo cannot answer now.
    Resultado<std::optional<std::vector<std::int64_t>>> buscar(const std::vector<std::string>& lista,
                                                                  const std::string& codigo, std::int64_t limite);

    struct Entrada {
        std::int64_t rowid = 0;
        std::string nombre, codigo;                  // as stored
        std::string nombre_plegado, codigo_plegado;  // as LIKE compares sin_tildes of them
    };
    const Entrada* entrada(std::int64_t rowid) const {
        const auto it = std::lower_bound(activas_.begin(), activas_.end(), rowid,
                                         [](const Entrada& e, std::int64_t r) { return e.rowid < r; });
        return it != activas_.end() && it->rowid == rowid ? &*it : nullptr;
    }

    // Loaded and indexed on another connection, to be adopted by the command connection's.
    Hecho leer_en_otra() {
        POS_PROPAGAR(cargar());
        if (estado_ == Estado::listo) indexar();
        return {};
    }
    // Takes what `leido` read, with the tables known to be as it read them.
    void adoptar(CatalogoPlegado&& leido) {
        vaciar();
        if (leido.estado_ != Estado::listo || !version_.cambio()) return;
        activas_ = std::move(leido.activas_);
        rango_ = std::move(leido.rango_);
        de_rango_ = std::move(leido.de_rango_);
        nombres_ = std::move(leido.nombres_);
        inicios_ = std::move(leido.inicios_);
        por_codigo_ = std::move(leido.por_codigo_);
        sucio_ = leido.sucio_;
        estado_ = Estado::listo;
    }

private:
    enum class Estado { vacio, listo, sin_memoria };
    static constexpr std::size_t kMaxPendientes = 10000;

    Resultado<bool> al_dia();
    Hecho cargar();
    Hecho refrescar();
    void indexar();

    sqlite3* db_;
    almacen::VersionDatos version_;
    Estado estado_ = Estado::vacio;
    std::vector<Entrada> activas_;  // by rowid
    std::vector<std::int64_t> pendientes_;
    bool sucio_ = true;

    // Built from activas_ when it changes.
    std::vector<std::uint32_t> rango_;      // of each entry, by (nombre, rowid)
    std::vector<std::uint32_t> de_rango_;   // the entry of each rank
    std::string nombres_;                   // folded names by rank, each ended by a NUL
    std::vector<std::uint32_t> inicios_;    // where each rank's name begins in nombres_
    std::vector<std::uint32_t> por_codigo_; // entries by folded code

    std::optional<almacen::Sentencia> st_todas_, st_una_;
};

// Folded here rather than by sin_tildes in the query: one pass, no call through SQLite per value.
constexpr std::string_view kTodas = "SELECT rowid, nombre, codigo FROM productos WHERE activo = 1 ORDER BY rowid";
constexpr std::string_view kUna =
    "SELECT activo = 1, nombre, codigo, CASE WHEN activo = 1 THEN sin_tildes(nombre) END,"
    " CASE WHEN activo = 1 THEN sin_tildes(codigo) END FROM productos WHERE rowid = ?1";

CatalogoPlegado::Entrada entrada_de(sqlite3_stmt* st, std::int64_t rowid, int desde) {
    CatalogoPlegado::Entrada e;
    e.rowid = rowid;
    e.nombre = texto_columna(st, desde);
    e.codigo = texto_columna(st, desde + 1);
    e.nombre_plegado = como_like(texto_columna(st, desde + 2));
    e.codigo_plegado = como_like(texto_columna(st, desde + 3));
    return e;
}

// A column as LIKE compares sin_tildes of it; false where sin_tildes fails (a value that is not
// text, or text that does not fold).
bool plegar_columna(sqlite3_stmt* st, int idx, std::string& destino) {
    if (sqlite3_column_type(st, idx) != SQLITE_TEXT) return false;
    if (!sin_tildes_en(texto_columna(st, idx), destino)) return false;
    // What como_like keeps of it, in place.
    if (const auto nul = destino.find('\0'); nul != std::string::npos) destino.resize(nul);
    for (char& c : destino) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return true;
}

Hecho CatalogoPlegado::cargar() {
    activas_.clear();
    pendientes_.clear();
    sucio_ = true;
    POS_ASIGNAR(almacen::Sentencia* todas, almacen::preparar_una_vez(db_, st_todas_, kTodas));
    for (;;) {
        auto hay = todas->paso();
        if (hay && !*hay) break;
        sqlite3_stmt* st = todas->crudo();
        Entrada e;
        // An active product whose name or code does not fold: the query answers for itself.
        if (!hay || !plegar_columna(st, 1, e.nombre_plegado) || !plegar_columna(st, 2, e.codigo_plegado)) {
            todas->reiniciar();
            activas_.clear();
            estado_ = Estado::sin_memoria;
            return {};
        }
        e.rowid = sqlite3_column_int64(st, 0);
        e.nombre = texto_columna(st, 1);
        e.codigo = texto_columna(st, 2);
        activas_.push_back(std::move(e));
    }
    todas->reiniciar();
    estado_ = Estado::listo;
    return {};
}

Hecho CatalogoPlegado::refrescar() {
    std::sort(pendientes_.begin(), pendientes_.end());
    pendientes_.erase(std::unique(pendientes_.begin(), pendientes_.end()), pendientes_.end());
    POS_ASIGNAR(almacen::Sentencia* una, almacen::preparar_una_vez(db_, st_una_, kUna));
    for (const std::int64_t rowid : pendientes_) {
        una->reiniciar();
        POS_PROPAGAR(una->ligar(1, rowid));
        auto hay = una->paso();
        if (!hay) {
            activas_.clear();
            pendientes_.clear();
            estado_ = Estado::sin_memoria;
            return {};
        }
        const auto it = std::lower_bound(activas_.begin(), activas_.end(), rowid,
                                         [](const Entrada& e, std::int64_t r) { return e.rowid < r; });
        const bool estaba = it != activas_.end() && it->rowid == rowid;
        sqlite3_stmt* st = una->crudo();
        const bool activa = *hay && sqlite3_column_int64(st, 0) == 1;
        if (!activa) {
            if (estaba) {
                activas_.erase(it);
                sucio_ = true;
            }
            continue;
        }
        Entrada nueva = entrada_de(st, rowid, 1);
        if (!estaba) {
            activas_.insert(it, std::move(nueva));
            sucio_ = true;
        } else if (it->nombre != nueva.nombre || it->codigo != nueva.codigo) {
            // A purchase only changes the reference cost: nothing to index again.
            *it = std::move(nueva);
            sucio_ = true;
        }
    }
    una->reiniciar();
    pendientes_.clear();
    return {};
}

void CatalogoPlegado::indexar() {
    const auto n = static_cast<std::uint32_t>(activas_.size());
    de_rango_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) de_rango_[i] = i;
    // Byte order of the stored names, as SQLite's BINARY collation; ties in rowid order,
    // the order in which the query's scan meets them.
    std::sort(de_rango_.begin(), de_rango_.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = activas_[a].nombre.compare(activas_[b].nombre);
        return c != 0 ? c < 0 : activas_[a].rowid < activas_[b].rowid;
    });
    rango_.resize(n);
    nombres_.clear();
    inicios_.clear();
    for (std::uint32_t r = 0; r < n; ++r) {
        rango_[de_rango_[r]] = r;
        inicios_.push_back(static_cast<std::uint32_t>(nombres_.size()));
        nombres_ += activas_[de_rango_[r]].nombre_plegado;
        nombres_.push_back('\0');
    }
    inicios_.push_back(static_cast<std::uint32_t>(nombres_.size()));
    por_codigo_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) por_codigo_[i] = i;
    std::sort(por_codigo_.begin(), por_codigo_.end(),
              [&](std::uint32_t a, std::uint32_t b) { return activas_[a].codigo_plegado < activas_[b].codigo_plegado; });
    sucio_ = false;
}

Resultado<bool> CatalogoPlegado::al_dia() {
    if (!almacen::lectura_estable(db_)) return false;
    POS_ASIGNAR(const bool otra, version_.cambio());
    if (otra) vaciar();
    if (estado_ == Estado::vacio) POS_PROPAGAR(cargar());
    if (estado_ == Estado::listo && !pendientes_.empty()) POS_PROPAGAR(refrescar());
    if (estado_ != Estado::listo) return false;
    if (sucio_) indexar();
    return true;
}

Resultado<std::optional<std::vector<std::int64_t>>> CatalogoPlegado::buscar(const std::vector<std::string>& lista,
                                                                              const std::string& codigo,
                                                                              std::int64_t limite) {
    using Respuesta = std::optional<std::vector<std::int64_t>>;
    auto listo = al_dia();
    if (!listo) {
        vaciar();
        return Respuesta{};
    }
    if (!*listo) return Respuesta{};
    const std::size_t total = activas_.size();
    const std::size_t tope = limite < 0 ? total : static_cast<std::size_t>(std::min<std::uint64_t>(limite, total));
    std::vector<std::uint32_t> rangos;
    if (tope == 0) return Respuesta(std::vector<std::int64_t>{});

    // Names that hold every word, found in name order through the longest word, until
    // there are enough of them.
    const auto larga = std::max_element(lista.begin(), lista.end(),
                                        [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    const char* datos = nombres_.data();
    std::size_t desde = 0;
    while (rangos.size() < tope && desde < nombres_.size()) {
        const void* hallado = memmem(datos + desde, nombres_.size() - desde, larga->data(), larga->size());
        if (!hallado) break;
        const auto pos = static_cast<std::size_t>(static_cast<const char*>(hallado) - datos);
        const auto r = static_cast<std::uint32_t>(std::upper_bound(inicios_.begin(), inicios_.end(), pos) -
                                                   inicios_.begin() - 1);
        const std::string_view nombre(datos + inicios_[r], inicios_[r + 1] - inicios_[r] - 1);
        bool todas = true;
        for (const std::string& palabra : lista) {
            if (nombre.find(palabra) == std::string_view::npos) {
                todas = false;
                break;
            }
        }
        if (todas) rangos.push_back(r);
        desde = inicios_[r + 1];
    }

    // Codes that start with the whole text, the first ones by name.
    std::vector<std::uint32_t> por_codigo;
    auto it = std::lower_bound(por_codigo_.begin(), por_codigo_.end(), codigo,
                               [&](std::uint32_t i, const std::string& c) { return activas_[i].codigo_plegado < c; });
    for (; it != por_codigo_.end() && activas_[*it].codigo_plegado.compare(0, codigo.size(), codigo) == 0; ++it) {
        por_codigo.push_back(rango_[*it]);
    }
    if (por_codigo.size() > tope) {
        std::nth_element(por_codigo.begin(), por_codigo.begin() + static_cast<std::ptrdiff_t>(tope), por_codigo.end());
        por_codigo.resize(tope);
    }
    rangos.insert(rangos.end(), por_codigo.begin(), por_codigo.end());
    std::sort(rangos.begin(), rangos.end());
    rangos.erase(std::unique(rangos.begin(), rangos.end()), rangos.end());
    if (rangos.size() > tope) rangos.resize(tope);

    std::vector<std::int64_t> rowids;
    rowids.reserve(rangos.size());
    for (const std::uint32_t r : rangos) rowids.push_back(activas_[de_rango_[r]].rowid);
    return Respuesta(std::move(rowids));
}

// The search from memory; none when it cannot give exactly the query's answer now: a text
// LIKE would read otherwise (a NUL, a pattern past SQLite's length limit), a stock that
// could fail for some product the query reads, or a memo that is not up to date.
Resultado<std::optional<std::vector<Producto>>> buscar_en_memoria(almacen::Base& base,
                                                                  const std::vector<std::string_view>& lista,
                                                                  const std::string& codigo, std::int64_t limite) {
    using Respuesta = std::optional<std::vector<Producto>>;
    const auto largo_maximo = static_cast<std::size_t>(sqlite3_limit(base.crudo(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1));
    std::vector<std::string> patrones;
    for (const std::string_view palabra : lista) {
        if (palabra.find('\0') != std::string_view::npos || escapar_like(palabra).size() + 2 > largo_maximo) {
            return Respuesta{};
        }
        patrones.push_back(como_like(palabra));
    }
    if (codigo.find('\0') != std::string::npos || escapar_like(codigo).size() + 1 > largo_maximo) return Respuesta{};
    if (!almacen::sumas_stock_sin_fallas(base)) return Respuesta{};

    CatalogoPlegado& catalogo = base.derivado<CatalogoPlegado>();
    // Folding the whole catalogue takes longer than the query, and the start-up reading is about
    // to hand it over: until then the query answers.
    if (base.precargando() && !catalogo.listo()) return Respuesta{};
    POS_ASIGNAR(const auto rowids, catalogo.buscar(patrones, como_like(codigo), limite));
    if (!rowids) return Respuesta{};

    static const std::string sql = consulta_productos() + " WHERE rowid = ?1 AND activo = 1";
    std::vector<Producto> productos;
    productos.reserve(rowids->size());
    for (const std::int64_t rowid : *rowids) {
        POS_ASIGNAR(auto st, base.preparar(sql));
        POS_PROPAGAR(st.ligar_todos(rowid));
        POS_ASIGNAR(auto filas, productos_de_sentencia(st));
        // A row the memo did not hear change (one removed by REPLACE): read it all again.
        const auto* e = catalogo.entrada(rowid);
        if (filas.size() != 1 || !e || filas[0].nombre != e->nombre || filas[0].codigo != e->codigo) {
            catalogo.vaciar();
            return Respuesta{};
        }
        productos.push_back(std::move(filas[0]));
    }
    return Respuesta(std::move(productos));
}

}  // namespace

std::string escapar_like(std::string_view texto) {
    std::string salida;
    salida.reserve(texto.size() + 8);
    for (const char c : texto) {
        if (c == '\\' || c == '%' || c == '_') salida.push_back('\\');
        salida.push_back(c);
    }
    return salida;
}

Resultado<almacen::Adopcion> precargar_busqueda(almacen::Base& otra) {
    auto leido = std::make_shared<CatalogoPlegado>(otra.crudo());
    POS_PROPAGAR(leido->leer_en_otra());
    return almacen::Adopcion([leido](almacen::Base& base) {
        auto& catalogo = base.derivado<CatalogoPlegado>();
        catalogo.adoptar(std::move(*leido));
        base.repetir_diario(catalogo);
    });
}

Resultado<std::vector<Producto>> buscar_productos(almacen::Base& base, std::string_view texto, std::int64_t limite) {
    POS_ASIGNAR(const std::string plegado, sin_tildes(texto));
    const std::vector<std::string_view> lista = palabras(plegado);
    if (lista.empty()) return std::vector<Producto>{};
    POS_ASIGNAR(const std::string codigo, sin_tildes(recortar_espacios(texto)));

    POS_ASIGNAR(auto desde_memoria, buscar_en_memoria(base, lista, codigo, limite));
    if (desde_memoria) return con_precios(base, std::move(*desde_memoria));
    return con_precios(base, buscar_con_sql(base, lista, codigo, limite));
}

Resultado<std::vector<Producto>> buscar_por_codigo(almacen::Base& base, std::string_view codigo) {
    static const std::string sql = consulta_productos() +
                                   " WHERE activo = 1 AND (codigo = ?1 OR codigo_barras = ?1)"
                                   " ORDER BY codigo = ?1 DESC, nombre";
    POS_ASIGNAR(auto st, base.preparar(sql));
    POS_PROPAGAR(st.ligar_todos(recortar_espacios(codigo)));
    return con_precios(base, productos_de_sentencia(st));
}

}  // namespace pos
