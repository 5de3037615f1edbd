#include "reportes/sugeridos.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <memory>

#include "almacen/dias_locales.hpp"
#include "almacen/sumas_stock.hpp"
#include "reportes/memoria_catalogo.hpp"
#include "reportes/memoria_lineas.hpp"
#include "reportes/vendidos.hpp"

namespace pos {
namespace {

// The last supplier of a product is that of its latest purchase (of two at the same instant,
// the one recorded last): ultimo_proveedor(id), from memory (UltimosProveedores below) or, when
// that cannot answer, by the product's own purchase lines, never a join against every
// product's, whose plan SQLite could turn quadratic.
constexpr std::string_view kVendidosSql =
    "WITH vendidos AS ("
    "  SELECT l.producto_id AS id,"
    "   SUM(CASE WHEN v.tipo = 'devolucion' THEN -l.cantidad ELSE l.cantidad END) AS unidades"
    "  FROM ventas v JOIN venta_lineas l ON l.venta_id = v.id WHERE v.creada_en >= ?1"
    "  GROUP BY l.producto_id HAVING unidades > 0),";
// The same units summed by vendidos_desde, as an object of product id to units.
constexpr std::string_view kVendidosMemo =
    "WITH vendidos AS (SELECT key AS id, value AS unidades FROM json_each(?1)),";
constexpr std::string_view kSugeridos =
    " elegidos AS ("
    "  SELECT p.id, p.codigo, p.nombre, s.unidades, p.costo_referencia, ultimo_proveedor(p.id) AS proveedor_id"
    "  FROM vendidos s JOIN productos p ON p.id = s.id WHERE p.activo = 1)"
    " SELECT e.id, e.codigo, e.nombre, e.unidades,"
    "  suma_stock(e.id),"
    "  e.costo_referencia, pr.id, COALESCE(pr.nombre, 'Sin proveedor conocido'),"
    "  COALESCE(pr.plazo_entrega, 2), COALESCE(pr.dias_cobertura, 7)"
    " FROM elegidos e LEFT JOIN proveedores pr ON pr.id = e.proveedor_id"
    " ORDER BY pr.id IS NULL, pr.nombre, e.nombre, e.id";

constexpr std::string_view kUltimoSql =
    "SELECT c.proveedor_id FROM compra_lineas cl JOIN compras c ON c.id = cl.compra_id"
    " WHERE cl.producto_id = ?1 ORDER BY c.creada_en DESC, c.rowid DESC LIMIT 1";

// Purchase lines with what decides which is a product's latest, all of them or those of one
// line or one purchase that this connection just wrote.
constexpr std::string_view kLineasCompra =
    "SELECT cl.producto_id, c.creada_en, c.rowid, c.proveedor_id FROM compra_lineas cl"
    " JOIN compras c ON c.id = cl.compra_id";
constexpr std::string_view kDeLinea =
    "SELECT cl.producto_id, c.creada_en, c.rowid, c.proveedor_id FROM compra_lineas cl"
    " JOIN compras c ON c.id = cl.compra_id WHERE cl.rowid = ?1";
constexpr std::string_view kDeCompra =
    "SELECT cl.producto_id, c.creada_en, c.rowid, c.proveedor_id FROM compras c"
    " JOIN compra_lineas cl ON cl.compra_id = c.id WHERE c.rowid = ?1";


struct Ultima {
    std::string creada_en;
    std::int64_t compra = 0;  // the purchase's rowid
    std::string proveedor;
    // Later in the order of the subquery: instant, then rowid, both descending.
    bool antes_que(std::string_view instante, std::int64_t rowid) const {
        return creada_en < instante || (creada_en == instante && compra < rowid);
    }
};
using Ultimas = std::unordered_map<std::string, Ultima>;

// Folds the rows of `st` (columns of kLineasCompra) into `ultimas`; false when a value is not
// text where the order or the join must compare texts (SQL then answers).
Resultado<bool> absorber_lineas(almacen::Sentencia& st, Ultimas& ultimas) {
    for (;;) {
        POS_ASIGNAR(const bool hay, st.paso());
        if (!hay) break;
        sqlite3_stmt* c = st.crudo();
        if (sqlite3_column_type(c, 1) != SQLITE_TEXT || sqlite3_column_type(c, 3) != SQLITE_TEXT) return false;
        // A producto_id that is not text never equals a product's identifier.
        if (sqlite3_column_type(c, 0) != SQLITE_TEXT) continue;
        const std::string_view instante = almacen::texto_de_columna(c, 1);
        const std::int64_t rowid = sqlite3_column_int64(c, 2);
        auto [it, nueva] = ultimas.try_emplace(std::string(almacen::texto_de_columna(c, 0)));
        if (nueva || it->second.antes_que(instante, rowid)) {
            it->second = Ultima{std::string(instante), rowid, std::string(almacen::texto_de_columna(c, 3))};
        }
    }
    return true;
}

// The last supplier of every product ever bought, kept beside compras and compra_lineas: both
// are append-only, so this connection's inserts are read again by rowid before the next answer;
// any other change, a rollback or another connection's write drops it whole. While a
// transaction is open or a statement writes, the subquery answers instead.
class UltimosProveedores : public almacen::Derivado {
public:
    explicit UltimosProveedores(sqlite3* db) : db_(db), version_(db) {}

    void fila_cambiada(int operacion, std::string_view tabla, std::int64_t rowid) override {
        const bool lineas = tabla == "compra_lineas";
        if (!listo_ || (!lineas && tabla != "compras")) return;
        if (operacion != SQLITE_INSERT || pendientes_.size() > 10000) {
            listo_ = false;
            return;
        }
        pendientes_.emplace_back(lineas, rowid);
    }
    void transaccion_deshecha() override { listo_ = false; }

    bool registrada = false;  // ultimo_proveedor is registered on the connection

    // The body of ultimo_proveedor(id).
    void responder(sqlite3_context* ctx, sqlite3_value* producto) {
        if (sqlite3_value_type(producto) == SQLITE_TEXT && al_dia()) {
            const std::string clave(reinterpret_cast<const char*>(sqlite3_value_text(producto)),
                                    static_cast<std::size_t>(sqlite3_value_bytes(producto)));
            const auto it = ultimas_.find(clave);
            if (it == ultimas_.end()) {
                sqlite3_result_null(ctx);
            } else {
                sqlite3_result_text64(ctx, it->second.proveedor.data(), it->second.proveedor.size(), SQLITE_TRANSIENT,
                                      SQLITE_UTF8);
            }
            return;
        }
        almacen::responder_con_consulta(db_, st_sql_, kUltimoSql, ctx, producto);
    }

    // Every product's last purchase, or null when the memo cannot answer now.
    const Ultimas* en_memoria() { return al_dia() ? &ultimas_ : nullptr; }
    // Changes whenever what en_memoria answers does.
    std::uint64_t version() const { return version_memo_; }

    void adoptar(Ultimas ultimas) {
        ++version_memo_;
        listo_ = false;
        pendientes_.clear();
        if (!version_.cambio()) return;
        ultimas_ = std::move(ultimas);
        listo_ = true;
    }

private:
    // Brings the memo up to date, loading it whole when needed; false when it cannot answer now.
    bool al_dia() {
        if (!almacen::lectura_estable(db_)) return false;
        auto otra = version_.cambio();
        if (!otra) return listo_ = false;
        if (*otra) listo_ = false;
        if (!listo_) return cargar();
        if (pendientes_.empty()) return true;
        ++version_memo_;
        for (const auto& [de_linea, rowid] : pendientes_) {
            auto st = almacen::preparar_una_vez(db_, de_linea ? st_linea_ : st_compra_, de_linea ? kDeLinea : kDeCompra);
            if (!st || !(*st)->ligar(1, rowid)) return listo_ = false;
            auto bien = absorber_lineas(**st, ultimas_);
            (*st)->reiniciar();
            if (!bien || !*bien) return listo_ = false;
        }
        pendientes_.clear();
        return true;
    }

    bool cargar() {
        ++version_memo_;
        pendientes_.clear();
        ultimas_.clear();
        auto st = almacen::preparar_una_vez(db_, st_todas_, kLineasCompra);
        if (!st) return false;
        auto bien = absorber_lineas(**st, ultimas_);
        (*st)->reiniciar();
        listo_ = bien && *bien;
        return listo_;
    }

    sqlite3* db_;
    almacen::VersionDatos version_;
    bool listo_ = false;
    std::uint64_t version_memo_ = 0;
    Ultimas ultimas_;
    std::vector<std::pair<bool, std::int64_t>> pendientes_;  // (a line, else a purchase; its rowid)
    std::optional<almacen::Sentencia> st_sql_, st_todas_, st_linea_, st_compra_;
};

void sql_ultimo_proveedor(sqlite3_context* ctx, int, sqlite3_value** argv) {
    static_cast<UltimosProveedores*>(sqlite3_user_data(ctx))->responder(ctx, argv[0]);
}

// The connection's memo, with ultimo_proveedor registered on it at the first use.
Hecho con_ultimos_proveedores(almacen::Base& base) {
    UltimosProveedores& memo = base.derivado<UltimosProveedores>();
    if (memo.registrada) return {};
    const int rc = sqlite3_create_function_v2(base.crudo(), "ultimo_proveedor", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                              &memo, sql_ultimo_proveedor, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fallo(base.texto_error(rc));
    memo.registrada = true;
    return {};
}

constexpr std::int64_t kMaximo = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinimo = std::numeric_limits<std::int64_t>::min();

// To a 64-bit integer, saturating at both ends; not a number gives 0.
std::int64_t entero(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775808.0) return kMaximo;
    if (v <= -9223372036854775808.0) return kMinimo;
    return static_cast<std::int64_t>(v);
}

std::int64_t saturar(__int128 v) {
    if (v > kMaximo) return kMaximo;
    if (v < kMinimo) return kMinimo;
    return static_cast<std::int64_t>(v);
}

// One decimal of the exact value, an exact tie to the even digit, with a decimal comma.
std::string un_decimal(double v) {
    char buf[400];
    const auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    std::string texto(buf, ec == std::errc() ? fin : buf);
    for (char& c : texto) {
        if (c == '.') c = ',';
    }
    return texto;
}

struct Fila {
    std::string producto_id, codigo, nombre;
    std::int64_t unidades = 0, stock = 0;
    std::optional<std::int64_t> costo_referencia;
    std::optional<std::string> proveedor_id;
    std::string proveedor;
    std::int64_t plazo = 0, cobertura = 0;
};

// The line of a row, none when its stock already reaches what it needs.
struct Calculo {
    double demanda, seguridad, necesidad;
    std::int64_t ideal, sugerido;
};

Calculo calcular(std::int64_t unidades, std::int64_t plazo, std::int64_t cobertura, std::int64_t stock) {
    Calculo c;
    c.demanda = static_cast<double>(unidades) / 28.0;
    c.seguridad = std::ceil((static_cast<double>(plazo) * c.demanda) * 0.5);
    // The days are added as integers; taken wide, a sum beyond 64 bits still converts.
    c.necesidad = static_cast<double>(static_cast<__int128>(cobertura) + plazo) * c.demanda;
    c.ideal = entero(std::ceil(c.necesidad + c.seguridad));
    c.sugerido = saturar(static_cast<__int128>(c.ideal) - stock);
    return c;
}

std::optional<LineaSugerida> sugerir(const Fila& f) {
    const auto [demanda, seguridad, necesidad, ideal, sugerido] = calcular(f.unidades, f.plazo, f.cobertura, f.stock);
    if (sugerido < 1) return std::nullopt;

    LineaSugerida l;
    l.productoId = f.producto_id;
    l.codigo = f.codigo;
    l.nombre = f.nombre;
    l.stock = f.stock;
    l.demandaDiaria = std::round(demanda * 100) / 100;
    l.stockIdeal = ideal;
    l.sugerido = sugerido;
    l.costoUnitario = f.costo_referencia;
    l.explicacion = "Vendes " + un_decimal(demanda) + " al día. Con " + std::to_string(f.plazo) + " días de entrega y " +
                    std::to_string(f.cobertura) + " de cobertura necesitas " +
                    std::to_string(entero(std::ceil(necesidad))) + " más " + std::to_string(entero(seguridad)) +
                    " de seguridad; tienes " + std::to_string(f.stock) + ": pide " + std::to_string(sugerido) + ".";
    return l;
}

struct Proveedor {
    std::string nombre;
    std::int64_t plazo = 0, cobertura = 0;
};

// Every supplier by id; none when a value is not of the kind the query reads.
Resultado<std::optional<std::unordered_map<std::string, Proveedor>>> leer_proveedores(almacen::Base& base) {
    using Respuesta = std::optional<std::unordered_map<std::string, Proveedor>>;
    POS_ASIGNAR(auto st, base.preparar("SELECT id, nombre, plazo_entrega, dias_cobertura FROM proveedores"));
    std::unordered_map<std::string, Proveedor> proveedores;
    for (;;) {
        POS_ASIGNAR(const bool hay, st.paso());
        if (!hay) break;
        sqlite3_stmt* c = st.crudo();
        if (sqlite3_column_type(c, 0) != SQLITE_TEXT || sqlite3_column_type(c, 1) != SQLITE_TEXT ||
            sqlite3_column_type(c, 2) != SQLITE_INTEGER || sqlite3_column_type(c, 3) != SQLITE_INTEGER) {
            return Respuesta{};
        }
        proveedores.emplace(std::string(almacen::texto_de_columna(c, 0)), Proveedor{std::string(almacen::texto_de_columna(c, 1)),
                                                                   sqlite3_column_int64(c, 2),
                                                                   sqlite3_column_int64(c, 3)});
    }
    return Respuesta(std::move(proveedores));
}

// The query's rows computed from the memories: the products that sold (units above 0) and are
// active, with their stock and their last supplier's terms. None when a memory cannot answer.
Resultado<std::optional<std::vector<Fila>>> filas_de_memoria(almacen::Base& base, const LineasRecientes& memo,
                                                             const std::string& inicio) {
    using Respuesta = std::optional<std::vector<Fila>>;
    const Catalogo* catalogo = catalogo_en_memoria(base);
    if (!catalogo) return Respuesta{};
    UltimosProveedores& memo_ultimas = base.derivado<UltimosProveedores>();
    const Ultimas* ultimas = memo_ultimas.en_memoria();
    if (!ultimas) return Respuesta{};
    POS_ASIGNAR(const auto proveedores, leer_proveedores(base));
    if (!proveedores) return Respuesta{};
    auto& ultima_de = base.derivado<HalladosRecientes<Ultima>>();
    struct Elegido {
        std::uint32_t producto;
        std::int64_t unidades;
        const ProductoCatalogo* ficha;
        const std::pair<const std::string, Proveedor>* proveedor;  // null: none known
        std::int64_t stock = 0;
    };
    std::vector<Elegido> elegidos;
    std::vector<std::string_view> ids;
    for (const VendidoReciente& v : vendidos_recientes(memo, inicio)) {
        if (v.unidades <= 0) continue;
        const ProductoCatalogo* ficha = ficha_reciente(base, memo, *catalogo, v.producto);
        if (!ficha || !ficha->activo) continue;
        Elegido e{v.producto, v.unidades, ficha, nullptr};
        if (const Ultima* u = ultima_de.de(memo, memo_ultimas.version(), *ultimas, v.producto)) {
            if (const auto pr = proveedores->find(u->proveedor); pr != proveedores->end()) e.proveedor = &*pr;
        }
        elegidos.push_back(e);
        ids.push_back(memo.productos[v.producto]);
    }
    POS_ASIGNAR(const auto stock, almacen::sumas_stock(base, ids));
    // Only the rows that need ordering go on: the query's order is the same among them.
    std::size_t n = 0;
    for (std::size_t i = 0; i < elegidos.size(); ++i) {
        Elegido e = elegidos[i];
        e.stock = stock[i];
        const std::int64_t plazo = e.proveedor ? e.proveedor->second.plazo : 2;
        const std::int64_t cobertura = e.proveedor ? e.proveedor->second.cobertura : 7;
        if (calcular(e.unidades, plazo, cobertura, e.stock).sugerido >= 1) elegidos[n++] = e;
    }
    elegidos.resize(n);
    // ORDER BY pr.id IS NULL, pr.nombre, e.nombre, e.id
    std::sort(elegidos.begin(), elegidos.end(), [&memo](const Elegido& a, const Elegido& b) {
        if ((a.proveedor != nullptr) != (b.proveedor != nullptr)) return a.proveedor != nullptr;
        if (a.proveedor && a.proveedor->second.nombre != b.proveedor->second.nombre) {
            return a.proveedor->second.nombre < b.proveedor->second.nombre;
        }
        if (a.ficha->nombre != b.ficha->nombre) return a.ficha->nombre < b.ficha->nombre;
        return memo.productos[a.producto] < memo.productos[b.producto];
    });
    std::vector<Fila> filas;
    filas.reserve(elegidos.size());
    for (const Elegido& e : elegidos) {
        Fila f;
        f.producto_id = memo.productos[e.producto];
        f.codigo = e.ficha->codigo;
        f.nombre = e.ficha->nombre;
        f.unidades = e.unidades;
        f.stock = e.stock;
        f.costo_referencia = e.ficha->costo_referencia;
        f.proveedor = "Sin proveedor conocido";
        f.plazo = 2;
        f.cobertura = 7;
        if (e.proveedor) {
            f.proveedor_id = e.proveedor->first;
            f.proveedor = e.proveedor->second.nombre;
            f.plazo = e.proveedor->second.plazo;
            f.cobertura = e.proveedor->second.cobertura;
        }
        filas.push_back(std::move(f));
    }
    return Respuesta(std::move(filas));
}

// The query's rows, from SQL with the units summed in memory handed to it when there are.
Resultado<std::vector<Fila>> filas_de_consulta(almacen::Base& base, const std::string& inicio,
                                               const std::optional<std::vector<Vendido>>& vendidos) {
    static const std::string kConSql = std::string(kVendidosSql) + std::string(kSugeridos);
    static const std::string kConMemo = std::string(kVendidosMemo) + std::string(kSugeridos);
    std::optional<std::string> unidades;
    if (vendidos) {
        unidades = "{";
        for (const Vendido& v : *vendidos) {
            if (v.unidades <= 0) continue;
            const auto id = texto_json_exacto(v.producto_id);
            if (!id) {
                unidades.reset();
                break;
            }
            if (unidades->size() > 1) *unidades += ',';
            *unidades += *id + ":" + std::to_string(v.unidades);
        }
        if (unidades) *unidades += '}';
    }
    POS_ASIGNAR(auto st, base.preparar(unidades ? kConMemo : kConSql));
    POS_PROPAGAR(st.ligar(1, unidades ? *unidades : inicio));
    std::vector<Fila> filas;
    for (;;) {
        POS_ASIGNAR(const bool hay, st.paso());
        if (!hay) break;
        POS_ASIGNAR(auto columnas,
                    (almacen::detalle::leer_fila<std::string, std::string, std::string, std::int64_t, std::int64_t,
                                                 std::optional<std::int64_t>, std::optional<std::string>, std::string,
                                                 std::int64_t, std::int64_t>(st, std::make_index_sequence<10>{})));
        Fila f;
        std::tie(f.producto_id, f.codigo, f.nombre, f.unidades, f.stock, f.costo_referencia, f.proveedor_id,
                 f.proveedor, f.plazo, f.cobertura) = std::move(columnas);
        filas.push_back(std::move(f));
    }
    return filas;
}


}  // namespace

Resultado<almacen::Adopcion> precargar_pedidos_sugeridos(almacen::Base& otra) {
    POS_ASIGNAR(auto st, otra.preparar_sin_cache(kLineasCompra));
    auto ultimas = std::make_shared<Ultimas>();
    POS_ASIGNAR(const bool bien, absorber_lineas(st, *ultimas));
    return almacen::Adopcion([bien, ultimas](almacen::Base& base) {
        if (!bien || !con_ultimos_proveedores(base)) return;
        auto& memo = base.derivado<UltimosProveedores>();
        memo.adoptar(std::move(*ultimas));
        base.repetir_diario(memo);
    });
}

Resultado<std::vector<PedidoSugerido>> pedidos_sugeridos(almacen::Base& base, std::string_view desde) {
    POS_ASIGNAR(const std::string inicio, almacen::inicio_dias_locales(base, desde));
    POS_PROPAGAR(con_ultimos_proveedores(base));
    std::vector<Fila> filas;
    std::optional<std::vector<Fila>> de_memoria;
    if (const LineasRecientes* memo = lineas_recientes(base, inicio)) {
        POS_ASIGNAR(de_memoria, filas_de_memoria(base, *memo, inicio));
    }
    if (de_memoria) {
        filas = std::move(*de_memoria);
    } else {
        POS_ASIGNAR(const auto vendidos, vendidos_desde(base, inicio));
        POS_ASIGNAR(filas, filas_de_consulta(base, inicio, vendidos));
    }
    std::vector<PedidoSugerido> pedidos;
    // Lines join the group of their supplier's id wherever they come in the order of names.
    std::map<std::optional<std::string>, std::size_t> grupos;
    for (const Fila& f : filas) {
        auto linea = sugerir(f);
        if (!linea) continue;
        auto [it, nuevo] = grupos.try_emplace(f.proveedor_id, pedidos.size());
        if (nuevo) pedidos.push_back(PedidoSugerido{f.proveedor_id, f.proveedor, f.plazo, f.cobertura, {}});
        pedidos[it->second].lineas.push_back(std::move(*linea));
    }
    return pedidos;
}

}  // namespace pos
