#include "inventario/kardex.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>

namespace pos {
namespace {

// The page of movements is chosen first on the ledger alone; the label and the cost of each
// come from its document, looked up only for the movements listed, by the document's id (the
// unary + keeps SQLite from searching a best seller's every line by product instead).
constexpr std::string_view kMovimientos =
    "SELECT m.ocurrido_en, m.tipo,"
    " CASE WHEN m.tipo IN ('venta', 'devolucion') THEN"
    "   (SELECT v.terminal || '-' || printf('%06d', v.numero) FROM ventas v WHERE v.id = m.documento_id)"
    " WHEN m.tipo = 'compra' THEN"
    "   (SELECT p.nombre || CASE WHEN c.folio_documento IS NULL THEN ''"
    "     ELSE ' · ' || c.tipo_documento || ' ' || c.folio_documento END"
    "    FROM compras c JOIN proveedores p ON p.id = c.proveedor_id WHERE c.id = m.documento_id)"
    " END,"
    " m.cantidad,"
    " CASE m.tipo"
    " WHEN 'venta' THEN (SELECT l.costo FROM venta_lineas l"
    "   WHERE l.venta_id = m.documento_id AND +l.producto_id = m.producto_id ORDER BY l.rowid LIMIT 1)"
    " WHEN 'devolucion' THEN -(SELECT l.costo FROM venta_lineas l"
    "   WHERE l.venta_id = m.documento_id AND +l.producto_id = m.producto_id ORDER BY l.rowid LIMIT 1)"
    " WHEN 'compra' THEN (SELECT SUM(l.costo_total) FROM compra_lineas l"
    "   WHERE l.compra_id = m.documento_id AND +l.producto_id = m.producto_id)"
    " END"
    " FROM (SELECT rowid AS fila, producto_id, ocurrido_en, tipo, cantidad, documento_id FROM movimientos_stock"
    "   WHERE producto_id = ?1 ORDER BY ocurrido_en DESC, rowid DESC LIMIT ?2) m"
    " ORDER BY m.ocurrido_en DESC, m.fila DESC";

std::int64_t redondear_saturado(double v) {
    const double r = std::round(v);
    if (std::isnan(r)) return 0;
    if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

}  // namespace

Resultado<Kardex> kardex(almacen::Base& base, std::string_view producto_id, std::int64_t limite) {
    POS_ASIGNAR(const auto resumen, (base.fila<std::int64_t, std::int64_t, std::int64_t, std::optional<std::int64_t>>(
                                        "SELECT suma_stock(?1),"
                                        " (SELECT COALESCE(SUM(cantidad_restante), 0) FROM capas_costo"
                                        "   WHERE producto_id = ?1),"
                                        " (SELECT COALESCE(SUM(costo_restante), 0) FROM capas_costo"
                                        "   WHERE producto_id = ?1),"
                                        " (SELECT costo_referencia FROM productos WHERE id = ?1)",
                                        producto_id)));
    Kardex k;
    std::tie(k.stock, k.unidadesValorizadas, k.valorInventario, k.ultimoCosto) = resumen;
    if (k.unidadesValorizadas > 0) {
        k.costoUnitarioPromedio = redondear_saturado(static_cast<double>(k.valorInventario) /
                                                     static_cast<double>(k.unidadesValorizadas));
    }

    POS_ASIGNAR(auto filas, (base.filas<std::string, std::string, std::optional<std::string>, std::int64_t,
                                        std::optional<std::int64_t>>(kMovimientos, producto_id, limite)));
    // The balance after a movement is the stock less every later movement, so the newest
    // page needs no pass over the older history.
    std::int64_t saldo = k.stock;
    k.movimientos.reserve(filas.size());
    for (auto& [fecha, tipo, documento, cantidad, costo] : filas) {
        k.movimientos.push_back(
            MovimientoKardex{std::move(fecha), std::move(tipo), std::move(documento), cantidad, saldo, costo});
        if (__builtin_sub_overflow(saldo, cantidad, &saldo)) return fallo("integer overflow");
    }
    return k;
}

}  // namespace pos
