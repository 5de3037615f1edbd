#include "reportes/criticos.hpp"

#include <string>
#include <tuple>

#include "almacen/dias_locales.hpp"

namespace pos {
namespace {

// Returns are documents of the same table with negative subtotals, so they reduce the sums.
// A product is class A while the sales before it stay under 80 % of all of them, so the one
// that crosses the line is in. Ties in sales go by product id. Stock comes from suma_stock,
// the ledger's sum kept in memory (a product with no movement has 0, so it is never below it).
constexpr std::string_view kCriticos =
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
    "  UNION ALL"
    "  SELECT id, 3 FROM productos WHERE suma_stock(id) < 0),"
    " elegidos AS (SELECT id, MIN(prioridad) AS prioridad FROM razones GROUP BY id)"
    " SELECT p.id, p.codigo, p.nombre,"
    "  suma_stock(p.id),"
    "  CASE e.prioridad WHEN 1 THEN 'clase_a' WHEN 2 THEN 'mermas' ELSE 'stock_negativo' END, p.unidad"
    " FROM elegidos e JOIN productos p ON p.id = e.id WHERE p.activo = 1"
    " ORDER BY e.prioridad, p.nombre, p.id LIMIT ?2";

}  // namespace

Resultado<std::vector<ProductoCritico>> productos_criticos(almacen::Base& base, std::string_view desde,
                                                           std::int64_t limite) {
    POS_ASIGNAR(const std::string inicio, almacen::inicio_dias_locales(base, desde));
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::string, std::string, std::int64_t, std::string, std::string>(
                                kCriticos, inicio, limite)));
    std::vector<ProductoCritico> criticos;
    criticos.reserve(filas.size());
    for (auto& [id, codigo, nombre, stock, razon, unidad] : filas) {
        criticos.push_back(ProductoCritico{std::move(id), std::move(codigo), std::move(nombre), stock, std::move(razon),
                                           std::move(unidad)});
    }
    return criticos;
}

}  // namespace pos
