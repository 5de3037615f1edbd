/*
 * Plain records that hold the figures of two reports and have no logic of their own. ResumenDia
 * and Ganancias are the roots, and the smaller structs are the rows of their vectors. Each struct
 * is paired with a POS_REGISTRO list that ties its members to their outside names, so a new member
 * has to be added in both places. Counts and amounts start at zero, so a report over an empty
 * range is still complete.
 */
#pragma once
// The daily summary and the profit report.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "registros/caja.hpp"
#include "registros/marco.hpp"

namespace pos {

struct TotalPorHora {
    std::int64_t hora = 0;
    std::int64_t total = 0;
};

struct ProductoVendido {
    std::string codigo;
    std::string nombre;
    std::int64_t cantidad = 0;
    std::int64_t total = 0;
};

struct ResumenDia {
    std::string fecha;
    std::int64_t ventas = 0;
    std::int64_t devoluciones = 0;
    std::int64_t total = 0;
    std::int64_t neto = 0;
    std::int64_t iva = 0;
    std::vector<TotalPorMedio> porMedio;
    std::vector<TotalPorHora> porHora;
    std::vector<ProductoVendido> productos;
};

// Built by position as fecha, neto, costo, utilidad: swapping two of the integers here would still
// compile and mix up the figures.
struct GananciaDia {
    std::string fecha;
    std::int64_t neto = 0;
    std::int64_t costo = 0;
    std::int64_t utilidad = 0;
};

// One of at most ten rows, highest profit first and equal profits by product id.
struct GananciaProducto {
    // Code and name are read from the product's sale line of lowest rowid among those of known
    // cost in the range, so a later rename does not show.
    std::string codigo;
    std::string nombre;
    // Returned quantities are subtracted: 5 sold and 2 returned give 3.
    std::int64_t cantidad = 0;
    std::int64_t neto = 0;
    std::int64_t costo = 0;
    std::int64_t utilidad = 0;
};

struct GananciaCategoria {
    std::string categoria;
    // Empty for products without a category, whose row is named "Sin categoría".
    std::optional<std::string> departamento;
    std::int64_t neto = 0;
    std::int64_t costo = 0;
    std::int64_t utilidad = 0;
};

struct Ganancias {
    std::string desde;
    std::string hasta;
    // Counts sales only, while total also adds the returns, which lower it.
    std::int64_t ventas = 0;
    std::int64_t total = 0;
    // Covers only lines of known cost, as do costo and utilidad. A line of 11900 at a rate of 1900
    // has a net of 11900 * 10000 / 11900 = 10000; with a cost of 6000 the profit is 4000.
    std::int64_t neto = 0;
    std::int64_t costo = 0;
    std::int64_t utilidad = 0;
    std::int64_t lineasSinCosto = 0;
    // Net of the lines counted in lineasSinCosto, kept apart because counting them at zero cost
    // would inflate the profit.
    std::int64_t netoSinCosto = 0;
    // Reported beside the profit, like mermas and faltantes: none of the three is subtracted from
    // utilidad.
    std::int64_t gastos = 0;
    std::int64_t mermas = 0;
    std::int64_t faltantes = 0;
    // In date order; a day without documents has no row.
    std::vector<GananciaDia> porDia;
    std::vector<GananciaProducto> productos;
    // Products no longer in the catalogue are skipped, so these rows can add up to less than neto.
    std::vector<GananciaCategoria> porCategoria;
};

POS_REGISTRO(TotalPorHora,
             campo("hora", &TotalPorHora::hora),
             campo("total", &TotalPorHora::total));

POS_REGISTRO(ProductoVendido,
             campo("codigo", &ProductoVendido::codigo),
             campo("nombre", &ProductoVendido::nombre),
             campo("cantidad", &ProductoVendido::cantidad),
             campo("total", &ProductoVendido::total));

POS_REGISTRO(ResumenDia,
             campo("fecha", &ResumenDia::fecha),
             campo("ventas", &ResumenDia::ventas),
             campo("devoluciones", &ResumenDia::devoluciones),
             campo("total", &ResumenDia::total),
             campo("neto", &ResumenDia::neto),
             campo("iva", &ResumenDia::iva),
             campo("porMedio", &ResumenDia::porMedio),
             campo("porHora", &ResumenDia::porHora),
             campo("productos", &ResumenDia::productos));

POS_REGISTRO(GananciaDia,
             campo("fecha", &GananciaDia::fecha),
             campo("neto", &GananciaDia::neto),
             campo("costo", &GananciaDia::costo),
             campo("utilidad", &GananciaDia::utilidad));

POS_REGISTRO(GananciaProducto,
             campo("codigo", &GananciaProducto::codigo),
             campo("nombre", &GananciaProducto::nombre),
             campo("cantidad", &GananciaProducto::cantidad),
             campo("neto", &GananciaProducto::neto),
             campo("costo", &GananciaProducto::costo),
             campo("utilidad", &GananciaProducto::utilidad));

// departamento carries no omitir_si_vacio flag, unlike the optional clienteId of Venta.
POS_REGISTRO(GananciaCategoria,
             campo("categoria", &GananciaCategoria::categoria),
             campo("departamento", &GananciaCategoria::departamento),
             campo("neto", &GananciaCategoria::neto),
             campo("costo", &GananciaCategoria::costo),
             campo("utilidad", &GananciaCategoria::utilidad));

POS_REGISTRO(Ganancias,
             campo("desde", &Ganancias::desde),
             campo("hasta", &Ganancias::hasta),
             campo("ventas", &Ganancias::ventas),
             campo("total", &Ganancias::total),
             campo("neto", &Ganancias::neto),
             campo("costo", &Ganancias::costo),
             campo("utilidad", &Ganancias::utilidad),
             campo("lineasSinCosto", &Ganancias::lineasSinCosto),
             campo("netoSinCosto", &Ganancias::netoSinCosto),
             campo("gastos", &Ganancias::gastos),
             campo("mermas", &Ganancias::mermas),
             campo("faltantes", &Ganancias::faltantes),
             campo("porDia", &Ganancias::porDia),
             campo("productos", &Ganancias::productos),
             campo("porCategoria", &Ganancias::porCategoria));

}  // namespace pos
