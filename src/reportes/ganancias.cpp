#include "reportes/ganancias.hpp"

#include <optional>
#include <string>
#include <tuple>

#include "almacen/dias_locales.hpp"
#include "compras/caja_chica.hpp"
#include "inventario/mermas.hpp"
#include "inventario/tomas.hpp"
#include "ventas/costos.hpp"

namespace pos {
namespace {

// The net of a line at its document's VAT rate, halves away from zero.
#define POS_NETO "ROUND(l.subtotal * 10000.0 / (10000 + v.tasa_iva_pb))"
// The lines of the range's documents, ?1 to ?2 being the range of their instants.
#define POS_LINEAS_DEL_RANGO                                   \
    " FROM ventas v JOIN venta_lineas l ON l.venta_id = v.id" \
    " WHERE v.creada_en >= ?1 AND v.creada_en < ?2"

constexpr std::string_view kDocumentos =
    "SELECT COUNT(CASE WHEN v.tipo = 'venta' THEN 1 END), COALESCE(SUM(v.total), 0)"
    " FROM ventas v WHERE v.creada_en >= ?1 AND v.creada_en < ?2";

constexpr std::string_view kLineas =
    "SELECT CAST(COALESCE(SUM(CASE WHEN l.costo IS NOT NULL THEN " POS_NETO " END), 0) AS INTEGER),"
    " COALESCE(SUM(l.costo), 0), COUNT(CASE WHEN l.costo IS NULL THEN 1 END),"
    " CAST(COALESCE(SUM(CASE WHEN l.costo IS NULL THEN " POS_NETO " END), 0) AS INTEGER)" POS_LINEAS_DEL_RANGO;

// Summed first per instant, in the order the documents are read, so that the local day is
// worked out once per document rather than once per line.
constexpr std::string_view kPorDia =
    "SELECT date(d.creada_en, 'localtime') AS dia, CAST(COALESCE(SUM(d.neto), 0) AS INTEGER),"
    " COALESCE(SUM(d.costo), 0) FROM ("
    "  SELECT v.creada_en, SUM(CASE WHEN l.costo IS NOT NULL THEN " POS_NETO " END) AS neto,"
    "  SUM(l.costo) AS costo" POS_LINEAS_DEL_RANGO " GROUP BY v.creada_en) d"
    " GROUP BY dia ORDER BY dia";

// A product shows the code and name of one of its lines; equal profits go by product id.
constexpr std::string_view kProductos =
    "SELECT l.codigo, l.nombre,"
    " SUM(CASE WHEN v.tipo = 'devolucion' THEN -l.cantidad ELSE l.cantidad END),"
    " CAST(SUM(" POS_NETO ") AS INTEGER), SUM(l.costo)" POS_LINEAS_DEL_RANGO
    " AND l.costo IS NOT NULL GROUP BY l.producto_id"
    " ORDER BY SUM(" POS_NETO ") - SUM(l.costo) DESC, l.producto_id LIMIT 10";

// By the product's current category; equal profits go by the category's name.
constexpr std::string_view kPorCategoria =
    "SELECT COALESCE(c.nombre, 'Sin categoría'), d.nombre, CAST(SUM(" POS_NETO ") AS INTEGER), SUM(l.costo)"
    " FROM ventas v JOIN venta_lineas l ON l.venta_id = v.id JOIN productos p ON p.id = l.producto_id"
    " LEFT JOIN categorias c ON c.id = p.categoria_id LEFT JOIN departamentos d ON d.id = c.departamento_id"
    " WHERE v.creada_en >= ?1 AND v.creada_en < ?2 AND l.costo IS NOT NULL GROUP BY p.categoria_id"
    " ORDER BY SUM(" POS_NETO ") - SUM(l.costo) DESC, c.nombre";

#undef POS_LINEAS_DEL_RANGO
#undef POS_NETO

// A row's profit, refused rather than wrapped when it leaves 64 bits.
Resultado<std::int64_t> utilidad(std::int64_t neto, std::int64_t costo) {
    std::int64_t u = 0;
    if (__builtin_sub_overflow(neto, costo, &u)) return fallo(kCostoFueraDeRango);
    return u;
}

}  // namespace

Resultado<Ganancias> ganancias(almacen::Base& base, std::string_view desde, std::string_view hasta) {
    POS_ASIGNAR(const auto rango, almacen::rango_dias_locales(base, desde, hasta));
    Ganancias g;
    g.desde = std::string(desde);
    g.hasta = std::string(hasta);

    POS_ASIGNAR(const auto documentos, (base.fila<std::int64_t, std::int64_t>(kDocumentos, rango.desde, rango.hasta)));
    std::tie(g.ventas, g.total) = documentos;

    POS_ASIGNAR(const auto lineas, (base.fila<std::int64_t, std::int64_t, std::int64_t, std::int64_t>(
                                       kLineas, rango.desde, rango.hasta)));
    std::tie(g.neto, g.costo, g.lineasSinCosto, g.netoSinCosto) = lineas;
    POS_ASIGNAR(g.utilidad, utilidad(g.neto, g.costo));

    POS_ASIGNAR(auto dias, (base.filas<std::string, std::int64_t, std::int64_t>(kPorDia, rango.desde, rango.hasta)));
    for (auto& [fecha, neto, costo] : dias) {
        POS_ASIGNAR(const std::int64_t u, utilidad(neto, costo));
        g.porDia.push_back(GananciaDia{std::move(fecha), neto, costo, u});
    }

    POS_ASIGNAR(auto productos, (base.filas<std::string, std::string, std::int64_t, std::int64_t, std::int64_t>(
                                    kProductos, rango.desde, rango.hasta)));
    for (auto& [codigo, nombre, cantidad, neto, costo] : productos) {
        POS_ASIGNAR(const std::int64_t u, utilidad(neto, costo));
        g.productos.push_back(GananciaProducto{std::move(codigo), std::move(nombre), cantidad, neto, costo, u});
    }

    POS_ASIGNAR(auto categorias, (base.filas<std::string, std::optional<std::string>, std::int64_t, std::int64_t>(
                                     kPorCategoria, rango.desde, rango.hasta)));
    for (auto& [categoria, departamento, neto, costo] : categorias) {
        POS_ASIGNAR(const std::int64_t u, utilidad(neto, costo));
        g.porCategoria.push_back(GananciaCategoria{std::move(categoria), std::move(departamento), neto, costo, u});
    }

    POS_ASIGNAR(g.gastos, gastos_caja_chica(base, desde, hasta));
    POS_ASIGNAR(g.mermas, costo_mermas(base, desde, hasta));
    POS_ASIGNAR(g.faltantes, costo_faltantes(base, desde, hasta));
    return g;
}

}  // namespace pos
