/*
 * Declares two families of records. Devolucion, with its LineaDevuelta entries and one
 * PagoReembolso, describes a return to be made; VentaDevolvible and VentaReciente describe
 * documents already recorded. The families are linked by id strings: ventaOrigenId names the sale
 * and lineaOrigenId the line being returned. Their sign conventions differ, so an amount cannot be
 * copied from one family to the other without minding its sign.
 */
#pragma once
// A return as the return screen sends it (positive amounts), and the recorded documents as
// the return screen and the list of recent documents see them (amounts as stored).

#include <cstdint>
#include <string>
#include <vector>

#include "registros/marco.hpp"
#include "registros/venta.hpp"

namespace pos {

// id is the line's own and lineaOrigenId is the original's; both are strings, so swapping them
// still compiles.
struct LineaDevuelta {
    std::string id;
    std::string lineaOrigenId;
    std::int64_t cantidad = 0;
    std::int64_t subtotal = 0;
};

// Three separate amounts travel together, so a rounding adjustment stays visible and is not folded
// into the total.
struct PagoReembolso {
    std::string id;
    std::string medio;
    std::int64_t totalDocumento = 0;
    std::int64_t ajusteRedondeo = 0;
    std::int64_t totalCobrado = 0;
};

struct Devolucion {
    std::string id;
    std::string ventaOrigenId;
    std::string terminal;
    std::string creadaEn;
    std::string pais;
    // Held by value, so Totales must be complete here and its include cannot be replaced by a
    // forward declaration.
    Totales totales;
    std::vector<LineaDevuelta> lineas;
    // A single refund, where VentaDevolvible has a list of payments: one return names one medio
    // even when the sale lists several.
    PagoReembolso pago;
};

// cantidad and devuelta are separate numbers, so a reader that wants to compare them has to do it
// itself.
struct LineaDevolvible {
    std::string id;
    std::string productoId;
    std::string codigo;
    std::string nombre;
    std::int64_t precioUnitario = 0;
    std::int64_t cantidad = 0;
    std::int64_t subtotal = 0;
    std::int64_t devuelta = 0;
    std::string unidad;
};

struct PagoDevolvible {
    std::string medio;
    std::int64_t totalCobrado = 0;
};

// total, totalCobrado and reembolsado are stored amounts, not derived from lineas or pagos when
// read.
struct VentaDevolvible {
    std::string id;
    std::string folio;
    std::string tipo;
    std::string creadaEn;
    std::int64_t total = 0;
    std::int64_t totalCobrado = 0;
    std::int64_t reembolsado = 0;
    std::vector<LineaDevolvible> lineas;
    std::vector<PagoDevolvible> pagos;
};

// Has the members of VentaDevolvible without reembolsado, lineas and pagos, so a list of documents
// needs no nested records.
struct VentaReciente {
    std::string id;
    std::string folio;
    std::string creadaEn;
    std::int64_t total = 0;
    std::int64_t totalCobrado = 0;
    // Declared last here but third in VentaDevolvible, so a positional initialiser for one does
    // not fit the other.
    std::string tipo;
};

POS_REGISTRO(LineaDevuelta,
             campo("id", &LineaDevuelta::id),
             campo("lineaOrigenId", &LineaDevuelta::lineaOrigenId),
             campo("cantidad", &LineaDevuelta::cantidad),
             campo("subtotal", &LineaDevuelta::subtotal));

POS_REGISTRO(PagoReembolso,
             campo("id", &PagoReembolso::id),
             campo("medio", &PagoReembolso::medio),
             campo("totalDocumento", &PagoReembolso::totalDocumento),
             campo("ajusteRedondeo", &PagoReembolso::ajusteRedondeo),
             campo("totalCobrado", &PagoReembolso::totalCobrado));

POS_REGISTRO(Devolucion,
             campo("id", &Devolucion::id),
             campo("ventaOrigenId", &Devolucion::ventaOrigenId),
             campo("terminal", &Devolucion::terminal),
             campo("creadaEn", &Devolucion::creadaEn),
             campo("pais", &Devolucion::pais),
             campo("totales", &Devolucion::totales),
             campo("lineas", &Devolucion::lineas),
             campo("pago", &Devolucion::pago));

POS_REGISTRO(LineaDevolvible,
             campo("id", &LineaDevolvible::id),
             campo("productoId", &LineaDevolvible::productoId),
             campo("codigo", &LineaDevolvible::codigo),
             campo("nombre", &LineaDevolvible::nombre),
             campo("precioUnitario", &LineaDevolvible::precioUnitario),
             campo("cantidad", &LineaDevolvible::cantidad),
             campo("subtotal", &LineaDevolvible::subtotal),
             campo("devuelta", &LineaDevolvible::devuelta),
             campo("unidad", &LineaDevolvible::unidad));

POS_REGISTRO(PagoDevolvible,
             campo("medio", &PagoDevolvible::medio),
             campo("totalCobrado", &PagoDevolvible::totalCobrado));

POS_REGISTRO(VentaDevolvible,
             campo("id", &VentaDevolvible::id),
             campo("folio", &VentaDevolvible::folio),
             campo("tipo", &VentaDevolvible::tipo),
             campo("creadaEn", &VentaDevolvible::creadaEn),
             campo("total", &VentaDevolvible::total),
             campo("totalCobrado", &VentaDevolvible::totalCobrado),
             campo("reembolsado", &VentaDevolvible::reembolsado),
             campo("lineas", &VentaDevolvible::lineas),
             campo("pagos", &VentaDevolvible::pagos));

POS_REGISTRO(VentaReciente,
             campo("id", &VentaReciente::id),
             campo("folio", &VentaReciente::folio),
             campo("creadaEn", &VentaReciente::creadaEn),
             campo("total", &VentaReciente::total),
             campo("totalCobrado", &VentaReciente::totalCobrado),
             campo("tipo", &VentaReciente::tipo));

}  // namespace pos
