#include "reportes/criticos.hpp"

#include <optional>
#include <string>
#include <vector>
#include <tuple>

#include "almacen/dias_locales.hpp"
#include "almacen/sumas_stock.hpp"
#include "json_texto.hpp"
#include "texto.hpp"

namespace pos {
namespace {

// Returns are documents of the same table with negative subtotals, so they reduce the sums.
// A product is class A while the sales before it stay under 80 % of all of them, so the one
// that crosses the line is in. Ties in sales go by product id. Stock comes from suma_stock,
// the ledger's sum kept in memory (a product with no movement has 0, so it is never below it),
// and is taken only for the rows listed, once they are chosen.
constexpr std::string_view kElegidos =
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
    "  SELECT id, 1 AS prioridad FROM acumulados WHERE antes < todo * 0.8"
    "  UNION ALL"
    "  SELECT l.producto_id, 2 FROM mermas m JOIN merma_lineas l ON l.merma_id = m.id WHERE m.creada_en >= ?1"
    "  UNION ALL ";
// The products below 0: every product's sum as SQL takes it, or the ones the memo knows.
constexpr std::string_view kNegativosSql = "SELECT id, 3 FROM productos WHERE suma_stock(id) < 0),";
constexpr std::string_view kNegativosMemo = "SELECT value, 3 FROM json_each(?3)),";
constexpr std::string_view kListados =
    " elegidos AS (SELECT id, MIN(prioridad) AS prioridad FROM razones GROUP BY id),"
    " listados AS (SELECT p.id, p.codigo, p.nombre, e.prioridad, p.unidad"
    "  FROM elegidos e JOIN productos p ON p.id = e.id WHERE p.activo = 1"
    "  ORDER BY e.prioridad, p.nombre, p.id LIMIT ?2)"
    " SELECT id, codigo, nombre, suma_stock(id),"
    "  CASE prioridad WHEN 1 THEN 'clase_a' WHEN 2 THEN 'mermas' ELSE 'stock_negativo' END, unidad"
    " FROM listados ORDER BY prioridad, nombre, id";

// The identifiers as a JSON array that json_each gives back byte for byte: none when one of
// them is not plain UTF-8 text without control characters.
std::optional<std::string> lista_json(const std::vector<std::string>& ids) {
    std::string json = "[";
    for (const std::string& id : ids) {
        if (!es_utf8(id)) return std::nullopt;
        for (const char c : id) {
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
        }
        if (json.size() > 1) json += ',';
        escribir_texto_json(json, id);
    }
    json += ']';
    return json;
}

}  // namespace

Resultado<std::vector<ProductoCritico>> productos_criticos(almacen::Base& base, std::string_view desde,
                                                           std::int64_t limite) {
    POS_ASIGNAR(const std::string inicio, almacen::inicio_dias_locales(base, desde));
    static const std::string kConSql = std::string(kElegidos) + std::string(kNegativosSql) + std::string(kListados);
    static const std::string kConMemo = std::string(kElegidos) + std::string(kNegativosMemo) + std::string(kListados);
    using Filas = std::vector<std::tuple<std::string, std::string, std::string, std::int64_t, std::string, std::string>>;
    Filas filas;
    POS_ASIGNAR(const auto negativos, almacen::productos_stock_negativo(base));
    const std::optional<std::string> lista = negativos ? lista_json(*negativos) : std::nullopt;
    if (lista) {
        POS_ASIGNAR(filas, (base.filas<std::string, std::string, std::string, std::int64_t, std::string, std::string>(
                               kConMemo, inicio, limite, *lista)));
    } else {
        POS_ASIGNAR(filas, (base.filas<std::string, std::string, std::string, std::int64_t, std::string, std::string>(
                               kConSql, inicio, limite)));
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
