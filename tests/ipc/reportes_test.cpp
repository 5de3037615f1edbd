// The reports through pos-ipc in the shop's zone (TZ=America/Santiago): the daily summary and
// the profit report of sales around a local midnight when the clocks go back, the critical
// products, and the suggested orders of a supplier whose delivery and coverage days were set.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "apoyo/tienda_ipc.hpp"

namespace pos {
namespace {

using nlohmann::json;
using prueba::TiendaIpc;

// Feeds pos-ipc purchases and sales stamped with chosen UTC instants and compares the JSON of its
// reports with figures worked out by hand. The two builders make documents whose totals already
// add up, and each test records them through a TiendaIpc before asking for a report. A first
// purchase goes in ahead of the sales, as the expected stock and costs start from it. Both shops
// run with this TZ because the expected days and hours are local.
const std::map<std::string, std::string> kSantiago = {{"TZ", "America/Santiago"}};

json venta(const std::string& id, const std::string& producto, std::int64_t precio, std::int64_t cantidad,
           const std::string& creada_en, const std::string& medio = "efectivo") {
    const std::int64_t total = precio * cantidad;
    // Net is total / 1.19 to the nearest peso: 59 is just under half of 119, and an odd divisor
    // leaves no exact halves. 7740 gives 774059 / 119 = 6504. The tax is total less net, so both
    // always add up.
    const std::int64_t neto = (total * 100 + 59) / 119;
    return {{"id", id},
            {"terminal", "CAJA01"},
            {"creadaEn", creada_en},
            {"pais", "CL"},
            {"totales", {{"total", total}, {"neto", neto}, {"iva", total - neto}, {"tasaIvaPb", 1900}}},
            {"lineas", json::array({{{"id", id + "-l"}, {"productoId", producto}, {"codigo", "C-" + producto},
                                     {"nombre", "Producto " + producto}, {"precioUnitario", precio},
                                     {"cantidad", cantidad}, {"subtotal", total}, {"lote", "sin lote"},
                                     {"ubicacion", "bodega principal"}}})},
            {"pagos", json::array({{{"id", id + "-p"}, {"medio", medio}, {"totalDocumento", total},
                                    {"ajusteRedondeo", 0}, {"totalCobrado", total}, {"montoRecibido", total},
                                    {"vuelto", 0}}})}};
}

json compra(const std::string& id, const std::string& proveedor, const std::string& producto, std::int64_t cantidad,
            std::int64_t costo, const std::string& creada_en) {
    const std::int64_t neto = cantidad * costo;
    // Here the tax goes on top of the net, rounded half up: 76 units at 850 are 64600 net and
    // 12274 of tax.
    const std::int64_t iva = (neto * 19 + 50) / 100;
    return {{"id", id},
            {"terminal", "CAJA01"},
            {"proveedorId", proveedor},
            {"tipoDocumento", "factura"},
            {"folioDocumento", nullptr},
            {"fechaDocumento", creada_en.substr(0, 10)},
            {"pago", "credito"},
            {"venceEn", nullptr},
            {"creadaEn", creada_en},
            {"totales", {{"neto", neto}, {"iva", iva}, {"total", neto + iva}}},
            {"lineas", json::array({{{"id", id + "-l"}, {"productoId", producto}, {"cantidad", cantidad},
                                     {"costoUnitario", costo}, {"lote", "sin lote"}, {"ubicacion", "bodega principal"}}})}};
}

// On Saturday 5 April 2025 the clocks go back at midnight: 23:00 to 24:00 comes twice, and the
// 6th begins at 04:00 UTC.
TEST(ReportesIpc, ResumenYGananciasDelDiaLocal) {
    TiendaIpc t("INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES ('pan', 'C-pan', 'Producto pan', 1190);",
                kSantiago);
    const std::string sur = t.ok("crear_proveedor", {{"nombre", "Sur"}})["id"];
    t.ok("registrar_compra", {{"compra", compra("c1", sur, "pan", 100, 500, "2025-04-01T12:00:00.000Z")}});
    // The quantities differ, so a sale counted on the wrong day shows in the totals: the 5th must
    // hold 2 + 3 + 4 = 9 units, and v1 slipping in would make it 10. v1 and v2 are one millisecond
    // apart, across midnight.
    const std::vector<std::tuple<std::string, std::int64_t, std::string, std::string>> ventas = {
        {"v1", 1, "2025-04-05T02:59:59.999Z", "efectivo"},  // 4 April, 23:59
        {"v2", 2, "2025-04-05T03:00:00.000Z", "debito"},    // 5 April, 00:00
        {"v3", 3, "2025-04-06T02:30:00.000Z", "efectivo"},  // 23:30, first time
        {"v4", 4, "2025-04-06T03:30:00.000Z", "efectivo"},  // 23:30, second time
        {"v5", 5, "2025-04-06T04:00:00.000Z", "efectivo"},  // 6 April, 00:00
    };
    for (const auto& [id, cantidad, creada, medio] : ventas) {
        EXPECT_TRUE(t.ok("registrar_venta", {{"venta", venta(id, "pan", 1190, cantidad, creada, medio)}}).is_string());
    }

    // Both 23:30 sales share the one hour 23, 7 units or 8330, though an hour of real time parts
    // them. The comparison ignores key order but not array order, so the sequence of media and
    // hours is checked too.
    EXPECT_EQ(t.ok("resumen_dia", {{"fecha", "2025-04-05"}}),
              json::parse(R"({"fecha":"2025-04-05","ventas":3,"devoluciones":0,"total":10710,"neto":9000,"iva":1710,)"
                          R"("porMedio":[{"medio":"debito","total":2380},{"medio":"efectivo","total":8330}],)"
                          R"("porHora":[{"hora":0,"total":2380},{"hora":23,"total":8330}],)"
                          R"("productos":[{"codigo":"C-pan","nombre":"Producto pan","cantidad":9,"total":10710}]})"));
    // Midnight at the new offset, UTC-4; with the old UTC-3 this sale would land in hour 1.
    EXPECT_EQ(t.ok("resumen_dia", {{"fecha", "2025-04-06"}})["porHora"], json::parse(R"([{"hora":0,"total":5950}])"));

    // Each rice line nets 1000 a unit against its 500 of cost.
    const json tres_dias = t.ok("ganancias", {{"desde", "2025-04-04"}, {"hasta", "2025-04-06"}});
    EXPECT_EQ(tres_dias["porDia"], json::parse(R"([{"fecha":"2025-04-04","neto":1000,"costo":500,"utilidad":500},)"
                                               R"({"fecha":"2025-04-05","neto":9000,"costo":4500,"utilidad":4500},)"
                                               R"({"fecha":"2025-04-06","neto":5000,"costo":2500,"utilidad":2500}])"));
    EXPECT_EQ(tres_dias["ventas"], 5);
    EXPECT_EQ(tres_dias["utilidad"], 7500);
    // Both ends of the range count, so the same date twice asks for that whole day, 25 hours long
    // here.
    const json un_dia = t.ok("ganancias", {{"desde", "2025-04-05"}, {"hasta", "2025-04-05"}});
    EXPECT_EQ(un_dia["utilidad"], 4500);
    EXPECT_EQ(un_dia["productos"], json::parse(R"([{"codigo":"C-pan","nombre":"Producto pan","cantidad":9,"neto":9000,)"
                                               R"("costo":4500,"utilidad":4500}])"));
    EXPECT_EQ(un_dia["porCategoria"], json::parse(R"([{"categoria":"Sin categoría","departamento":null,"neto":9000,)"
                                                  R"("costo":4500,"utilidad":4500}])"));

    // Everything sold since the 5th is the one product: class A.
    EXPECT_EQ(t.ok("productos_criticos", {{"desde", "2025-04-05"}, {"limite", 100}}),
              json::parse(R"([{"productoId":"pan","codigo":"C-pan","nombre":"Producto pan","stock":85,"razon":"clase_a","unidad":"u"}])"));
    // Nothing was sold from the 7th on, so the list is empty although 85 units remain: 100 bought
    // less the 15 of all five sales.
    EXPECT_EQ(t.ok("productos_criticos", {{"desde", "2025-04-07"}, {"limite", 100}}), json::array());
    EXPECT_EQ(t.ipc->terminar(), 0);
}

// 56 rice sold in the window (2 a day), from a supplier that delivers in 3 days and whose
// orders cover 10: 26 needed and 3 of safety make 29, less the 20 in stock.
TEST(ReportesIpc, PedidoSugeridoDeUnProveedor) {
    TiendaIpc t("", kSantiago);
    const std::string sur = t.ok("crear_proveedor", {{"nombre", "Sur"}})["id"];
    EXPECT_EQ(t.err("ajustar_proveedor", {{"proveedorId", sur}, {"plazoEntrega", -1}, {"diasCobertura", 10}}),
              "Plazo de 0 o más días y cobertura de al menos 1 día");
    EXPECT_EQ(t.err("ajustar_proveedor", {{"proveedorId", "nadie"}, {"plazoEntrega", 3}, {"diasCobertura", 10}}),
              "El proveedor no existe");
    EXPECT_EQ(t.ok("ajustar_proveedor", {{"proveedorId", sur}, {"plazoEntrega", 3}, {"diasCobertura", 10}}), nullptr);
    t.ok("registrar_compra", {{"compra", compra("c1", sur, "p1", 76, 850, "2025-03-01T12:00:00.000Z")}});
    // In March Santiago is still at UTC-3, so 03:00 UTC is the first instant of 10 March, the edge
    // of the window.
    EXPECT_TRUE(t.ok("registrar_venta", {{"venta", venta("v1", "p1", 1290, 50, "2025-03-10T03:00:00.000Z")}}).is_string());
    EXPECT_TRUE(t.ok("registrar_venta", {{"venta", venta("v2", "p1", 1290, 6, "2025-03-20T15:00:00.000Z")}}).is_string());
    // The evening before the window's first local day does not count.
    EXPECT_TRUE(t.ok("registrar_venta", {{"venta", venta("v0", "p1", 1290, 100, "2025-03-10T02:59:00.000Z")}}).is_string());
    // The three sales took 156 units out of 76, so this purchase lifts the stock from -80 to 20.
    // v0 stays out of the demand but still weighs on the stock.
    t.ok("registrar_compra", {{"compra", compra("c2", sur, "p1", 100, 850, "2025-03-21T12:00:00.000Z")}});

    // The program makes the supplier's id, so it is spliced in. Code and name must be 780100 and
    // Arroz, not the C-p1 and Producto p1 of the sale lines. Counting v0 would raise the demand
    // from 56 / 28 = 2 a day to about 5.6.
    EXPECT_EQ(t.ok("pedidos_sugeridos", {{"desde", "2025-03-10"}}),
              json::parse(R"([{"proveedorId":")" + sur + R"(","proveedor":"Sur","plazoEntrega":3,"diasCobertura":10,)"
                          R"("lineas":[{"productoId":"p1","codigo":"780100","nombre":"Arroz","stock":20,"demandaDiaria":2.0,)"
                          R"("stockIdeal":29,"sugerido":9,"costoUnitario":850,"explicacion":"Vendes 2,0 al día. Con 3 días de)"
                          R"( entrega y 10 de cobertura necesitas 26 más 3 de seguridad; tienes 20: pide 9."}]}])"));
    // Creating or adjusting a supplier and asking for suggestions put no event in the outbox.
    EXPECT_EQ(t.numero("SELECT COUNT(*) FROM outbox WHERE tipo NOT IN ('compra.registrada', 'venta.registrada')"), 0);
    EXPECT_EQ(t.ipc->terminar(), 0);
}

}  // namespace
}  // namespace pos
