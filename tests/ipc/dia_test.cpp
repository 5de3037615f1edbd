// A day at the till through pos-ipc, as the page drives it: sales in cash and on credit, cash
// in and out of the drawer, a payment on account, returns, and the close against a count.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "almacen/base.hpp"
#include "almacen/preparar.hpp"
#include "apoyo/ipc.hpp"
#include "apoyo/temporal.hpp"
#include "apoyo/tienda.hpp"

namespace pos {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Fixture with two views of one pos.db: commands go through the process in `ipc`, while `base`
// reads the tables and the outbox directly. Tests can therefore check what was stored while the
// process is still running, without going through its answers.
class DiaIpc : public ::testing::Test {
protected:
    // The order matters: directory, schema and seed rows come first and the process starts last,
    // so it finds a prepared database with the product already in it.
    void SetUp() override {
        fs::create_directories(ruta_base().parent_path());
        auto b = almacen::Base::abrir(ruta_base().string());
        ASSERT_TRUE(b) << b.error();
        // Moved into the member because the local result ends with SetUp, while the tests go on
        // querying through this connection.
        base.emplace(std::move(*b));
        ASSERT_TRUE(almacen::preparar_base(*base));
        // The cost layer holds 100 loaves for 40000, or 400 each, but no stock movement is seeded.
        // That is why the movements later add up from 0 and the layer counts down from 100.
        ASSERT_TRUE(base->ejecutar_lote(
            "INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES ('p1', '780001', 'Pan', 665);"
            "INSERT INTO capas_costo (id, producto_id, origen, documento_id, creada_en, lote, ubicacion,"
            " cantidad_restante, costo_restante) VALUES ('capa-1', 'p1', 'compra', 'c1', '2025-01-01T00:00:00.000Z',"
            " 'sin lote', 'bodega principal', 100, 40000);"));
        ipc.emplace(prueba::OpcionesIpc{xdg.ruta(), {}, {}, false});
    }

    fs::path ruta_base() const { return xdg.ruta() / "com.mercavanti.pos" / "pos.db"; }

    // Sends a command that must succeed and returns its "ok" value. It uses EXPECT because gtest's
    // ASSERT macros need a void function; after an error answer the test goes on with a null
    // value. A command that succeeds with null still has the "ok" key, so it passes.
    json ok(const std::string& cmd, const json& args) {
        const json r = ipc->pedir(cmd, args);
        EXPECT_TRUE(r.contains("ok")) << cmd << ": " << r.dump();
        return r.value("ok", json());
    }

    // Throws when the query fails, as a function returning a value cannot use ASSERT. gtest
    // reports the exception as a failure of the test, with the SQL in its message.
    std::string texto(const std::string& sql) {
        auto v = base->valor<std::string>(sql);
        if (!v) throw std::runtime_error(v.error() + ": " + sql);
        return *v;
    }
    std::int64_t numero(const std::string& sql) {
        auto v = base->valor<std::int64_t>(sql);
        if (!v) throw std::runtime_error(v.error() + ": " + sql);
        return *v;
    }
    // The outbox bodies of one event type, in the order queued.
    std::vector<std::string> cuerpos(const std::string& tipo) {
        // rowid stands for the order of queuing; without the ORDER BY, SQLite promises no order
        // and the list comparisons below could not rely on one.
        auto filas = base->filas<std::string>("SELECT cuerpo FROM outbox WHERE tipo = ?1 ORDER BY rowid", tipo);
        if (!filas) throw std::runtime_error(filas.error());
        std::vector<std::string> v;
        for (auto& [c] : *filas) v.push_back(c);
        return v;
    }

    // Declared first so that it is destroyed last, after the process and the connection that use
    // files inside it.
    prueba::DirectorioTemporal xdg;
    std::optional<almacen::Base> base;  // a second connection, reading what the till wrote
    // Optional so that construction can wait until the end of SetUp, when the database is ready.
    std::optional<prueba::ProcesoIpc> ipc;
};

// `cantidad` loaves at 665 each, paid by one payment of `medio` collecting `cobrado`.
json venta(const std::string& id, std::int64_t cantidad, const std::string& medio, std::int64_t cobrado,
           const std::string& creada_en, const std::optional<std::string>& cliente = std::nullopt) {
    const std::int64_t total = 665 * cantidad;
    // Net of 19 % tax in whole numbers, rounded to the nearest: total * 100 / 119, with 59, half
    // of 119 rounded down, added first. For 665 that is 66559 / 119 = 559, leaving 106 of tax; for
    // 1330 it is 1118 and 212.
    const std::int64_t neto = (total * 100 + 59) / 119;
    // Line and payment ids are derived from the sale's id, "v1" giving "v1-l" and "v1-p", and
    // devolucion() relies on the first to name the line it returns. Three loaves collected as 1990
    // give an ajusteRedondeo of 1990 - 1995 = -5.
    json v = {{"id", id}, {"terminal", "CAJA01"}, {"creadaEn", creada_en}, {"pais", "CL"},
              {"totales", {{"total", total}, {"neto", neto}, {"iva", total - neto}, {"tasaIvaPb", 1900}}},
              {"lineas", json::array({{{"id", id + "-l"}, {"productoId", "p1"}, {"codigo", "780001"}, {"nombre", "Pan"},
                                       {"precioUnitario", 665}, {"cantidad", cantidad}, {"subtotal", total},
                                       {"lote", "sin lote"}, {"ubicacion", "bodega principal"}}})},
              {"pagos", json::array({{{"id", id + "-p"}, {"medio", medio}, {"totalDocumento", total},
                                      {"ajusteRedondeo", cobrado - total}, {"totalCobrado", cobrado},
                                      {"montoRecibido", cobrado}, {"vuelto", 0}}})}};
    // The key is left out altogether when there is no customer, rather than sent as null.
    if (cliente) v["clienteId"] = *cliente;
    return v;
}

// A return of `cantidad` loaves of a sale built by venta(). The subtotal is given by the caller
// and not worked out from the quantity, so the two must be kept in step: 665 for each loaf.
json devolucion(const std::string& id, const std::string& venta_id, std::int64_t cantidad, std::int64_t subtotal,
                const std::string& medio, std::int64_t cobrado, const std::string& creada_en) {
    // Same rounding as in venta(), so returning a whole line in one go gives back the same net and
    // tax.
    const std::int64_t neto = (subtotal * 100 + 59) / 119;
    return {{"id", id}, {"ventaOrigenId", venta_id}, {"terminal", "CAJA01"}, {"creadaEn", creada_en}, {"pais", "CL"},
            {"totales", {{"total", subtotal}, {"neto", neto}, {"iva", subtotal - neto}, {"tasaIvaPb", 1900}}},
            {"lineas", json::array({{{"id", id + "-l"}, {"lineaOrigenId", venta_id + "-l"}, {"cantidad", cantidad},
                                     {"subtotal", subtotal}}})},
            {"pago", {{"id", id + "-p"}, {"medio", medio}, {"totalDocumento", subtotal},
                      {"ajusteRedondeo", cobrado - subtotal}, {"totalCobrado", cobrado}}}};
}

// Every refusal answers its text and leaves every table and the outbox exactly as they were.
TEST_F(DiaIpc, CadaRechazoConSuTextoYSinHuella) {
    // Ana never buys in this test, so she owes 0 and even a payment of 1 is too much for her.
    const json cliente = ok("crear_cliente", {{"cliente", {{"nombre", "Ana"}, {"limiteCredito", 0}}}});
    // This sale gives the return cases a line of 2 loaves paid in cash to be refused against.
    ok("registrar_venta", {{"venta", venta("v1", 2, "efectivo", 1330, "2025-03-07T09:00:00.000Z")}});
    const std::string id_cliente = cliente["id"];
    // A command, its arguments and the exact text it must be refused with.
    struct Caso {
        std::string cmd;
        json args;
        std::string error;
    };
    // Some cases carry two faults to fix which check answers first: an amount of 0 wins over an
    // empty reason and over an unknown customer, and a bad name wins over a negative limit.
    // Padding does not help a short text: " ok " and " J " are refused, while "Jo" gets past the
    // name check. The large count value is 2^62, so two of them make 2^63, one more than a signed
    // 64-bit integer holds.
    const Caso casos[] = {
        {"registrar_movimiento_caja", {{"terminal", "CAJA01"}, {"movimiento", {{"tipo", "Salida"}, {"monto", 5}, {"motivo", "vuelto"}}}},
         "El movimiento debe ser entrada o salida"},
        {"registrar_movimiento_caja", {{"terminal", "CAJA01"}, {"movimiento", {{"tipo", "salida"}, {"monto", 0}, {"motivo", ""}}}},
         "El monto debe ser mayor que cero"},
        {"registrar_movimiento_caja", {{"terminal", "CAJA01"}, {"movimiento", {{"tipo", "salida"}, {"monto", 5}, {"motivo", " ok "}}}},
         "Falta el motivo"},
        {"registrar_movimiento_caja", {{"terminal", "CAJA01"}, {"movimiento", {{"tipo", "salida"}, {"monto", 1e30}, {"motivo", "mucho"}}}},
         "invalid args `movimiento` for command `registrar_movimiento_caja`: invalid type: floating point `1e30`, expected i64"},
        {"cerrar_turno", {{"terminal", "CAJA01"}, {"conteo", {{{"valor", 0}, {"cantidad", 1}}}}, {"fondoSiguiente", 0}},
         "El conteo tiene cantidades inválidas"},
        {"cerrar_turno", {{"terminal", "CAJA01"}, {"conteo", {{{"valor", 4611686018427387904}, {"cantidad", 2}}}}, {"fondoSiguiente", 0}},
         "El conteo tiene cantidades inválidas"},
        {"cerrar_turno", {{"terminal", "CAJA01"}, {"conteo", json::array()}, {"fondoSiguiente", -1}},
         "El fondo para el próximo turno debe ser un monto positivo"},
        {"cerrar_turno", {{"terminal", "CAJA01"}, {"conteo", {{{"valor", 1000}, {"cantidad", 1}}}}, {"fondoSiguiente", 1001}},
         "El fondo para el próximo turno no puede ser mayor que lo contado"},
        {"cerrar_turno", {{"terminal", "CAJA02"}, {"conteo", json::array()}, {"fondoSiguiente", 0}},
         "No hay un turno abierto en esta caja"},
        {"crear_cliente", {{"cliente", {{"nombre", " J "}, {"limiteCredito", -1}}}}, "Escribe el nombre del cliente"},
        {"crear_cliente", {{"cliente", {{"nombre", "Jo"}, {"limiteCredito", -1}}}}, "El límite no puede ser negativo"},
        {"estado_cuenta", {{"clienteId", "nadie"}, {"limite", 30}}, "El cliente no existe"},
        {"abonar_cliente", {{"terminal", "CAJA01"}, {"clienteId", "nadie"}, {"monto", 0}}, "El monto debe ser mayor que cero"},
        {"abonar_cliente", {{"terminal", "CAJA01"}, {"clienteId", "nadie"}, {"monto", 1}}, "El cliente no existe"},
        {"abonar_cliente", {{"terminal", "CAJA01"}, {"clienteId", id_cliente}, {"monto", 1}},
         "Ana debe 0: el abono no puede ser mayor"},
        {"registrar_devolucion", {{"devolucion", devolucion("d1", "nadie", 1, 665, "efectivo", 660, "2025-03-07T10:00:00.000Z")}},
         "No existe la venta que se quiere devolver"},
        {"registrar_devolucion", {{"devolucion", devolucion("d1", "v1", 3, 1995, "efectivo", 1990, "2025-03-07T10:00:00.000Z")}},
         "No se pueden devolver 3 de «Pan»: quedan 2"},
        {"registrar_devolucion", {{"devolucion", devolucion("d1", "v1", 1, 665, "debito", 665, "2025-03-07T10:00:00.000Z")}},
         "El reembolso debe hacerse con el mismo medio de pago de la venta"},
    };
    // Taken after Ana and the sale are stored, so the comparison covers only what the refused
    // commands might change.
    const auto antes = prueba::volcar(*base);
    for (const Caso& c : casos) {
        const json r = ipc->pedir(c.cmd, c.args);
        // If a command is accepted by mistake there is no "err", and the default puts its whole
        // answer into the failure message.
        EXPECT_EQ(r.value("err", r.dump()), c.error) << c.cmd << " " << c.args.dump();
    }
    // Compared once, after all the cases, so a difference does not tell which command caused it.
    // The cases can share the return id "d1" because none of them is stored.
    EXPECT_EQ(prueba::volcar(*base), antes);
    EXPECT_EQ(ipc->terminar(), 0);
}

// One running story in which each step builds on the amounts before it. Changing a sale, refund or
// cash movement also changes the expected drawer, the difference at the close and the event bodies
// checked at the end.
TEST_F(DiaIpc, UnDiaCompletoHastaElCierre) {
    // The limit of 10000 leaves room for the credit sale of 1330.
    const json ana = ok("crear_cliente", {{"cliente", {{"nombre", "Ana Pérez"}, {"rut", "12.345.678-5"},
                                                       {"limiteCredito", 10000}}}});
    const std::string cli = ana["id"];
    // Cash with rounding (1995 collected as 1990), then a credit sale.
    EXPECT_EQ(ok("registrar_venta", {{"venta", venta("v1", 3, "efectivo", 1990, "2025-03-07T09:00:00.000Z")}}),
              "CAJA01-000001");
    // The whole 1330 is charged to Ana and no cash enters the drawer; the payment on account below
    // is made against this debt.
    EXPECT_EQ(ok("registrar_venta", {{"venta", venta("v2", 2, "fiado", 1330, "2025-03-07T09:10:00.000Z", cli)}}),
              "CAJA01-000002");
    // Success answers null. The blanks around the reason are sent on purpose: the event checked
    // below carries "Retiro" without them.
    EXPECT_EQ(ok("registrar_movimiento_caja", {{"terminal", "CAJA01"},
                                               {"movimiento", {{"tipo", "salida"}, {"monto", 1000}, {"motivo", " Retiro "}}}}),
              nullptr);
    // The amounts of the cash movements, 1000, 5000 and 330, must stay different from one another,
    // as the rows are looked up by amount later on.
    ok("registrar_movimiento_caja",
       {{"terminal", "CAJA01"}, {"movimiento", {{"tipo", "entrada"}, {"monto", 5000}, {"motivo", "Cambio del banco"}}}});
    const json abono = ok("abonar_cliente", {{"terminal", "CAJA01"}, {"clienteId", cli}, {"monto", 330}});
    // 1330 owed less 330 paid. The payment is also an entry of cash, so it counts in the drawer as
    // well as in the account.
    EXPECT_EQ(abono["saldo"], 1000);
    // The search text has neither the capital nor the accent of "Pérez" and must still find her.
    EXPECT_EQ(ok("buscar_clientes", {{"texto", "perez"}, {"limite", 6}})[0]["id"], cli);

    // One loaf back, refunded with rounding (665 as 660); then the other two; then nothing is left.
    EXPECT_EQ(ok("registrar_devolucion",
                 {{"devolucion", devolucion("d1", "v1", 1, 665, "efectivo", 660, "2025-03-07T11:00:00.000Z")}}),
              "CAJA01-000003");
    // The last two loaves are refunded at their exact 1330, and 660 + 1330 comes to the 1990
    // collected for the sale.
    EXPECT_EQ(ok("registrar_devolucion",
                 {{"devolucion", devolucion("d2", "v1", 2, 1330, "efectivo", 1330, "2025-03-07T11:05:00.000Z")}}),
              "CAJA01-000004");
    // Goes through pedir because ok() would count the expected refusal as a failure.
    EXPECT_EQ(ipc->pedir("registrar_devolucion",
                         {{"devolucion", devolucion("d3", "v1", 1, 665, "efectivo", 660, "2025-03-07T11:10:00.000Z")}})["err"],
              "No se pueden devolver 1 de «Pan»: quedan 0");
    // The goods are back in stock; the layer they left took them back at their cost.
    EXPECT_EQ(numero("SELECT SUM(cantidad) FROM movimientos_stock WHERE producto_id = 'p1'"), -2);
    // 100 in the layer, less 3 and 2 sold, plus 1 and 2 returned. The movements started from 0 and
    // so stand at -2 for the same events.
    EXPECT_EQ(numero("SELECT SUM(cantidad_restante) FROM capas_costo WHERE producto_id = 'p1'"), 98);

    // Expected: float 0 + cash 1990 − 660 − 1330 + entries 5000 + 330 − exits 1000 = 4330.
    const json resumen = ok("resumen_turno", {{"terminal", "CAJA01"}});
    // The credit sale's 1330 has no part in this sum; only Ana's payment of 330 does.
    EXPECT_EQ(resumen["efectivoEsperado"], 4330);
    // The count is 4 * 1000 + 0 * 500 + 3 * 100 = 4300, 30 short of the expected 4330. The row
    // with quantity 0 is accepted but not kept, as the later checks show.
    const json cierre = ok("cerrar_turno", {{"terminal", "CAJA01"},
                                            {"conteo", {{{"valor", 1000}, {"cantidad", 4}}, {{"valor", 500}, {"cantidad", 0}},
                                                        {{"valor", 100}, {"cantidad", 3}}}},
                                            {"fondoSiguiente", 2000}});
    // The id comes from the summary asked for before the close; a summary asked for afterwards
    // describes the next shift.
    const std::string turno = resumen["turnoId"];
    EXPECT_EQ(cierre, json::parse(R"({"turnoId":")" + turno + R"(","numero":1,"efectivoEsperado":4330,)"
                                  R"("efectivoContado":4300,"diferencia":-30,"fondoSiguiente":2000})"));
    const json siguiente = ok("resumen_turno", {{"terminal", "CAJA01"}});
    // Closing is enough to have shift 2 reported, before any sale is made in it, with the 2000
    // left behind as its opening float.
    EXPECT_EQ(siguiente["numero"], 2);
    EXPECT_EQ(siguiente["fondoInicial"], 2000);
    // The next sale goes into the new shift.
    EXPECT_EQ(ok("registrar_venta", {{"venta", venta("v3", 1, "efectivo", 660, "2025-03-07T21:00:00.000Z")}}),
              "CAJA01-000005");
    EXPECT_EQ(ipc->terminar(), 0);

    EXPECT_EQ(texto("SELECT turno_id FROM ventas WHERE id = 'v3'"), siguiente["turnoId"]);
    // Written straight through the second connection, past the till's commands, so it is the
    // database itself that must refuse to change a closed shift.
    auto cambio = base->ejecutar("UPDATE turnos SET cerrado_en = 'x' WHERE id = ?1", turno);
    ASSERT_FALSE(cambio);
    EXPECT_EQ(cambio.error(), "el turno ya está cerrado");
    // One row each for the 1000 and the 100; the 500 counted zero times has none.
    EXPECT_EQ(numero("SELECT COUNT(*) FROM arqueo_detalle"), 2);

    // Every event of the day, byte for byte.
    const std::string retiro = texto("SELECT id FROM movimientos_caja WHERE monto = 1000");
    // The test does not choose the ids of cash movements, so it reads them back by amount to build
    // the expected bodies.
    const std::string cambio_banco = texto("SELECT id FROM movimientos_caja WHERE monto = 5000");
    const std::string de_abono = texto("SELECT id FROM movimientos_caja WHERE monto = 330");
    // Three events in the order they were made. The last comes from the payment on account, whose
    // reason is composed with the customer's name.
    EXPECT_EQ(cuerpos("caja.movimiento"),
              (std::vector<std::string>{
                  R"({"id":")" + retiro + R"(","monto":1000,"motivo":"Retiro","tipo":"salida","turnoId":")" + turno + R"("})",
                  R"({"id":")" + cambio_banco + R"(","monto":5000,"motivo":"Cambio del banco","tipo":"entrada","turnoId":")" +
                      turno + R"("})",
                  R"({"id":")" + de_abono + R"(","monto":330,"motivo":"Abono de Ana Pérez","tipo":"entrada","turnoId":")" +
                      turno + R"("})"}));
    // Only the payment queues an account event; the charge of the credit sale is in the table, as
    // the last check shows, but not here.
    EXPECT_EQ(cuerpos("cuenta_corriente.movimiento"),
              (std::vector<std::string>{R"({"clienteId":")" + cli + R"(","monto":330,"tipo":"abono"})"}));
    // Amounts are positive even though money goes out, and the adjustment keeps its sign: 660 -
    // 665 = -5 for the first return and 0 for the second. The refused d3 does not appear.
    EXPECT_EQ(cuerpos("devolucion.registrada"),
              (std::vector<std::string>{
                  R"({"folio":"CAJA01-000003","folioOrigen":"CAJA01-000001","id":"d1",)"
                  R"("lineas":[{"cantidad":1,"lineaOrigenId":"v1-l","subtotal":665}],)"
                  R"("pagos":[{"ajusteRedondeo":-5,"medio":"efectivo","totalCobrado":660,"totalDocumento":665}],)"
                  R"("totales":{"iva":106,"neto":559,"tasaIvaPb":1900,"total":665},"ventaOrigenId":"v1"})",
                  R"({"folio":"CAJA01-000004","folioOrigen":"CAJA01-000001","id":"d2",)"
                  R"("lineas":[{"cantidad":2,"lineaOrigenId":"v1-l","subtotal":1330}],)"
                  R"("pagos":[{"ajusteRedondeo":0,"medio":"efectivo","totalCobrado":1330,"totalDocumento":1330}],)"
                  R"("totales":{"iva":212,"neto":1118,"tasaIvaPb":1900,"total":1330},"ventaOrigenId":"v1"})"}));
    // The shift opens at the time of its first sale, while the closing time is read back because
    // the test does not set it. Entries are 5000 + 330 = 5330. Cash by payment method is net of
    // refunds, 1990 - 660 - 1330 = 0, and `ventas` counts the two sales without the returns.
    EXPECT_EQ(cuerpos("turno.cerrado"),
              (std::vector<std::string>{
                  R"({"abiertoEn":"2025-03-07T09:00:00.000Z","cerradoEn":")" +
                  texto("SELECT cerrado_en FROM turnos WHERE id = '" + turno + "'") +
                  R"(","conteo":[{"cantidad":4,"valor":1000},{"cantidad":3,"valor":100}],"diferencia":-30,)"
                  R"("efectivoContado":4300,"efectivoEsperado":4330,"entradas":5330,"fondoInicial":0,)"
                  R"("fondoSiguiente":2000,"numero":1,"porMedio":[{"medio":"efectivo","total":0},)"
                  R"({"medio":"fiado","total":1330}],"salidas":1000,"turnoId":")" + turno + R"(","ventas":2})"}));
    // Outbox order of the payment: the till's event first, then the account's.
    EXPECT_LT(numero("SELECT rowid FROM outbox WHERE tipo = 'caja.movimiento' AND cuerpo LIKE '%Abono%'"),
              numero("SELECT rowid FROM outbox WHERE tipo = 'cuenta_corriente.movimiento'"));
    // The customer's statement: the charge of the credit sale and the payment.
    auto saldo = base->valor<std::int64_t>(
        "SELECT SUM(CASE tipo WHEN 'cargo' THEN monto ELSE -monto END) FROM cuenta_corriente WHERE cliente_id = ?1", cli);
    // 1330 charged less 330 paid, the same balance that the payment command answered.
    EXPECT_EQ(*saldo, 1000);
}

}  // namespace
}  // namespace pos
