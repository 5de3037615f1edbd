/*
 * Checks the summary of one local day: counts of sales and returns, totals, and the breakdown by
 * payment medium, hour and product. Each test builds its own store, adds documents with UTC times
 * and asks resumen_dia() for a date. Where hours or day limits matter, the test first sets the
 * zone to Chile's, since the same instant can belong to another day elsewhere. Returns enter with
 * negative amounts and are subtracted throughout.
 */
#include "reportes/resumen_dia.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoyo/documentos.hpp"
#include "apoyo/tienda.hpp"
#include "apoyo/zona_horaria.hpp"
#include "registros/marco.hpp"

namespace pos {
namespace {

// Throws on failure so that a broken query cannot pass for an empty day; otherwise gives the
// summary as JSON for an exact comparison.
std::string resumen(prueba::Tienda& t, const std::string& fecha) {
    auto r = resumen_dia(t.base(), fecha);
    if (!r) throw std::runtime_error(r.error());
    return registros::respuesta(*r);
}

// The sale on the 7th is there to be missed: if "07/03/2025" or the date with a trailing space
// were read leniently, the summary would show one sale. Text that is no day gives the same zeros
// as a day without documents, with the text echoed in fecha.
TEST(ResumenDia, DiaSinDocumentosYFechaQueNoEsDia) {
    prueba::Tienda t;
    t.producto("a");
    prueba::documento(t, "v1", "venta", "2025-03-07T12:00:00.000Z", {{"a", 1, 1000}});
    for (const std::string fecha : {"2025-03-10", "07/03/2025", "2025-03-07 ", ""}) {
        EXPECT_EQ(resumen(t, fecha), R"({"fecha":")" + fecha +
                                         R"(","ventas":0,"devoluciones":0,"total":0,"neto":0,"iva":0,"porMedio":[],"porHora":[],"productos":[]})");
    }
}

// A sale and its whole return on one day cancel out, the medium still listed; a return of an
// earlier sale takes the day below zero.
TEST(ResumenDia, DevolucionesRestan) {
    const prueba::ZonaHoraria santiago("America/Santiago");
    prueba::Tienda t;
    t.producto("a");
    t.producto("b");
    // The third value is the amount of the whole line, not a unit price: 2 units for 10000 make a
    // total of 10000.
    prueba::documento(t, "v1", "venta", "2025-03-07T12:00:00.000Z", {{"a", 2, 10000}});
    prueba::documento(t, "d1", "devolucion", "2025-03-07T15:10:00.000Z", {{"a", 2, -10000}});
    // At UTC-3 the sale falls in hour 9 and the return in hour 12, so both hours stay listed
    // although the day adds up to 0. The product does not, as nothing of it remains sold.
    EXPECT_EQ(resumen(t, "2025-03-07"),
              R"({"fecha":"2025-03-07","ventas":1,"devoluciones":1,"total":0,"neto":0,"iva":0,)"
              R"("porMedio":[{"medio":"efectivo","total":0}],"porHora":[{"hora":9,"total":10000},{"hora":12,"total":-10000}],)"
              R"("productos":[]})");

    prueba::documento(t, "d2", "devolucion", "2025-03-08T13:00:00.000Z", {{"b", 1, -3000}}, "debito");
    // Tax is taken out of negative totals too: -3000 / 1.19 rounds to -2521, and the remaining
    // -479 is iva. A product with more returned than sold is left out of the list.
    EXPECT_EQ(resumen(t, "2025-03-08"),
              R"({"fecha":"2025-03-08","ventas":0,"devoluciones":1,"total":-3000,"neto":-2521,"iva":-479,)"
              R"("porMedio":[{"medio":"debito","total":-3000}],"porHora":[{"hora":10,"total":-3000}],"productos":[]})");
}

// Saturday 5 April 2025 has 25 hours in Chile and Sunday 7 September 23; a document at 02:30
// UTC is on the previous local day, at 23 in summer and at 22 in winter.
TEST(ResumenDia, DiaLocalAlCambiarLaHora) {
    const prueba::ZonaHoraria santiago("America/Santiago");
    prueba::Tienda t;
    t.producto("a");
    // Around the April change the totals are powers of ten, so a sum tells which documents went
    // into it: 1110 on 5 April is 10 + 100 + 1000, and a wrong day limit would show as an extra or
    // absent digit.
    const std::vector<std::pair<std::string, std::int64_t>> documentos = {
        {"2025-04-05T02:59:59.999Z", 1},      // 4 April, 23:59
        {"2025-04-05T03:00:00.000Z", 10},     // 5 April, 00:00
        {"2025-04-06T02:30:00.000Z", 100},    // 23:30 before the clocks go back
        {"2025-04-06T03:30:00.000Z", 1000},   // 23:30 again, after
        {"2025-04-06T04:00:00.000Z", 10000},  // 6 April, 00:00
        {"2025-09-07T03:59:59.999Z", 2},      // 6 September, 23:59
        {"2025-09-07T04:00:00.000Z", 20},     // 7 September, 01:00: there is no 00:00
        {"2025-09-08T02:59:59.999Z", 200},    // 7 September, 23:59
        {"2025-03-08T02:30:00.000Z", 3},      // 7 March, 23:30
        {"2025-06-08T02:30:00.000Z", 4},      // 7 June, 22:30
    };
    int n = 0;
    for (const auto& [creada, total] : documentos) {
        prueba::documento(t, "v" + std::to_string(++n), "venta", creada, {{"a", 1, total}});
    }
    struct Caso {
        const char* fecha;
        std::int64_t ventas, total;
        const char* por_hora;
    };
    // The repeated hour of 5 April is one entry, 100 + 1000 = 1100 at hour 23. On 7 September the
    // first entry is hour 1. The last two rows show one UTC time landing on hour 23 in March and
    // on hour 22 in June.
    const Caso casos[] = {
        {"2025-04-04", 1, 1, R"([{"hora":23,"total":1}])"},
        {"2025-04-05", 3, 1110, R"([{"hora":0,"total":10},{"hora":23,"total":1100}])"},
        {"2025-04-06", 1, 10000, R"([{"hora":0,"total":10000}])"},
        {"2025-09-06", 1, 2, R"([{"hora":23,"total":2}])"},
        {"2025-09-07", 2, 220, R"([{"hora":1,"total":20},{"hora":23,"total":200}])"},
        {"2025-03-07", 1, 3, R"([{"hora":23,"total":3}])"},
        {"2025-06-07", 1, 4, R"([{"hora":22,"total":4}])"},
    };
    for (const Caso& c : casos) {
        auto r = resumen_dia(t.base(), c.fecha);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->ventas, c.ventas) << c.fecha;
        EXPECT_EQ(r->total, c.total) << c.fecha;
        EXPECT_EQ(registros::respuesta(r->porHora), c.por_hora) << c.fecha;
    }
}

TEST(ResumenDia, MediosYLosVeinteProductosQueMasVendieron) {
    prueba::Tienda t;
    t.producto("queso", "kg");
    std::vector<prueba::LineaDocumento> lineas;
    // Amounts run from 100 to 2200, adding up to 25300. With the cheese, 23 products are sold,
    // three more than the list holds.
    for (int i = 1; i <= 22; ++i) {
        const std::string id = "p" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        t.producto(id);
        lineas.push_back({id, 1, 100 * i});
    }
    prueba::documento(t, "v1", "venta", "2025-03-07T12:00:00.000Z", lineas, "efectivo");
    prueba::documento(t, "v2", "venta", "2025-03-07T12:30:00.000Z", {{"queso", 750, 7500, std::nullopt, "kg"}}, "debito");
    prueba::documento(t, "v3", "venta", "2025-03-07T13:00:00.000Z", {{"queso", 250, 2500, std::nullopt, "kg"}}, "fiado");
    prueba::documento(t, "d1", "devolucion", "2025-03-07T14:00:00.000Z", {{"queso", 100, -1000, std::nullopt, "kg"}},
                      "debito");
    prueba::documento(t, "v4", "venta", "2025-03-07T14:30:00.000Z", {{"p01", 1, 2000}}, "credito");

    auto r = resumen_dia(t.base(), "2025-03-07");
    ASSERT_TRUE(r) << r.error();
    // Media come in alphabetical order, not by amount. The return is taken from its own medium,
    // 7500 - 1000 = 6500 for debito, and a sale on "fiado" counts like the others.
    EXPECT_EQ(registros::respuesta(r->porMedio),
              R"([{"medio":"credito","total":2000},{"medio":"debito","total":6500},{"medio":"efectivo","total":25300},{"medio":"fiado","total":2500}])");
    EXPECT_EQ(r->ventas, 4);
    EXPECT_EQ(r->devoluciones, 1);
    EXPECT_EQ(r->total, 25300 + 7500 + 2500 - 1000 + 2000);
    // Net and tax must add up to the total exactly, however each is rounded.
    EXPECT_EQ(r->neto + r->iva, r->total);
    ASSERT_EQ(r->productos.size(), 20u);
    // Quantities are netted like amounts: 750 + 250 - 100 = 900 for 9000.
    EXPECT_EQ(registros::respuesta(r->productos[0]), R"({"codigo":"C-queso","nombre":"Producto queso","cantidad":900,"total":9000})");
    EXPECT_EQ(registros::respuesta(r->productos[1]), R"({"codigo":"C-p22","nombre":"Producto p22","cantidad":1,"total":2200})");
    // p01 sold twice: 100 + 2000.
    EXPECT_EQ(registros::respuesta(r->productos[2]), R"({"codigo":"C-p01","nombre":"Producto p01","cantidad":2,"total":2100})");
    EXPECT_EQ(r->productos[3].codigo, "C-p21");  // the same 2100: by product id
    // From p21 at index 3 the list goes down one by one, so index 19 is p05 and p04, p03 and p02
    // are cut off.
    EXPECT_EQ(r->productos[19].codigo, "C-p05");
}

}  // namespace
}  // namespace pos
