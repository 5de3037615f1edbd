/*
 * Checks the profit report against a small store whose figures can be worked out by hand. The
 * fixture loads sales, a return, petty cash, a loss and a stock count through `t`; the tests then
 * run ganancias() over a range of local days and compare the outcome, mostly as the exact JSON
 * text from registros::respuesta(). Amounts must match to the unit, and the order of fields and
 * lists counts too. Changing one fixture row shifts totals that several tests expect.
 */
#include "reportes/ganancias.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "apoyo/documentos.hpp"
#include "apoyo/tienda.hpp"
#include "apoyo/zona_horaria.hpp"
#include "registros/marco.hpp"

namespace pos {
namespace {

// Turns a failed report into an exception, so the test stops with the report's own message. A good
// report becomes JSON, so one comparison covers the fields and the order of the lists.
std::string reporte(prueba::Tienda& t, const std::string& desde, const std::string& hasta) {
    auto r = ganancias(t.base(), desde, hasta);
    if (!r) throw std::runtime_error(r.error());
    return registros::respuesta(*r);
}

class GananciasPeriodo : public ::testing::Test {
protected:
    void SetUp() override {
        // 'aba' has no department, which is where the null departamento beside "Abarrotes" comes
        // from in the expected JSON.
        t.ejecutar("INSERT INTO departamentos (id, nombre) VALUES ('dep', 'Frescos');"
                   "INSERT INTO categorias (id, nombre, departamento_id) VALUES ('lac', 'Lácteos', 'dep'),"
                   " ('aba', 'Abarrotes', NULL);");
        for (const std::string p : {"a", "b", "c", "d"}) t.producto(p);
        // c and d stay without a category. Only d shows up under "Sin categoría", because the
        // lines of c carry no cost and such lines are kept out of the product and category lists.
        t.ejecutar("UPDATE productos SET categoria_id = 'lac' WHERE id = 'a';"
                   "UPDATE productos SET categoria_id = 'aba' WHERE id = 'b';");
        // Nets at 19 %: 1000 → 840, 2380 → 2000, 1190 → 1000, 2000 → 1681 (1680.67), 5950 → 5000.
        prueba::documento(t, "v1", "venta", "2025-03-07T12:00:00.000Z",
                          {{"a", 1, 1000, 500}, {"b", 1, 2380, 1000}, {"c", 1, 1190, std::nullopt}});
        prueba::documento(t, "v2", "venta", "2025-03-08T12:00:00.000Z", {{"a", 1, 2000, 1000}, {"d", 1, 5950, 3000}});
        // A return carries its sign in the amounts, not in the quantity. Product a ends with 1 + 1
        // - 1 = 1 unit, net 840 + 1681 - 840 = 1681 and cost 500 + 1000 - 500 = 1000.
        prueba::documento(t, "d1", "devolucion", "2025-03-08T13:00:00.000Z", {{"a", 1, -1000, -500}});
        // 23:30 of the 9th, local; the 10th starts at 03:00 UTC.
        prueba::documento(t, "v3", "venta", "2025-03-10T02:30:00.000Z", {{"c", 1, 1190, std::nullopt}});
        // Exactly local midnight of the 10th, so a range ending on the 9th leaves it out.
        prueba::documento(t, "v4", "venta", "2025-03-10T03:00:00.000Z", {{"d", 1, 5950, 3000}});
        // Only g1 counts as an expense: g2 has the category 'proveedor', so gastos is 700 and not
        // 5700. The count i1 gives faltantes 200 from an adjustment of -200, with the sign turned.
        // It falls on the 9th by cerrado_en; its other times are just 't'.
        t.ejecutar(
            "INSERT INTO caja_chica (id, tipo, monto, categoria, motivo, ocurrido_en) VALUES"
            " ('g1', 'egreso', 700, 'otros', 'Gas', '2025-03-08T15:00:00.000Z'),"
            " ('g2', 'egreso', 5000, 'proveedor', 'Pago', '2025-03-08T15:00:00.000Z');"
            "INSERT INTO mermas (id, terminal, motivo, creada_en) VALUES ('m1', 'CAJA01', 'robo', '2025-03-07T20:00:00.000Z');"
            "INSERT INTO merma_lineas (id, merma_id, producto_id, cantidad, costo, lote, ubicacion)"
            " VALUES ('m1-l', 'm1', 'a', 1, 300, 'sin lote', 'bodega principal');"
            "INSERT INTO inventarios (id, terminal, alcance, creado_en, cerrado_en)"
            " VALUES ('i1', 'CAJA01', 'general', 't', '2025-03-09T20:00:00.000Z');"
            "INSERT INTO inventario_conteos (inventario_id, producto_id, stock_al_contar, contado, contado_en, ajuste_costo)"
            " VALUES ('i1', 'b', 3, 2, 't', -200);");
    }

    // Declared before t, so the zone object is built before the store and destroyed after it.
    prueba::ZonaHoraria santiago{"America/Santiago"};
    prueba::Tienda t;
};

TEST_F(GananciasPeriodo, NetoCostoYUtilidadDelPeriodo) {
    // Total takes in the lines without cost: 4570 + 7950 - 1000 + 1190 = 12710. Neto leaves them
    // out, 2840 + 5841 = 8681, and their 1000 + 1000 goes to netoSinCosto. Ventas is 3 because the
    // return is not counted as a sale.
    EXPECT_EQ(reporte(t, "2025-03-07", "2025-03-09"),
              R"({"desde":"2025-03-07","hasta":"2025-03-09","ventas":3,"total":12710,"neto":8681,"costo":5000,)"
              R"("utilidad":3681,"lineasSinCosto":2,"netoSinCosto":2000,"gastos":700,"mermas":300,"faltantes":200,)"
              R"("porDia":[{"fecha":"2025-03-07","neto":2840,"costo":1500,"utilidad":1340},)"
              R"({"fecha":"2025-03-08","neto":5841,"costo":3500,"utilidad":2341},)"
              R"({"fecha":"2025-03-09","neto":0,"costo":0,"utilidad":0}],)"
              R"("productos":[{"codigo":"C-d","nombre":"Producto d","cantidad":1,"neto":5000,"costo":3000,"utilidad":2000},)"
              R"({"codigo":"C-b","nombre":"Producto b","cantidad":1,"neto":2000,"costo":1000,"utilidad":1000},)"
              R"({"codigo":"C-a","nombre":"Producto a","cantidad":1,"neto":1681,"costo":1000,"utilidad":681}],)"
              R"("porCategoria":[{"categoria":"Sin categoría","departamento":null,"neto":5000,"costo":3000,"utilidad":2000},)"
              R"({"categoria":"Abarrotes","departamento":null,"neto":2000,"costo":1000,"utilidad":1000},)"
              R"({"categoria":"Lácteos","departamento":"Frescos","neto":1681,"costo":1000,"utilidad":681}]})");

    // One day; its only line has no cost, so the day is listed with zeros.
    EXPECT_EQ(reporte(t, "2025-03-09", "2025-03-09"),
              R"({"desde":"2025-03-09","hasta":"2025-03-09","ventas":1,"total":1190,"neto":0,"costo":0,)"
              R"("utilidad":0,"lineasSinCosto":1,"netoSinCosto":1000,"gastos":0,"mermas":0,"faltantes":200,)"
              R"("porDia":[{"fecha":"2025-03-09","neto":0,"costo":0,"utilidad":0}],"productos":[],"porCategoria":[]})");

    // A return alone makes its day's profit negative.
    auto dia = ganancias(t.base(), "2025-03-08", "2025-03-08");
    ASSERT_TRUE(dia);
    prueba::documento(t, "d2", "devolucion", "2025-03-08T14:00:00.000Z", {{"d", 1, -5950, -3000}});
    auto con_devolucion = ganancias(t.base(), "2025-03-08", "2025-03-08");
    ASSERT_TRUE(con_devolucion);
    // d2 takes back net 5000 and cost 3000, hence 2000 less profit with the same number of sales.
    // Product d stays listed with zeros, and last, since a still earns 841 - 500 = 341.
    EXPECT_EQ(con_devolucion->utilidad, dia->utilidad - 2000);
    EXPECT_EQ(con_devolucion->ventas, dia->ventas);
    EXPECT_EQ(registros::respuesta(con_devolucion->productos.back()),
              R"({"codigo":"C-d","nombre":"Producto d","cantidad":0,"neto":0,"costo":0,"utilidad":0})");
}

// The category is read when the report runs, not stored with the sale. Moving a after its sales
// carries its 1681 over to the 2000 of b, and "Lácteos" disappears because no product is left in
// it.
TEST_F(GananciasPeriodo, LaCategoriaEsLaDeHoy) {
    t.ejecutar("UPDATE productos SET categoria_id = 'aba' WHERE id = 'a'");
    auto r = ganancias(t.base(), "2025-03-07", "2025-03-09");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(registros::respuesta(r->porCategoria),
              R"([{"categoria":"Sin categoría","departamento":null,"neto":5000,"costo":3000,"utilidad":2000},)"
              R"({"categoria":"Abarrotes","departamento":null,"neto":3681,"costo":2000,"utilidad":1681}])");
}

// The products' categories are kept in memory between reports: each change must show in the
// next report, whether this connection made it, undid it or another connection did.
TEST_F(GananciasPeriodo, LaCategoriaGuardadaSigueCadaCambio) {
    // Reduces a report to "name=net" pairs in list order, through the same connection each time,
    // so that anything it keeps between reports is put to the test.
    const auto categorias = [&] {
        auto r = ganancias(t.base(), "2025-03-07", "2025-03-09");
        if (!r) throw std::runtime_error(r.error());
        std::string nombres;
        for (const auto& c : r->porCategoria) nombres += c.categoria + "=" + std::to_string(c.neto) + " ";
        return nombres;
    };
    EXPECT_EQ(categorias(), "Sin categoría=5000 Abarrotes=2000 Lácteos=1681 ");

    t.ejecutar("UPDATE productos SET categoria_id = 'aba' WHERE id = 'a'");
    EXPECT_EQ(categorias(), "Sin categoría=5000 Abarrotes=3681 ");

    // Inside a transaction the report sees its change; once rolled back, no longer.
    t.ejecutar("BEGIN; UPDATE productos SET categoria_id = 'lac' WHERE id = 'd'");
    EXPECT_EQ(categorias(), "Lácteos=5000 Abarrotes=3681 ");
    t.ejecutar("ROLLBACK");
    EXPECT_EQ(categorias(), "Sin categoría=5000 Abarrotes=3681 ");

    // A second connection to the same store file. The first one has ended its transaction by now,
    // so this change is committed on its own and the first must notice it: the 2000 of b joins the
    // 5000 of d.
    auto otra = almacen::Base::abrir(t.ruta());
    ASSERT_TRUE(otra) << otra.error();
    ASSERT_TRUE(otra->ejecutar_lote("UPDATE productos SET categoria_id = NULL WHERE id = 'b'"));
    EXPECT_EQ(categorias(), "Sin categoría=7000 Abarrotes=1681 ");
}

// Text that is no day, a reversed range and a valid range without documents all give an empty
// report, not an error. The limits come back as they were given.
TEST_F(GananciasPeriodo, TextosQueNoSonDias) {
    for (const auto& [desde, hasta] : std::vector<std::pair<std::string, std::string>>{
             {"marzo", "marzo"}, {"2025-03-09", "2025-03-07"}, {"2025-04-01", "2025-04-30"}}) {
        EXPECT_EQ(reporte(t, desde, hasta),
                  R"({"desde":")" + desde + R"(","hasta":")" + hasta +
                      R"(","ventas":0,"total":0,"neto":0,"costo":0,"utilidad":0,"lineasSinCosto":0,"netoSinCosto":0,)"
                      R"("gastos":0,"mermas":0,"faltantes":0,"porDia":[],"productos":[],"porCategoria":[]})");
    }
}

// Product i nets 1000 × i at a cost of 100, so profit grows with i and p01, with 900, is the
// eleventh and drops out. The overall net still includes it: 1000 × 66 = 66000.
TEST(GananciasProductos, DiezConMasUtilidad) {
    prueba::Tienda t;
    std::vector<prueba::LineaDocumento> lineas;
    for (int i = 1; i <= 11; ++i) {
        const std::string id = "p" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        t.producto(id);
        lineas.push_back({id, 1, 1190 * i, 100});
    }
    prueba::documento(t, "v1", "venta", "2025-03-07T12:00:00.000Z", lineas);
    auto r = ganancias(t.base(), "2025-03-07", "2025-03-07");
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->productos.size(), 10u);
    EXPECT_EQ(registros::respuesta(r->productos.front()),
              R"({"codigo":"C-p11","nombre":"Producto p11","cantidad":1,"neto":11000,"costo":100,"utilidad":10900})");
    EXPECT_EQ(r->productos.back().codigo, "C-p02");
    EXPECT_EQ(r->neto, 66000);
}

}  // namespace
}  // namespace pos
