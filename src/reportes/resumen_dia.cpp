/*
 * Turns a local date into one pair of instants, then runs four aggregate queries over that range,
 * each filling its own part of a single ResumenDia. SQLite does the summing and ordering; the
 * loops just move rows into the result. The queries don't depend on one another, but all depend on
 * the range computed first.
 */
#include "reportes/resumen_dia.hpp"

#include <string>
#include <tuple>

#include "almacen/dias_locales.hpp"

namespace pos {

// Each query takes the day's documents as the range of their instants, ?1 to ?2.
Resultado<ResumenDia> resumen_dia(almacen::Base& base, std::string_view fecha) {
    // The lower bound is included and the upper excluded, so a document exactly on the boundary
    // between two days counts in one of them.
    POS_ASIGNAR(const auto dia, almacen::rango_dia_local(base, fecha));
    ResumenDia r;
    r.fecha = std::string(fecha);

    // COUNT skips the NULL a CASE without ELSE yields. SUM over no rows is NULL, hence the
    // COALESCE: an empty day still gives one row of zeros.
    POS_ASIGNAR(const auto totales, (base.fila<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>(
                                        "SELECT COUNT(CASE WHEN v.tipo = 'venta' THEN 1 END),"
                                        " COUNT(CASE WHEN v.tipo = 'devolucion' THEN 1 END),"
                                        " COALESCE(SUM(v.total), 0), COALESCE(SUM(v.neto), 0), COALESCE(SUM(v.iva), 0)"
                                        " FROM ventas v WHERE v.creada_en >= ?1 AND v.creada_en < ?2",
                                        dia.desde, dia.hasta)));
    // Must follow the SELECT's column order: all five are the same integer type, so a swap would
    // compile unnoticed.
    std::tie(r.ventas, r.devoluciones, r.total, r.neto, r.iva) = totales;

    POS_ASIGNAR(auto medios, (base.filas<std::string, std::int64_t>(
                                 "SELECT p.medio, SUM(p.total_cobrado) FROM ventas v"
                                 " JOIN venta_pagos p ON p.venta_id = v.id"
                                 " WHERE v.creada_en >= ?1 AND v.creada_en < ?2 GROUP BY p.medio ORDER BY p.medio",
                                 dia.desde, dia.hasta)));
    for (auto& [medio, total] : medios) r.porMedio.push_back(TotalPorMedio{std::move(medio), total});

    // Hours without documents get no row. With local time at UTC-5, an instant stored as 14:30 UTC
    // falls in hour 9.
    POS_ASIGNAR(const auto horas, (base.filas<std::int64_t, std::int64_t>(
                                      "SELECT CAST(strftime('%H', v.creada_en, 'localtime') AS INTEGER) AS hora,"
                                      " SUM(v.total) FROM ventas v WHERE v.creada_en >= ?1 AND v.creada_en < ?2"
                                      " GROUP BY hora ORDER BY hora",
                                      dia.desde, dia.hasta)));
    for (const auto& [hora, total] : horas) r.porHora.push_back(TotalPorHora{hora, total});

    // A product shows the code and name of one of its lines of the day; equal takings go by id.
    POS_ASIGNAR(auto productos, (base.filas<std::string, std::string, std::int64_t, std::int64_t>(
                                    "SELECT l.codigo, l.nombre,"
                                    " SUM(CASE WHEN v.tipo = 'devolucion' THEN -l.cantidad ELSE l.cantidad END),"
                                    " SUM(l.subtotal) FROM ventas v JOIN venta_lineas l ON l.venta_id = v.id"
                                    " WHERE v.creada_en >= ?1 AND v.creada_en < ?2"
                                    " GROUP BY l.producto_id HAVING SUM(l.subtotal) > 0"
                                    " ORDER BY SUM(l.subtotal) DESC, l.producto_id LIMIT 20",
                                    dia.desde, dia.hasta)));
    // Quantities of returns are negated by the query, while subtotals are summed as stored;
    // products whose sum is zero or less are left out.
    for (auto& [codigo, nombre, cantidad, total] : productos) {
        r.productos.push_back(ProductoVendido{std::move(codigo), std::move(nombre), cantidad, total});
    }
    return r;
}

}  // namespace pos
