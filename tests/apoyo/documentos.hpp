/*
 * Inserts one ventas row, then its venta_lineas, then a single venta_pagos row, the last two tied
 * to the sale by its id. The totals are derived from the lines, so a test states only the
 * subtotals and the rate. Any statement that fails throws at once.
 */
#pragma once
// Sale and return documents written straight into their tables, for the reports' tests:
// amounts as stored (a return's negative), totals split at the document's rate, one payment.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apoyo/tienda.hpp"

namespace pos::prueba {

struct LineaDocumento {
    std::string producto_id;
    std::int64_t cantidad = 1;  // positive, also on a return
    std::int64_t subtotal = 0;  // negative on a return
    std::optional<std::int64_t> costo;
    std::string unidad = "u";
};

inline void documento(Tienda& t, const std::string& id, const std::string& tipo, const std::string& creada_en,
                      const std::vector<LineaDocumento>& lineas, const std::string& medio = "efectivo",
                      std::int64_t tasa_iva_pb = 1900, const std::string& terminal = "CAJA01") {
    std::int64_t total = 0;
    for (const LineaDocumento& l : lineas) total += l.subtotal;
    // The rate is in hundredths of a percent, and the division truncates toward zero, so a return
    // mirrors its sale. At 1900, a total of 1000 gives neto 840 and iva 160, and -1000 gives -840
    // and -160. Taking iva as the difference keeps the two parts adding up to the total.
    const std::int64_t neto = total * 10000 / (10000 + tasa_iva_pb);
    auto exigir = [](const auto& r) {
        if (!r) throw std::runtime_error(r.error());
    };
    // The number is one above the highest of the same terminal, starting at 1, so documents are
    // numbered in the order they are inserted, whatever their creada_en.
    exigir(t.base().ejecutar("INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb, tipo)"
                             " VALUES (?1, ?2, (SELECT COALESCE(MAX(numero), 0) + 1 FROM ventas WHERE terminal = ?2),"
                             " ?3, 'CL', ?4, ?5, ?6, ?7, ?8)",
                             id, terminal, creada_en, total, neto, total - neto, tasa_iva_pb, tipo));
    int n = 0;
    for (const LineaDocumento& l : lineas) {
        // Line ids derive from the document's, as in "v1-l1" and "v1-l2", so they stay distinct
        // while document ids do. The unit price is stored as 0; the amount is carried by subtotal
        // alone.
        exigir(t.base().ejecutar("INSERT INTO venta_lineas (id, venta_id, producto_id, codigo, nombre, precio_unitario,"
                                 " cantidad, subtotal, lote, ubicacion, costo, unidad)"
                                 " VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?7, 'sin lote', 'bodega principal', ?8, ?9)",
                                 id + "-l" + std::to_string(++n), id, l.producto_id, "C-" + l.producto_id,
                                 "Producto " + l.producto_id, l.cantidad, l.subtotal, l.costo, l.unidad));
    }
    // The total is bound once and used for the document, the charged and the received amounts, so
    // rounding and change are zero.
    exigir(t.base().ejecutar("INSERT INTO venta_pagos (id, venta_id, medio, total_documento, ajuste_redondeo,"
                             " total_cobrado, monto_recibido, vuelto) VALUES (?1, ?2, ?3, ?4, 0, ?4, ?4, 0)",
                             id + "-p", id, medio, total));
}

}  // namespace pos::prueba
