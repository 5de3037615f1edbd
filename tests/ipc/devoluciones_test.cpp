// Returns through pos-ipc, the way the returns screen records them: partial returns of one
// line until it is used up, refunds rounded in cash, and what the outbox carries.

#include <gtest/gtest.h>

#include <string>

#include "almacen/base.hpp"
#include "almacen/preparar.hpp"
#include "apoyo/ipc.hpp"
#include "apoyo/temporal.hpp"

namespace pos {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class DevolucionesIpc : public ::testing::Test {
protected:
    // The same temporary directory is handed to the process through OpcionesIpc, so the test reads
    // the very file the process writes.
    fs::path ruta_base() const { return xdg.ruta() / "com.mercavanti.pos" / "pos.db"; }

    // pos.db prepared before the first start, with the catalogue row written straight.
    void SetUp() override {
        fs::create_directories(ruta_base().parent_path());
        auto base = almacen::Base::abrir(ruta_base().string());
        // A fatal failure in SetUp makes gtest skip the test body, so no process is started on a
        // database that was not prepared.
        ASSERT_TRUE(base) << base.error();
        ASSERT_TRUE(almacen::preparar_base(*base));
        ASSERT_TRUE(base->ejecutar_lote(
            "INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES ('p1', '780001', 'Pan', 333);"));
    }

    prueba::DirectorioTemporal xdg;
};

// What the returns screen sends for `cantidad` of the sale's one line, refunding `reembolso`.
json devolucion(const std::string& id, std::int64_t cantidad, std::int64_t subtotal, std::int64_t neto,
                std::int64_t reembolso) {
    // The amounts are tied together here: iva is what neto leaves of the subtotal, and
    // ajusteRedondeo is the refund less the subtotal, so 333 refunded as 330 gives -3 and 666
    // refunded as 670 gives 4.
    return {{"id", id},
            {"ventaOrigenId", "v1"},
            {"terminal", "CAJA01"},
            {"creadaEn", "2025-03-08T10:00:00.000Z"},
            {"pais", "CL"},
            {"totales", {{"total", subtotal}, {"neto", neto}, {"iva", subtotal - neto}, {"tasaIvaPb", 1900}}},
            {"lineas", json::array({{{"id", id + "-l"}, {"lineaOrigenId", "v1-l"}, {"cantidad", cantidad},
                                     {"subtotal", subtotal}}})},
            {"pago", {{"id", id + "-p"},
                      {"medio", "efectivo"},
                      {"totalDocumento", subtotal},
                      {"ajusteRedondeo", reembolso - subtotal},
                      {"totalCobrado", reembolso}}}};
}

// The steps depend on each other: each return is judged against what the earlier ones left of line
// v1-l, so 3 loaves go down to 2, then to 0, and the third return is refused.
TEST_F(DevolucionesIpc, PorPartesHastaAgotarLaLineaConRedondeoEnEfectivo) {
    prueba::ProcesoIpc p(prueba::OpcionesIpc{xdg.ruta(), {}, {}, false});
    // 3 loaves for 999, charged 1 000 in cash.
    const json venta = json::parse(
        R"({"id":"v1","terminal":"CAJA01","creadaEn":"2025-03-07T12:00:00.000Z","pais":"CL",)"
        R"("totales":{"total":999,"neto":839,"iva":160,"tasaIvaPb":1900},)"
        R"("lineas":[{"id":"v1-l","productoId":"p1","codigo":"780001","nombre":"Pan","precioUnitario":333,)"
        R"("cantidad":3,"subtotal":999,"lote":"sin lote","ubicacion":"bodega principal"}],)"
        R"("pagos":[{"id":"v1-p","medio":"efectivo","totalDocumento":999,"ajusteRedondeo":1,"totalCobrado":1000,)"
        R"("montoRecibido":1000,"vuelto":0}]})");
    // Sales and returns draw on one folio series per terminal, which is why the returns below get
    // 000002 and 000003.
    EXPECT_EQ(p.pedir("registrar_venta", {{"venta", venta}})["ok"], "CAJA01-000001");

    // One loaf, 333 refunded as 330.
    EXPECT_EQ(p.pedir("registrar_devolucion", {{"devolucion", devolucion("d1", 1, 333, 280, 330)}})["ok"],
              "CAJA01-000002");
    const json tras_una = p.pedir("obtener_venta", {{"id", "v1"}})["ok"];
    // The sale adds up the money handed back, 330, not the 333 the goods were worth.
    EXPECT_EQ(tras_una["reembolsado"], 330);
    EXPECT_EQ(tras_una["lineas"][0]["devuelta"], 1);

    // The other two refund what is left of the 1 000, rounded up.
    EXPECT_EQ(p.pedir("registrar_devolucion", {{"devolucion", devolucion("d2", 2, 666, 560, 670)}})["ok"],
              "CAJA01-000003");
    const json tras_dos = p.pedir("obtener_venta", {{"id", "v1"}})["ok"];
    // 330 + 670 gives exactly the 1000 collected, although the goods add up to 333 + 666 = 999.
    EXPECT_EQ(tras_dos["reembolsado"], 1000);
    EXPECT_EQ(tras_dos["lineas"][0]["devuelta"], 3);

    EXPECT_EQ(p.pedir("registrar_devolucion", {{"devolucion", devolucion("d3", 1, 333, 280, 330)}})["err"],
              "No se pueden devolver 1 de «Pan»: quedan 0");
    // A return is read with the same command as a sale. Its money comes back negative while the
    // quantity stays positive, and the total keeps the unrounded -333 beside the -330 paid out.
    EXPECT_EQ(p.pedir("obtener_venta", {{"id", "d1"}})["ok"],
              json::parse(R"({"id":"d1","folio":"CAJA01-000002","tipo":"devolucion",)"
                          R"("creadaEn":"2025-03-08T10:00:00.000Z","total":-333,"totalCobrado":-330,"reembolsado":0,)"
                          R"("lineas":[{"id":"d1-l","productoId":"p1","codigo":"780001","nombre":"Pan",)"
                          R"("precioUnitario":333,"cantidad":1,"subtotal":-333,"devuelta":0,"unidad":"u"}],)"
                          R"("pagos":[{"medio":"efectivo","totalCobrado":-330}]})"));
    EXPECT_EQ(p.terminar(), 0);

    auto base = almacen::Base::abrir(ruta_base().string());
    ASSERT_TRUE(base) << base.error();
    // Two events of this type are queued, so the id inside the body picks the second.
    auto cuerpo = base->valor<std::string>(
        "SELECT cuerpo FROM outbox WHERE tipo = 'devolucion.registrada' AND json_extract(cuerpo, '$.id') = 'd2'");
    ASSERT_TRUE(cuerpo) << cuerpo.error();
    // The text is compared whole, so key order counts: the keys are alphabetical. Unlike the
    // answer for d1 above, amounts are positive here, and the single payment travels as a list.
    EXPECT_EQ(*cuerpo,
              R"({"folio":"CAJA01-000003","folioOrigen":"CAJA01-000001","id":"d2",)"
              R"("lineas":[{"cantidad":2,"lineaOrigenId":"v1-l","subtotal":666}],)"
              R"("pagos":[{"ajusteRedondeo":4,"medio":"efectivo","totalCobrado":670,"totalDocumento":666}],)"
              R"("totales":{"iva":106,"neto":560,"tasaIvaPb":1900,"total":666},"ventaOrigenId":"v1"})");
    // The sale took 3 loaves out and the returns put 1 and 2 back: -3 + 1 + 2 = 0.
    EXPECT_EQ(*base->valor<std::int64_t>("SELECT COALESCE(SUM(cantidad), 0) FROM movimientos_stock"
                                         " WHERE producto_id = 'p1'"),
              0);
    // Only d1 and d2 queued an event; the refused d3 left none.
    EXPECT_EQ(*base->valor<std::int64_t>("SELECT COUNT(*) FROM outbox WHERE tipo = 'devolucion.registrada'"), 2);
}

}  // namespace
}  // namespace pos
