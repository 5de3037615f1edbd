#pragma once
// The sale as the till sends it: its totals, its lines and its payments.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "registros/marco.hpp"

namespace pos {

// The unit of a line or product when none is given: sold by the unit.
inline std::string unidad_por_defecto() { return "u"; }

struct Totales {
    std::int64_t total = 0;
    std::int64_t neto = 0;
    std::int64_t iva = 0;
    std::int64_t tasaIvaPb = 0;
};

struct Linea {
    std::string id;
    std::string productoId;
    std::string codigo;
    std::string nombre;
    std::int64_t precioUnitario = 0;
    std::int64_t cantidad = 0;  // grams when unidad is "kg"
    std::int64_t subtotal = 0;
    std::int64_t descuento = 0;
    std::string lote;
    std::string ubicacion;
    std::string unidad = unidad_por_defecto();
};

struct Pago {
    std::string id;
    std::string medio;
    std::int64_t totalDocumento = 0;
    std::int64_t ajusteRedondeo = 0;
    std::int64_t totalCobrado = 0;
    std::int64_t montoRecibido = 0;
    std::int64_t vuelto = 0;
};

struct Venta {
    std::string id;
    std::string terminal;
    std::string creadaEn;
    std::string pais;
    Totales totales;
    std::vector<Linea> lineas;
    std::vector<Pago> pagos;
    std::optional<std::string> clienteId;
};

POS_REGISTRO(Totales,
             campo("total", &Totales::total),
             campo("neto", &Totales::neto),
             campo("iva", &Totales::iva),
             campo("tasaIvaPb", &Totales::tasaIvaPb));

POS_REGISTRO(Linea,
             campo("id", &Linea::id),
             campo("productoId", &Linea::productoId),
             campo("codigo", &Linea::codigo),
             campo("nombre", &Linea::nombre),
             campo("precioUnitario", &Linea::precioUnitario),
             campo("cantidad", &Linea::cantidad),
             campo("subtotal", &Linea::subtotal),
             con_defecto("descuento", &Linea::descuento, std::int64_t{0}),
             campo("lote", &Linea::lote),
             campo("ubicacion", &Linea::ubicacion),
             con_defecto("unidad", &Linea::unidad, "u"));

POS_REGISTRO(Pago,
             campo("id", &Pago::id),
             campo("medio", &Pago::medio),
             campo("totalDocumento", &Pago::totalDocumento),
             campo("ajusteRedondeo", &Pago::ajusteRedondeo),
             campo("totalCobrado", &Pago::totalCobrado),
             campo("montoRecibido", &Pago::montoRecibido),
             campo("vuelto", &Pago::vuelto));

// clienteId is left out of the body of "venta.registrada" when there is no customer.
POS_REGISTRO(Venta,
             campo("id", &Venta::id),
             campo("terminal", &Venta::terminal),
             campo("creadaEn", &Venta::creadaEn),
             campo("pais", &Venta::pais),
             campo("totales", &Venta::totales),
             campo("lineas", &Venta::lineas),
             campo("pagos", &Venta::pagos),
             campo("clienteId", &Venta::clienteId, fuera_del_arreglo | omitir_si_vacio));

// The sale as the body of "venta.registrada" (the caller adds "folio").
inline registros::Json venta_a_json(const Venta& venta) { return registros::a_json(venta); }

}  // namespace pos
