#include "reportes/criticos.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>
#include <tuple>
#include <unordered_map>

#include "almacen/dias_locales.hpp"
#include "almacen/sumas_stock.hpp"
#include "json_texto.hpp"
#include "reportes/memoria_catalogo.hpp"
#include "reportes/vendidos.hpp"
#include "texto.hpp"

namespace pos {
namespace {

// Returns are documents of the same table with negative subtotals, so they reduce the sums.
// A product is class A while the sales before it stay under 80 % of all of them, so the one
// that crosses the line is in. Ties in sales go by product id. Stock comes from suma_stock,
// the ledger's sum kept in memory (a product with no movement has 0, so it is never below it),
// and is taken only for the rows listed, once they are chosen.
constexpr std::string_view kVendidosSql =
    "WITH vendidos AS ("
    "  SELECT l.producto_id AS id, SUM(l.subtotal) AS suma"
    "  FROM ventas v JOIN venta_lineas l ON l.venta_id = v.id"
    "  WHERE v.creada_en >= ?1"
    "  GROUP BY l.producto_id HAVING SUM(l.subtotal) > 0),"
    " acumulados AS ("
    "  SELECT id, COALESCE(SUM(suma) OVER (ORDER BY suma DESC, id"
    "    ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING), 0) AS antes,"
    "   SUM(suma) OVER () AS todo FROM vendidos),"
    " razones AS ("
    "  SELECT id, 1 AS prioridad FROM acumulados WHERE antes < todo * 0.8";
// Class A as clase_a() below finds it from the sums per product.
constexpr std::string_view kVendidosMemo = "WITH razones AS (SELECT value AS id, 1 AS prioridad FROM json_each(?4)";
constexpr std::string_view kMermas =
    "  UNION ALL"
    "  SELECT l.producto_id, 2 FROM mermas m JOIN merma_lineas l ON l.merma_id = m.id WHERE m.creada_en >= ?1"
    "  UNION ALL ";
// The products below 0: every product's sum as SQL takes it, or the ones the memo knows.
constexpr std::string_view kNegativosSql = "SELECT id, 3 FROM productos WHERE suma_stock(id) < 0),";
constexpr std::string_view kNegativosMemo = "SELECT value, 3 FROM json_each(?3)),";

// The class A products as the query's window finds them, from the sums of the products that
// sold (only those above 0 take part): by sum, largest first, ties by id; a product is in while
// the sum of those before it is below 80 % of all. None when a sum could pass 2^53 (the
// comparison with the real 80 % is then SQL's own).
std::optional<std::vector<std::string>> clase_a(std::vector<Vendido> vendidos) {
    std::erase_if(vendidos, [](const Vendido& v) { return v.subtotal <= 0; });
    std::sort(vendidos.begin(), vendidos.end(), [](const Vendido& a, const Vendido& b) {
        if (a.subtotal != b.subtotal) return a.subtotal > b.subtotal;
        return a.producto_id < b.producto_id;
    });
    constexpr std::int64_t kExacto = std::int64_t{1} << 53;
    std::int64_t todo = 0;
    for (const Vendido& v : vendidos) {
        todo += v.subtotal;
        if (todo >= kExacto) return std::nullopt;
    }
    std::vector<std::string> ids;
    std::int64_t antes = 0;
    for (Vendido& v : vendidos) {
        if (!(static_cast<double>(antes) < static_cast<double>(todo) * 0.8)) break;
        antes += v.subtotal;
        ids.push_back(std::move(v.producto_id));
    }
    return ids;
}
constexpr std::string_view kListados =
    " elegidos AS (SELECT id, MIN(prioridad) AS prioridad FROM razones GROUP BY id),"
    " listados AS (SELECT p.id, p.codigo, p.nombre, e.prioridad, p.unidad"
    "  FROM elegidos e JOIN productos p ON p.id = e.id WHERE p.activo = 1"
    "  ORDER BY e.prioridad, p.nombre, p.id LIMIT ?2)"
    " SELECT id, codigo, nombre, suma_stock(id),"
    "  CASE prioridad WHEN 1 THEN 'clase_a' WHEN 2 THEN 'mermas' ELSE 'stock_negativo' END, unidad"
    " FROM listados ORDER BY prioridad, nombre, id";

// The identifiers as a JSON array that json_each gives back byte for byte.
std::optional<std::string> lista_json(const std::vector<std::string>& ids) {
    std::string json = "[";
    for (const std::string& id : ids) {
        const auto texto = texto_json_exacto(id);
        if (!texto) return std::nullopt;
        if (json.size() > 1) json += ',';
        json += *texto;
    }
    json += ']';
    return json;
}

constexpr std::string_view kMermasSql =
    "SELECT l.producto_id FROM mermas m JOIN merma_lineas l ON l.merma_id = m.id WHERE m.creada_en >= ?1";

// The query's rows from the memories: its reasons, each product under its strongest, the
// active ones by reason, name and id up to the limit, with their stock. None when a memory
// cannot answer or a value is not of the kind the query compares.
Resultado<std::optional<std::vector<ProductoCritico>>> de_memoria(almacen::Base& base, const std::string& inicio,
                                                                  std::int64_t limite,
                                                                  const std::vector<std::string>& clase,
                                                                  const std::vector<std::string>& negativos) {
    using Respuesta = std::optional<std::vector<ProductoCritico>>;
    const Catalogo* catalogo = catalogo_en_memoria(base);
    if (!catalogo) return Respuesta{};
    std::unordered_map<std::string_view, int> prioridad;
    const auto razon = [&](std::string_view id, int p) {
        auto [it, nuevo] = prioridad.try_emplace(id, p);
        if (!nuevo) it->second = std::min(it->second, p);
    };
    for (const std::string& id : clase) razon(id, 1);
    POS_ASIGNAR(auto st, base.preparar(kMermasSql));
    POS_PROPAGAR(st.ligar(1, inicio));
    std::vector<std::string> mermas;
    for (;;) {
        POS_ASIGNAR(const bool hay, st.paso());
        if (!hay) break;
        if (sqlite3_column_type(st.crudo(), 0) != SQLITE_TEXT) return Respuesta{};
        POS_ASIGNAR(std::string id, st.columna<std::string>(0));
        mermas.push_back(std::move(id));
    }
    for (const std::string& id : mermas) razon(id, 2);
    for (const std::string& id : negativos) razon(id, 3);

    struct Listado {
        int prioridad;
        std::string_view id;
        const ProductoCatalogo* producto;
    };
    std::vector<Listado> listados;
    for (const auto& [id, p] : prioridad) {
        const auto it = catalogo->find(id);
        if (it != catalogo->end() && it->second.activo) listados.push_back(Listado{p, id, &it->second});
    }
    std::sort(listados.begin(), listados.end(), [](const Listado& a, const Listado& b) {
        return std::tie(a.prioridad, a.producto->nombre, a.id) < std::tie(b.prioridad, b.producto->nombre, b.id);
    });
    if (limite >= 0 && static_cast<std::uint64_t>(limite) < listados.size()) {
        listados.resize(static_cast<std::size_t>(limite));
    }
    std::vector<std::string_view> ids;
    for (const Listado& l : listados) ids.push_back(l.id);
    POS_ASIGNAR(const auto stock, almacen::sumas_stock(base, ids));
    std::vector<ProductoCritico> criticos;
    criticos.reserve(listados.size());
    static const char* const kRazones[] = {"clase_a", "mermas", "stock_negativo"};
    for (std::size_t i = 0; i < listados.size(); ++i) {
        const Listado& l = listados[i];
        criticos.push_back(ProductoCritico{std::string(l.id), l.producto->codigo, l.producto->nombre, stock[i],
                                           kRazones[l.prioridad - 1], l.producto->unidad});
    }
    return Respuesta(std::move(criticos));
}

}  // namespace

Resultado<std::vector<ProductoCritico>> productos_criticos(almacen::Base& base, std::string_view desde,
                                                           std::int64_t limite) {
    POS_ASIGNAR(const std::string inicio, almacen::inicio_dias_locales(base, desde));
    POS_ASIGNAR(const auto negativos, almacen::productos_stock_negativo(base));
    const std::optional<std::string> lista = negativos ? lista_json(*negativos) : std::nullopt;
    POS_ASIGNAR(auto vendidos, vendidos_desde(base, inicio));
    const auto ids_clase = vendidos ? clase_a(std::move(*vendidos)) : std::nullopt;
    if (ids_clase && negativos) {
        POS_ASIGNAR(auto criticos, de_memoria(base, inicio, limite, *ids_clase, *negativos));
        if (criticos) return std::move(*criticos);
    }
    const std::optional<std::string> clase = ids_clase ? lista_json(*ids_clase) : std::nullopt;
    // Each part from memory when it can, else from SQL: four forms of one query.
    auto texto = [](bool con_clase, bool con_lista) {
        return std::string(con_clase ? kVendidosMemo : kVendidosSql) + std::string(kMermas) +
               std::string(con_lista ? kNegativosMemo : kNegativosSql) + std::string(kListados);
    };
    static const std::string kFormas[4] = {texto(false, false), texto(false, true), texto(true, false),
                                           texto(true, true)};
    const std::string& sql = kFormas[(clase ? 2 : 0) + (lista ? 1 : 0)];
    POS_ASIGNAR(auto st, base.preparar(sql));
    POS_PROPAGAR(st.ligar(1, inicio));
    POS_PROPAGAR(st.ligar(2, limite));
    if (lista) POS_PROPAGAR(st.ligar(3, *lista));
    if (clase) POS_PROPAGAR(st.ligar(4, *clase));
    std::vector<std::tuple<std::string, std::string, std::string, std::int64_t, std::string, std::string>> filas;
    for (;;) {
        POS_ASIGNAR(const bool hay, st.paso());
        if (!hay) break;
        POS_ASIGNAR(auto f, (almacen::detalle::leer_fila<std::string, std::string, std::string, std::int64_t,
                                                         std::string, std::string>(st, std::index_sequence_for<int, int, int, int, int, int>{})));
        filas.push_back(std::move(f));
    }
    std::vector<ProductoCritico> criticos;
    criticos.reserve(filas.size());
    for (auto& [id, codigo, nombre, stock, razon, unidad] : filas) {
        criticos.push_back(ProductoCritico{std::move(id), std::move(codigo), std::move(nombre), stock, std::move(razon),
                                           std::move(unidad)});
    }
    return criticos;
}

}  // namespace pos
