// Purchasing through pos-ipc, as the back office drives it: suppliers, purchases by the unit
// and by the kilo into their cost layers and out again through a sale, purchases on credit
// and their payments from the till, from petty cash or by transfer, and the petty-cash fund.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "almacen/base.hpp"
#include "almacen/preparar.hpp"
#include "apoyo/ipc.hpp"
#include "apoyo/temporal.hpp"
#include "apoyo/tienda.hpp"
#include "apoyo/tienda_ipc.hpp"

namespace pos {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using prueba::TiendaIpc;

// Builds the JSON arguments for the purchasing commands: these builders assemble purchase and sale
// documents from plain numbers, and the tests send them to pos-ipc through TiendaIpc, then check
// replies, tables and outbox events. Amounts are passed in and not derived, except for the tax
// split of a cash sale, so a test can also send figures that do not add up. For a product sold by
// weight the quantity is in grams and the unit cost is per kilo. Each test starts its own store
// and ends by checking that the process exits with 0.
json linea(const std::string& id, const std::string& producto, std::int64_t cantidad, std::int64_t costo,
           const std::string& lote = "sin lote", const std::string& ubicacion = "bodega principal") {
    return {{"id", id},   {"productoId", producto}, {"cantidad", cantidad}, {"costoUnitario", costo},
            {"lote", lote}, {"ubicacion", ubicacion}};
}

// The document date is the first ten characters of creada_en, so "2025-03-07T09:00:00.000Z" gives
// "2025-03-07". Folio and due date start as null, and tests that need them overwrite the keys in
// the returned object.
json compra(const std::string& id, const std::string& proveedor, const std::string& tipo, const std::string& pago,
            json totales, json lineas, const std::string& creada_en = "2025-03-07T09:00:00.000Z") {
    return {{"id", id},
            {"terminal", "CAJA01"},
            {"proveedorId", proveedor},
            {"tipoDocumento", tipo},
            {"folioDocumento", nullptr},
            {"fechaDocumento", creada_en.substr(0, 10)},
            {"pago", pago},
            {"venceEn", nullptr},
            {"creadaEn", creada_en},
            {"totales", std::move(totales)},
            {"lineas", std::move(lineas)}};
}

// Nothing is checked here. The refusal test relies on that to send totals that contradict the
// lines.
json totales(std::int64_t neto, std::int64_t iva, std::int64_t total) {
    return {{"neto", neto}, {"iva", iva}, {"total", total}};
}

// A sale line as the sale screen sends it.
json linea_venta(const std::string& id, const std::string& producto, const std::string& codigo,
                 const std::string& nombre, std::int64_t precio, std::int64_t cantidad, std::int64_t subtotal,
                 const std::string& lote, const std::string& ubicacion, const std::string& unidad) {
    // The caller works out the subtotal. For goods sold by weight it is price times grams over
    // 1000: 9990 * 500 / 1000 = 4995.
    return {{"id", id},           {"productoId", producto}, {"codigo", codigo},     {"nombre", nombre},
            {"precioUnitario", precio}, {"cantidad", cantidad}, {"subtotal", subtotal}, {"lote", lote},
            {"ubicacion", ubicacion},   {"unidad", unidad}};
}

json venta_en_efectivo(const std::string& id, json lineas, std::int64_t total, const std::string& creada_en) {
    // The total includes 19 % tax, so the net is total / 1.19. Adding 59, half of 119 rounded
    // down, makes the integer division round to the nearest: for 23055 it is 2305559 / 119 =
    // 19374. The tax is taken as the remainder, 3681, so that both always add up to the total.
    const std::int64_t neto = (total * 100 + 59) / 119;
    // The customer hands over the exact total, so change and rounding adjustment are 0 and the
    // drawer gains exactly the total. The payment's id is derived from the sale's, which keeps it
    // distinct for each sale.
    return {{"id", id},
            {"terminal", "CAJA01"},
            {"creadaEn", creada_en},
            {"pais", "CL"},
            {"totales", {{"total", total}, {"neto", neto}, {"iva", total - neto}, {"tasaIvaPb", 1900}}},
            {"lineas", std::move(lineas)},
            {"pagos", json::array({{{"id", id + "-p"}, {"medio", "efectivo"}, {"totalDocumento", total},
                                    {"ajusteRedondeo", 0}, {"totalCobrado", total}, {"montoRecibido", total},
                                    {"vuelto", 0}}})}};
}

TEST(ComprasIpc, ProveedoresConYSinRut) {
    TiendaIpc t;
    EXPECT_EQ(t.ok("listar_proveedores"), json::array());
    // There are four ways of having no RUT: key left out, null, empty string and nothing but
    // blanks. All must end up as null in the reply and as NULL in the table.
    const json sin_clave = t.ok("crear_proveedor", {{"nombre", "zorro"}});
    const json nulo = t.ok("crear_proveedor", {{"nombre", " \u00d1u\u00f1oa "}, {"rut", nullptr}});
    const json vacio = t.ok("crear_proveedor", {{"nombre", "Zeta"}, {"rut", ""}});
    const json blancos = t.ok("crear_proveedor", {{"nombre", "alfa"}, {"rut", " \t "}});
    const json con_rut = t.ok("crear_proveedor", {{"nombre", "Sur"}, {"rut", " 76.123.456-K "}});
    for (const json& p : {sin_clave, nulo, vacio, blancos}) EXPECT_EQ(p["rut"], nullptr) << p.dump();
    // The process assigns the id, so it is taken from the reply and spliced into the expected
    // text. What this comparison really fixes is the trimmed RUT and the absence of further keys.
    EXPECT_EQ(con_rut, json::parse(R"({"id":")" + con_rut["id"].get<std::string>() +
                                   R"(","nombre":"Sur","rut":"76.123.456-K"})"));
    EXPECT_EQ(t.numero("SELECT COUNT(*) FROM proveedores WHERE rut IS NULL"), 4);
    std::vector<std::string> nombres;
    for (const json& p : t.ok("listar_proveedores")) nombres.push_back(p["nombre"]);
    // The list is in byte order, not alphabetical order: capitals come before lower case, and Ñ
    // comes last because its UTF-8 encoding starts with a byte above every ASCII letter.
    EXPECT_EQ(nombres, (std::vector<std::string>{"Sur", "Zeta", "alfa", "zorro", "\u00d1u\u00f1oa"}));
    // Suppliers are created without any outbox event, unlike purchases and payments.
    EXPECT_EQ(t.numero("SELECT COUNT(*) FROM outbox"), 0);
    EXPECT_EQ(t.ipc->terminar(), 0);
}

// Two purchases into the same batch of rice, one of cheese by the gram, then a sale that takes
// the rice across both purchases: FIFO keeps a layer per purchase, the average method merges.
TEST(ComprasIpc, CompraDeUnidadesYKilosHastaLaVenta) {
    // One costing method with what it must produce: the layers that exist after both purchases and
    // before the sale, and the cost the sale then takes for the rice. Each layer lists product,
    // purchase, remaining quantity, remaining cost, and batch, place and time joined in one
    // string.
    struct Caso {
        const char* metodo;
        std::vector<std::tuple<std::string, std::string, std::int64_t, std::int64_t, std::string>> capas;
        std::int64_t costo_arroz;
    };
    // Layer costs are quantity times unit cost: 12 * 850 = 10200 and 10 * 900 = 9000. With the
    // average method the second purchase is added to the first one's layer, 22 units at 19200,
    // which keeps the document and time of c1.
    const Caso casos[] = {
        {"fifo",
         {{"p1", "c1", 12, 10200, "L-0325 bodega principal 2025-03-07T09:00:00.000Z"},
          {"k1", "c1", 2500, 15000, "Q-17 vitrina 2025-03-07T09:00:00.000Z"},
          {"p1", "c2", 10, 9000, "L-0325 bodega principal 2025-03-07T09:30:00.000Z"}},
         10200 + 1800},  // 12 of the first purchase, 2 of the second
        {"promedio",
         {{"p1", "c1", 22, 19200, "L-0325 bodega principal 2025-03-07T09:00:00.000Z"},
          {"k1", "c1", 2500, 15000, "Q-17 vitrina 2025-03-07T09:00:00.000Z"}},
         12218},  // 14 of 22 at 19200: 12218.18
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        // Each method gets a store of its own, so the ids c1, c2 and v1 can be used again and no
        // layers carry over between the cases.
        TiendaIpc t(std::string("INSERT INTO configuracion_local (clave, valor) VALUES ('metodo_costeo', '") + c.metodo +
                    "');");
        const std::string sur = t.ok("crear_proveedor", {{"nombre", "Distribuidora Sur"}})["id"];

        // A factura on credit: net line costs; 2500 g at 6000 per kilo cost 15000.
        json primera = compra("c1", sur, "factura", "credito", totales(25200, 4788, 29988),
                              {linea("c1-1", "p1", 12, 850, "L-0325"), linea("c1-2", "k1", 2500, 6000, "Q-17", "vitrina")});
        // The document is dated a day before it is entered. That lets the checks below tell the
        // two dates apart: layers and movements must carry creadaEn, while the event has both.
        primera["folioDocumento"] = "1234";
        primera["venceEn"] = "2025-04-06";
        primera["fechaDocumento"] = "2025-03-06";
        EXPECT_EQ(t.ok("registrar_compra", {{"compra", primera}}), nullptr);
        // A boleta paid from the till: gross line costs.
        EXPECT_EQ(t.ok("registrar_compra",
                       {{"compra", compra("c2", sur, "boleta", "caja", totales(7563, 1437, 9000),
                                          {linea("c2-1", "p1", 10, 900, "L-0325")}, "2025-03-07T09:30:00.000Z")}}),
                  nullptr);

        using Mov = std::tuple<std::string, std::int64_t, std::string, std::string, std::string>;
        // Stock movements are the same for both methods, one per purchase line in the order sent.
        // The additional parentheses around the call are needed because the preprocessor would
        // otherwise split the macro's arguments at the commas between the template types.
        EXPECT_EQ((t.filas<std::string, std::int64_t, std::string, std::string, std::string>(
                      "SELECT producto_id, cantidad, tipo, lote || ' ' || ubicacion, documento_id || ' ' || ocurrido_en"
                      " FROM movimientos_stock ORDER BY rowid")),
                  (std::vector<Mov>{{"p1", 12, "compra", "L-0325 bodega principal", "c1 2025-03-07T09:00:00.000Z"},
                                    {"k1", 2500, "compra", "Q-17 vitrina", "c1 2025-03-07T09:00:00.000Z"},
                                    {"p1", 10, "compra", "L-0325 bodega principal", "c2 2025-03-07T09:30:00.000Z"}}));
        EXPECT_EQ((t.filas<std::string, std::string, std::int64_t, std::int64_t, std::string>(
                      "SELECT producto_id, documento_id, cantidad_restante, costo_restante,"
                      " lote || ' ' || ubicacion || ' ' || creada_en FROM capas_costo ORDER BY rowid")),
                  c.capas);
        // The reference cost is that of the latest purchase, 900, and not the first one's 850 or
        // an average. For cheese it stays the price per kilo.
        EXPECT_EQ(t.numero("SELECT costo_referencia FROM productos WHERE id = 'p1'"), 900);
        EXPECT_EQ(t.numero("SELECT costo_referencia FROM productos WHERE id = 'k1'"), 6000);
        // The credit purchase moved no cash, so the boleta paid from the till is the only source
        // of this row.
        EXPECT_EQ(t.texto("SELECT motivo FROM movimientos_caja"), "Compra a Distribuidora Sur");
        // For the purchase paid from the till, the cash movement's event is written before the
        // purchase's own. The order is part of what is checked.
        EXPECT_EQ(t.tipos_de_eventos(),
                  (std::vector<std::string>{"compra.registrada", "caja.movimiento", "compra.registrada"}));
        // The supplier's id is generated in each run and therefore spliced into the text. Object
        // keys are alphabetical, while the lines keep the order in which they were sent.
        EXPECT_EQ(t.cuerpos("compra.registrada").at(0),
                  R"({"creadaEn":"2025-03-07T09:00:00.000Z","fechaDocumento":"2025-03-06","folioDocumento":"1234",)"
                  R"("id":"c1","lineas":[{"cantidad":12,"costoUnitario":850,"id":"c1-1","lote":"L-0325",)"
                  R"("productoId":"p1","ubicacion":"bodega principal"},{"cantidad":2500,"costoUnitario":6000,)"
                  R"("id":"c1-2","lote":"Q-17","productoId":"k1","ubicacion":"vitrina"}],"pago":"credito",)"
                  R"("proveedorId":")" + sur + R"(","terminal":"CAJA01","tipoDocumento":"factura",)"
                  R"("totales":{"iva":4788,"neto":25200,"total":29988},"venceEn":"2025-04-06"})");
        // The newest purchase comes first, with the supplier's name in place of the id and without
        // lines.
        const json recientes = t.ok("compras_recientes", {{"limite", 10}});
        EXPECT_EQ(recientes, json::parse(R"([{"id":"c2","proveedor":"Distribuidora Sur","tipoDocumento":"boleta",)"
                                         R"("folioDocumento":null,"total":9000,"pago":"caja",)"
                                         R"("creadaEn":"2025-03-07T09:30:00.000Z"},)"
                                         R"({"id":"c1","proveedor":"Distribuidora Sur","tipoDocumento":"factura",)"
                                         R"("folioDocumento":"1234","total":29988,"pago":"credito",)"
                                         R"("creadaEn":"2025-03-07T09:00:00.000Z"}])"));

        // 14 bags, and 500 g of cheese at 9990 per kilo.
        const json lineas = {
            linea_venta("v1-1", "p1", "780100", "Arroz", 1290, 14, 18060, "L-0325", "bodega principal", "u"),
            linea_venta("v1-2", "k1", "200001", "Queso gauda", 9990, 500, 4995, "Q-17", "vitrina", "kg")};
        EXPECT_EQ(t.ok("registrar_venta", {{"venta", venta_en_efectivo("v1", lineas, 23055, "2025-03-07T11:00:00.000Z")}}),
                  "CAJA01-000001");
        using Costo = std::tuple<std::string, std::int64_t>;
        // The rice cost depends on the method, but the cheese has a single layer, so both methods
        // charge 15000 * 500 / 2500 = 3000.
        EXPECT_EQ((t.filas<std::string, std::int64_t>("SELECT id, costo FROM venta_lineas ORDER BY rowid")),
                  (std::vector<Costo>{{"v1-1", c.costo_arroz}, {"v1-2", 3000}}));  // 500 of 2500 g at 15000
        // 22 bags bought less 14 sold leave 8 under either method.
        EXPECT_EQ(t.numero("SELECT SUM(cantidad_restante) FROM capas_costo WHERE producto_id = 'p1'"), 8);
        // What the sale charged and what stays in the layers must add up to the 19200 paid, so
        // rounding loses nothing: 7200 remain with FIFO, and 6982 with the average, where 12218.18
        // was charged as 12218.
        EXPECT_EQ(t.numero("SELECT SUM(costo_restante) FROM capas_costo WHERE producto_id = 'p1'"),
                  19200 - c.costo_arroz);
        EXPECT_EQ(t.ipc->terminar(), 0);
    }
}

TEST(ComprasIpc, CreditoPagadoEnPartesDesdeTransferenciaCajaYCajaChica) {
    TiendaIpc t;
    const std::string sur = t.ok("crear_proveedor", {{"nombre", "Sur"}})["id"];
    json deuda = compra("c1", sur, "boleta", "credito", totales(8403, 1597, 10000), {linea("c1-1", "p1", 10, 1000)});
    deuda["folioDocumento"] = "F-88";
    deuda["venceEn"] = "2025-04-01";
    t.ok("registrar_compra", {{"compra", deuda}});
    // Buying on credit neither opens a shift nor moves cash. Counts cannot be negative, so a sum
    // of 0 proves that both tables are empty.
    EXPECT_EQ(t.numero("SELECT COUNT(*) FROM turnos") + t.numero("SELECT COUNT(*) FROM movimientos_caja"), 0);
    EXPECT_EQ(t.ok("cuentas_por_pagar"),
              json::parse(R"([{"compraId":"c1","proveedor":"Sur","tipoDocumento":"boleta","folioDocumento":"F-88",)"
                          R"("total":10000,"pagado":0,"saldo":10000,"venceEn":"2025-04-01",)"
                          R"("creadaEn":"2025-03-07T09:00:00.000Z"}])"));

    // Five bags sold in cash fill the drawer; 4000 of the debt leave it.
    t.ok("registrar_venta",
         {{"venta", venta_en_efectivo("v1", {linea_venta("v1-1", "p1", "780100", "Arroz", 1290, 5, 6450, "sin lote",
                                                           "bodega principal", "u")},
                                      6450, "2025-03-07T10:00:00.000Z")}});
    // Every payment goes against purchase c1, so the cases differ only in id, amount and origin.
    auto pago = [](const std::string& id, std::int64_t monto, const std::string& origen) {
        return json{{"terminal", "CAJA01"},
                    {"pago", {{"id", id}, {"compraId", "c1"}, {"monto", monto}, {"origen", origen}, {"nota", nullptr}}}};
    };
    EXPECT_EQ(t.ok("pagar_proveedor", pago("g1", 3000, "transferencia")), nullptr);
    EXPECT_EQ(t.ok("pagar_proveedor", pago("g2", 4000, "caja")), nullptr);
    const json parcial = t.ok("cuentas_por_pagar");
    // 3000 by transfer plus 4000 from the till make 7000 paid, which leaves 3000 of the 10000.
    EXPECT_EQ(parcial[0]["pagado"], 7000);
    EXPECT_EQ(parcial[0]["saldo"], 3000);
    // One peso above the balance is enough for a refusal. The id g3 is used again below, which
    // works only because refused payments store nothing.
    EXPECT_EQ(t.err("pagar_proveedor", pago("g3", 3001, "transferencia")), "El pago supera el saldo (3000)");

    // The rest from petty cash, once it holds enough.
    EXPECT_EQ(t.err("pagar_proveedor", pago("g3", 3000, "caja_chica")), "La caja chica no tiene saldo suficiente");
    t.ok("operar_caja_chica", {{"terminal", "CAJA01"},
                               {"operacion", {{"id", "op1"}, {"accion", "ingreso_externo"}, {"monto", 5000},
                                              {"motivo", "Fondo inicial"}, {"categoria", nullptr}}}});
    // A payment of exactly the balance is accepted, and the settled purchase then drops out of the
    // list. A further payment of 1 is turned down for having nothing left to pay, not for
    // exceeding the balance.
    EXPECT_EQ(t.ok("pagar_proveedor", pago("g3", 3000, "caja_chica")), nullptr);
    EXPECT_EQ(t.ok("cuentas_por_pagar"), json::array());
    EXPECT_EQ(t.err("pagar_proveedor", pago("g4", 1, "transferencia")), "Esa compra no tiene saldo por pagar");

    const json chica = t.ok("estado_caja_chica", {{"limite", 15}});
    // 5000 put in less the 3000 paid to the supplier.
    EXPECT_EQ(chica["saldo"], 2000);
    ASSERT_EQ(chica["movimientos"].size(), 2u);
    EXPECT_EQ(chica["movimientos"][0]["categoria"], "proveedor");
    // The reason is composed from the supplier's name, the document type and its folio. Movements
    // come newest first, so the payment is at index 0 and the initial fund at index 1.
    EXPECT_EQ(chica["movimientos"][0]["motivo"], "Pago a Sur (boleta F-88)");
    EXPECT_EQ(chica["movimientos"][0]["monto"], 3000);

    // The till payment is in the shift's cash and in its close.
    const json resumen = t.ok("resumen_turno", {{"terminal", "CAJA01"}});
    EXPECT_EQ(resumen["salidas"], 4000);
    EXPECT_EQ(resumen["efectivoEsperado"], 6450 - 4000);
    EXPECT_EQ(t.texto("SELECT motivo FROM movimientos_caja"), "Pago a Sur (boleta F-88)");
    // The count is 2 * 1000 + 9 * 50 = 2450, exactly the 6450 from the sale less the 4000 paid
    // out, so the close must report a difference of 0.
    const json cierre = t.ok("cerrar_turno", {{"terminal", "CAJA01"},
                                              {"conteo", {{{"valor", 1000}, {"cantidad", 2}}, {{"valor", 50}, {"cantidad", 9}}}},
                                              {"fondoSiguiente", 0}});
    EXPECT_EQ(cierre["efectivoEsperado"], 2450);
    EXPECT_EQ(cierre["diferencia"], 0);
    EXPECT_NE(t.cuerpos("turno.cerrado").at(0).find(R"("salidas":4000,)"), std::string::npos);
    EXPECT_EQ(t.ipc->terminar(), 0);

    // The payment and its cash movement must carry the same instant. Two separate clock readings
    // could differ and would make this comparison fail. The process has already ended, so these
    // values come from the database file.
    const std::string instante_g2 = t.texto("SELECT pagado_en FROM pagos_proveedor WHERE id = 'g2'");
    EXPECT_EQ(t.texto("SELECT creado_en FROM movimientos_caja"), instante_g2);
    // Only the three accepted payments appear, and g3 has the amount of the accepted attempt, not
    // the refused 3001.
    EXPECT_EQ(t.cuerpos("pago_proveedor.registrado"),
              (std::vector<std::string>{
                  R"({"compraId":"c1","id":"g1","monto":3000,"nota":null,"origen":"transferencia"})",
                  R"({"compraId":"c1","id":"g2","monto":4000,"nota":null,"origen":"caja"})",
                  R"({"compraId":"c1","id":"g3","monto":3000,"nota":null,"origen":"caja_chica"})"}));
    // A payment from the till or from petty cash writes the event of the money leaving first and
    // the payment's event second. The transfer touches neither fund and has just the one event.
    EXPECT_EQ(t.tipos_de_eventos(),
              (std::vector<std::string>{"compra.registrada", "venta.registrada", "pago_proveedor.registrado",
                                        "caja.movimiento", "pago_proveedor.registrado", "caja_chica.movimiento",
                                        "pago_proveedor.registrado", "turno.cerrado"}));
}

TEST(ComprasIpc, CajaChicaIngresoGastosYReposicionDesdeLaCaja) {
    TiendaIpc t;
    // The category is taken as json so that null can be sent for operations that are not an
    // expense.
    auto operacion = [](const std::string& id, const std::string& accion, std::int64_t monto, const std::string& motivo,
                        json categoria) {
        return json{{"terminal", "CAJA01"},
                    {"operacion", {{"id", id}, {"accion", accion}, {"monto", monto}, {"motivo", motivo},
                                   {"categoria", std::move(categoria)}}}};
    };
    EXPECT_EQ(t.ok("estado_caja_chica", {{"limite", 15}}), json::parse(R"({"saldo":0,"movimientos":[]})"));
    EXPECT_EQ(t.ok("operar_caja_chica", operacion("op1", "ingreso_externo", 20000, "Aporte del dueño", nullptr)), nullptr);
    EXPECT_EQ(t.ok("operar_caja_chica", operacion("op2", "gasto", 12000, "Cuenta de la luz", "servicios")), nullptr);
    EXPECT_EQ(t.ok("operar_caja_chica", operacion("op3", "reponer_desde_caja", 5000, " Para el flete ", nullptr)),
              nullptr);
    // The fund holds 20000 - 12000 + 5000 = 13000, so 13001 is the smallest amount that must fail.
    EXPECT_EQ(t.err("operar_caja_chica", operacion("op4", "gasto", 13001, "Flete a Rancagua", "transporte")),
              "La caja chica no tiene saldo suficiente");

    const json estado = t.ok("estado_caja_chica", {{"limite", 15}});
    EXPECT_EQ(estado["saldo"], 13000);
    std::vector<std::tuple<std::string, std::int64_t, std::string, std::string>> filas;
    for (const json& m : estado["movimientos"]) filas.emplace_back(m["tipo"], m["monto"], m["categoria"], m["motivo"]);
    // Movements are listed newest first, without the refused op4. Money from outside and the
    // top-up from the till both show as "ingreso" under the category "reposicion", so only the
    // reason tells them apart here. The reason of the top-up is stored without its outer blanks.
    EXPECT_EQ(filas, (std::vector<std::tuple<std::string, std::int64_t, std::string, std::string>>{
                         {"ingreso", 5000, "reposicion", "Para el flete"},
                         {"egreso", 12000, "servicios", "Cuenta de la luz"},
                         {"ingreso", 20000, "reposicion", "Aporte del dueño"}}));
    // The two sides of the top-up, into petty cash and out of the till, share one instant.
    EXPECT_EQ(estado["movimientos"][0]["ocurridoEn"], t.texto("SELECT creado_en FROM movimientos_caja"));
    // The limit restricts only the list of movements. The balance still covers all of them.
    EXPECT_EQ(t.ok("estado_caja_chica", {{"limite", 0}}), json::parse(R"({"saldo":13000,"movimientos":[]})"));

    // The top-up left the till, on a shift it opened with float 0.
    const json resumen = t.ok("resumen_turno", {{"terminal", "CAJA01"}});
    EXPECT_EQ(resumen["fondoInicial"], 0);
    EXPECT_EQ(resumen["salidas"], 5000);
    EXPECT_EQ(t.texto("SELECT motivo FROM movimientos_caja"), "Reposición de caja chica: Para el flete");

    // Spending the whole fund is allowed: 13000 - 13000 leaves 0, which the next check reads.
    EXPECT_EQ(t.ok("operar_caja_chica", operacion("op5", "gasto", 13000, "Flete a Rancagua", "transporte")), nullptr);
    EXPECT_EQ(t.ok("estado_caja_chica", {{"limite", 1}})["saldo"], 0);
    EXPECT_EQ(t.ipc->terminar(), 0);

    // The top-up op3 accounts for two events, the till's and then petty cash's. The other accepted
    // operations have one each, and op4 has none.
    EXPECT_EQ(t.tipos_de_eventos(), (std::vector<std::string>{"caja_chica.movimiento", "caja_chica.movimiento",
                                                              "caja.movimiento", "caja_chica.movimiento",
                                                              "caja_chica.movimiento"}));
    // Index 2 is op3. Its event keeps the reason with the blanks as it was sent, although the
    // stored movement has it trimmed.
    EXPECT_EQ(t.cuerpos("caja_chica.movimiento").at(2),
              R"({"accion":"reponer_desde_caja","categoria":null,"id":"op3","monto":5000,"motivo":" Para el flete "})");
}

// Every refusal answers its text and leaves every table and the outbox exactly as they were.
TEST(ComprasIpc, CadaRechazoConSuTextoYSinHuella) {
    // Adds a pack made of six units of p1, which one of the purchase cases below tries to buy.
    TiendaIpc t("INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES ('pk', '900', 'Pack', 5000);"
                "INSERT INTO pack_componentes (pack_id, componente_id, cantidad) VALUES ('pk', 'p1', 6);");
    const std::string sur = t.ok("crear_proveedor", {{"nombre", "Sur"}})["id"];
    // This leaves a debt of 1000 and one unit of p1 in stock. The payment cases exceed the debt by
    // one with 1001, and the overflow case needs that unit.
    t.ok("registrar_compra", {{"compra", compra("c0", sur, "boleta", "credito", totales(840, 160, 1000),
                                                 {linea("c0-1", "p1", 1, 1000)})}});
    // With 500 in petty cash, the cases that ask for 501 fall just short.
    t.ok("operar_caja_chica", {{"terminal", "CAJA01"},
                               {"operacion", {{"id", "op1"}, {"accion", "ingreso_externo"}, {"monto", 500},
                                              {"motivo", "Fondo"}}}});

    // A valid factura of 12 at 850 and 250 g at 1002 per kilo: 10200 + 251.
    const json valida = compra("c1", sur, "factura", "caja", totales(10451, 1986, 12437),
                               {linea("c1-1", "p1", 12, 850), linea("c1-2", "k1", 250, 1002)});
    // Each call changes a copy, so valida stays intact for the next case and a refusal can be
    // traced to what the lambda altered. In the base document 250 g at 1002 per kilo come to
    // 250.5, counted as 251, and the tax of 1985.69 on 10451 is sent as 1986.
    auto con = [&](const std::function<void(json&)>& cambio) {
        json c = valida;
        cambio(c);
        return json{{"compra", c}};
    };
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    struct Caso {
        std::string cmd;
        json args;
        std::string error;
    };
    // Some cases break two rules at once to fix the order of the checks. A pack or an unknown
    // product is reported even though the document type is "x" too, the origin "Caja" is reported
    // before the amount of 0, and a petty-cash amount of 0 before the empty reason. Reordering the
    // checks in a command changes which text comes back, and these rows then fail.
    const Caso casos[] = {
        {"crear_proveedor", {{"nombre", " a "}}, "Escribe el nombre del proveedor"},
        {"crear_proveedor", {{"rut", "1-9"}}, "invalid args `nombre` for command `crear_proveedor`: command crear_proveedor missing required key nombre"},
        {"registrar_compra", con([](json& c) { c.erase("lineas"); }),
         "invalid args `compra` for command `registrar_compra`: missing field `lineas`"},
        {"registrar_compra", con([](json& c) { c["lineas"][0]["cantidad"] = 1.5; }),
         "invalid args `compra` for command `registrar_compra`: invalid type: floating point `1.5`, expected i64"},
        {"registrar_compra", con([](json& c) { c["lineas"][1]["productoId"] = "pk"; c["tipoDocumento"] = "x"; }),
         "Los packs no se compran: registra la compra de sus componentes"},
        {"registrar_compra", con([](json& c) { c["lineas"][1]["productoId"] = "nadie"; c["tipoDocumento"] = "x"; }),
         "Uno de los productos de la compra no existe"},
        {"registrar_compra", con([](json& c) { c["tipoDocumento"] = "Factura"; }), "Tipo de documento desconocido"},
        {"registrar_compra", con([](json& c) { c["pago"] = "contado"; }), "Forma de pago desconocida"},
        {"registrar_compra", con([](json& c) { c["lineas"] = json::array(); }), "La compra no tiene productos"},
        {"registrar_compra", con([](json& c) { c["lineas"][0]["cantidad"] = 0; }),
         "Cantidades y costos deben ser positivos"},
        {"registrar_compra", con([](json& c) { c["lineas"][1]["costoUnitario"] = -1; }),
         "Cantidades y costos deben ser positivos"},
        {"registrar_compra", con([](json& c) { c["totales"]["neto"] = 10450; }),
         "Los totales de la compra no cuadran con sus líneas"},
        {"registrar_compra", con([](json& c) { c["tipoDocumento"] = "sin_documento"; }),
         "Los totales de la compra no cuadran con sus líneas"},
        {"registrar_compra",
         con([&](json& c) {
             // Twice the largest int64 is 2^64 - 2, which wraps to -2, so a plain multiplication
             // would agree with the totals given here. The refusal shows that a wrapped result
             // does not pass. The next case does the same to the sum of net and tax, where 10451 +
             // max wraps to min + 10450.
             c["lineas"] = {linea("c1-1", "p1", max, 2)};
             c["totales"] = totales(-2, 0, -2);  // what the product wraps to
         }),
         "Los totales de la compra no cuadran con sus líneas"},
        {"registrar_compra", con([&](json& c) { c["totales"] = totales(10451, max, std::numeric_limits<std::int64_t>::min() + 10450); }),
         "Los totales de la compra no cuadran con sus líneas"},
        {"registrar_compra", con([](json& c) { c["proveedorId"] = "nadie"; }), "El proveedor no existe"},
        {"registrar_compra", con([](json& c) { c["id"] = "c0"; }), "UNIQUE constraint failed: compras.id"},
        {"registrar_compra",
         con([](json& c) {
             // A cost of 0 is valid and these totals match the line, so the purchase gets as far
             // as its till movement, where the database rejects an amount of 0. Anything written
             // before that point has to be undone for the final comparison to hold.
             c["lineas"] = {linea("c1-1", "p1", 3, 0)};
             c["totales"] = totales(0, 0, 0);
         }),
         "CHECK constraint failed: monto > 0"},
        {"registrar_compra",
         con([&](json& c) {
             c["lineas"] = {linea("c1-1", "p1", max, 0)};  // on top of the 1 in stock
             c["totales"] = totales(0, 0, 0);
             // Credit avoids the till movement that stopped the previous case. The line costs 0
             // and so multiplies without overflow, which leaves adding max to the existing unit as
             // the step that must be refused.
             c["pago"] = "credito";
         }),
         "La cantidad o el costo es demasiado grande"},
        {"pagar_proveedor", {{"terminal", "CAJA01"}, {"pago", {{"id", "g"}, {"compraId", "c0"}, {"monto", 0}, {"origen", "Caja"}}}},
         "Origen del pago desconocido"},
        {"pagar_proveedor", {{"terminal", "CAJA01"}, {"pago", {{"id", "g"}, {"compraId", "c0"}, {"monto", 0}, {"origen", "caja"}}}},
         "El monto debe ser mayor que cero"},
        {"pagar_proveedor", {{"terminal", "CAJA01"}, {"pago", {{"id", "g"}, {"compraId", "nadie"}, {"monto", 1}, {"origen", "caja"}}}},
         "Esa compra no tiene saldo por pagar"},
        {"pagar_proveedor", {{"terminal", "CAJA01"}, {"pago", {{"id", "g"}, {"compraId", "c0"}, {"monto", 1001}, {"origen", "caja"}}}},
         "El pago supera el saldo (1000)"},
        {"pagar_proveedor", {{"terminal", "CAJA01"}, {"pago", {{"id", "g"}, {"compraId", "c0"}, {"monto", 501}, {"origen", "caja_chica"}}}},
         "La caja chica no tiene saldo suficiente"},
        {"pagar_proveedor", {{"pago", {{"id", "g"}, {"compraId", "c0"}, {"monto", 1}, {"origen", "caja"}}}},
         "invalid args `terminal` for command `pagar_proveedor`: command pagar_proveedor missing required key terminal"},
        {"operar_caja_chica", {{"terminal", "CAJA01"}, {"operacion", {{"id", "o"}, {"accion", "gasto"}, {"monto", 0}, {"motivo", ""}}}},
         "El monto debe ser mayor que cero"},
        {"operar_caja_chica", {{"terminal", "CAJA01"}, {"operacion", {{"id", "o"}, {"accion", "gasto"}, {"monto", 5}, {"motivo", " ab "}}}},
         "Falta el motivo"},
        {"operar_caja_chica", {{"terminal", "CAJA01"}, {"operacion", {{"id", "o"}, {"accion", "retiro"}, {"monto", 5}, {"motivo", "Para el pan"}}}},
         "Operación desconocida"},
        {"operar_caja_chica", {{"terminal", "CAJA01"}, {"operacion", {{"id", "o"}, {"accion", "gasto"}, {"monto", 5}, {"motivo", "Para el pan"}, {"categoria", "Otros"}}}},
         "Elige la categoría del gasto"},
        {"operar_caja_chica", {{"terminal", "CAJA01"}, {"operacion", {{"id", "o"}, {"accion", "gasto"}, {"monto", 501}, {"motivo", "Para el pan"}, {"categoria", "otros"}}}},
         "La caja chica no tiene saldo suficiente"},
        {"operar_caja_chica", {{"terminal", "CAJA01"}, {"operacion", {{"id", "o"}, {"accion", "ingreso_externo"}, {"monto", max}, {"motivo", "Herencia"}}}},
         "La cantidad o el costo es demasiado grande"},
        {"estado_caja_chica", {{"limite", "15"}},
         "invalid args `limite` for command `estado_caja_chica`: invalid type: string \"15\", expected i64"},
    };
    // The store is dumped once before all the cases and once after, so a row left by any of them
    // shows up at the end, without saying which one left it. The cases share this store, and the
    // limits of 1000 and 500 hold only while the earlier refusals change nothing.
    const auto antes = prueba::volcar(*t.base);
    // EXPECT lets the loop go on after a mismatch, and the command with its arguments is printed
    // to identify the failing case.
    for (const Caso& c : casos) EXPECT_EQ(t.err(c.cmd, c.args), c.error) << c.cmd << " " << c.args.dump();
    EXPECT_EQ(prueba::volcar(*t.base), antes);
    EXPECT_EQ(t.ipc->terminar(), 0);
}

}  // namespace
}  // namespace pos
