// Stock through pos-ipc, as the back office drives it: a count of products by the unit and by
// the kilo closed into adjustments, shrinkage costed from FIFO and average layers, and the
// kardex of one product across every kind of movement.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "apoyo/tienda.hpp"
#include "apoyo/tienda_ipc.hpp"

namespace pos {
namespace {

using nlohmann::json;
using prueba::TiendaIpc;

// The requests stamp their times in UTC while `ganancias` is asked for plain days, so the zone is
// pinned rather than left to the machine. The fixed times run from 09:00 to 13:00 UTC, which is
// the same calendar day in Santiago.
const std::map<std::string, std::string> kSantiago = {{"TZ", "America/Santiago"}};

// `cantidad` is in units, or in grams for a product sold by weight, while `costo` is per unit or
// per kilo: 2000 at 8000 is 16000, not 16 million. Each line names the same lot and location.
json linea_compra(const std::string& id, const std::string& producto, std::int64_t cantidad, std::int64_t costo) {
    return {{"id", id},       {"productoId", producto}, {"cantidad", cantidad}, {"costoUnitario", costo},
            {"lote", "sin lote"}, {"ubicacion", "bodega principal"}};
}

// A factura on credit of net `neto`, VAT at 19 % on top.
json compra(const std::string& id, const std::string& proveedor, std::int64_t neto, json lineas,
            const std::string& creada_en, const json& folio = nullptr) {
    // Integer pesos, rounded to the nearest by adding half of the divisor: 24500 gives 465550 /
    // 100 = 4655.
    const std::int64_t iva = (neto * 19 + 50) / 100;
    // `neto` is taken as given and not summed from `lineas`, so the caller must keep both in step.
    // The document date is the first ten characters of `creada_en`, its UTC day.
    return {{"id", id},
            {"terminal", "CAJA01"},
            {"proveedorId", proveedor},
            {"tipoDocumento", "factura"},
            {"folioDocumento", folio},
            {"fechaDocumento", creada_en.substr(0, 10)},
            {"pago", "credito"},
            {"venceEn", nullptr},
            {"creadaEn", creada_en},
            {"totales", {{"neto", neto}, {"iva", iva}, {"total", neto + iva}}},
            {"lineas", std::move(lineas)}};
}

// `cantidad` of rice at 1290, in cash.
json venta_arroz(const std::string& id, std::int64_t cantidad, const std::string& creada_en) {
    // Shelf prices include VAT, so the total comes first and the net is worked back from it.
    const std::int64_t total = 1290 * cantidad;
    // Divides by 1.19 in integers; 59 is half of 119 rounded down, so the result goes to the
    // nearest peso. Three units: total 3870, then 387059 / 119 = 3252, leaving 618 of VAT.
    const std::int64_t neto = (total * 100 + 59) / 119;
    // VAT is the remainder of the total, never a second rounding, so net and VAT always add up to
    // it. The customer pays the exact amount, hence no change. The line's id is the sale's plus
    // "-l", which the return in the kardex test relies on to name its origin line.
    return {{"id", id},
            {"terminal", "CAJA01"},
            {"creadaEn", creada_en},
            {"pais", "CL"},
            {"totales", {{"total", total}, {"neto", neto}, {"iva", total - neto}, {"tasaIvaPb", 1900}}},
            {"lineas", json::array({{{"id", id + "-l"}, {"productoId", "p1"}, {"codigo", "780100"}, {"nombre", "Arroz"},
                                     {"precioUnitario", 1290}, {"cantidad", cantidad}, {"subtotal", total},
                                     {"lote", "sin lote"}, {"ubicacion", "bodega principal"}}})},
            {"pagos", json::array({{{"id", id + "-p"}, {"medio", "efectivo"}, {"totalDocumento", total},
                                    {"ajusteRedondeo", 0}, {"totalCobrado", total}, {"montoRecibido", total},
                                    {"vuelto", 0}}})}};
}

// One line per loss, and no cost in the request: the program works it out from its own layers and
// answers with it, which is what the tests check.
json merma(const std::string& id, const std::string& motivo, const std::string& producto, std::int64_t cantidad,
           const std::string& creada_en) {
    return {{"id", id},
            {"terminal", "CAJA01"},
            {"motivo", motivo},
            {"nota", nullptr},
            {"creadaEn", creada_en},
            {"lineas", json::array({{{"id", id + "-l"}, {"productoId", producto}, {"cantidad", cantidad},
                                     {"lote", "sin lote"}, {"ubicacion", "bodega principal"}}})}};
}

// `cerrar_inventario` is sent no time, so the test cannot name the day of the close beforehand;
// this range takes in whatever day it falls on.
const json kTodo = {{"desde", "0000-01-01"}, {"hasta", "9999-12-31"}};

// Follows one count from opening to close with a shortage in one product and a surplus in the
// other, then checks the same figures in the answer, the stock movements, the cost layers, the
// outbox event and the profit report.
TEST(InventarioIpc, TomaDeUnidadesYKilos) {
    TiendaIpc t("", kSantiago);
    const std::string sur = t.ok("crear_proveedor", {{"nombre", "Distribuidora Sur"}})["id"];
    // 10 rice at 850 and 2 kilos of cheese at 8000 the kilo.
    EXPECT_EQ(t.ok("registrar_compra",
                   {{"compra", compra("c1", sur, 24500,
                                      {linea_compra("c1-1", "p1", 10, 850), linea_compra("c1-2", "k1", 2000, 8000)},
                                      "2025-03-07T09:00:00.000Z")}}),
              nullptr);

    EXPECT_EQ(t.ok("inventario_abierto"), nullptr);
    const json id = t.ok("iniciar_inventario", {{"terminal", "CAJA01"}, {"alcance", "general"}});
    ASSERT_TRUE(id.is_string());
    // Only one count may be open at a time, even when the second comes from another terminal and
    // with another scope.
    EXPECT_EQ(t.err("iniciar_inventario", {{"terminal", "CAJA02"}, {"alcance", "criticos"}}),
              "Ya hay una toma de inventario abierta: termínala primero");

    EXPECT_EQ(t.err("contar_inventario", {{"inventarioId", id}, {"contado", 7}}),
              "invalid args `productoId` for command `contar_inventario`: command contar_inventario missing required key productoId");
    // Rice is counted 3 under its stock of 10, and cheese, in grams, 500 over its 2000.
    EXPECT_EQ(t.ok("contar_inventario", {{"inventarioId", id}, {"productoId", "p1"}, {"contado", 7}}), nullptr);
    EXPECT_EQ(t.ok("contar_inventario", {{"inventarioId", id}, {"productoId", "k1"}, {"contado", 2500}}), nullptr);
    const json abierto = t.ok("inventario_abierto");
    EXPECT_EQ(abierto["id"], id);
    EXPECT_EQ(abierto["creadoEn"], t.texto("SELECT creado_en FROM inventarios"));
    // The order of the counts is not part of what is checked, so they are compared as a set. The
    // size is checked first because a set would hide a repeated row.
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t, std::string>> conteos;
    for (const json& c : abierto["conteos"]) conteos.emplace_back(c["productoId"], c["stockAlContar"], c["contado"], c["unidad"]);
    EXPECT_EQ(conteos.size(), 2u);
    EXPECT_EQ(std::set(conteos.begin(), conteos.end()),
              (std::set<std::tuple<std::string, std::int64_t, std::int64_t, std::string>>{{"p1", 10, 7, "u"},
                                                                                          {"k1", 2000, 2500, "kg"}}));

    // 3 rice short at 850 from their layer; 500 grams over at 8000 the kilo.
    EXPECT_EQ(t.ok("cerrar_inventario", {{"terminal", "CAJA01"}, {"inventarioId", id}}),
              json::parse(R"({"contados":2,"conDiferencia":2,"unidadesFaltantes":3,"unidadesSobrantes":500,)"
                          R"("valorFaltante":2550,"valorSobrante":4000})"));
    EXPECT_EQ(t.ok("inventario_abierto"), nullptr);
    // A closed count takes neither new figures nor a second close, which would otherwise post its
    // adjustments twice.
    EXPECT_EQ(t.err("contar_inventario", {{"inventarioId", id}, {"productoId", "p1"}, {"contado", 1}}),
              "La toma de inventario no está abierta");
    EXPECT_EQ(t.err("cerrar_inventario", {{"terminal", "CAJA01"}, {"inventarioId", id}}),
              "La toma de inventario no está abierta");

    // Adjustments are signed differences, counted minus stock: 7 - 10 = -3 and 2500 - 2000 = 500.
    EXPECT_EQ((t.filas<std::string, std::int64_t>(
                  "SELECT producto_id, cantidad FROM movimientos_stock WHERE tipo = 'ajuste_inventario' ORDER BY rowid")),
              (std::vector{std::make_tuple(std::string("p1"), std::int64_t{-3}), std::make_tuple(std::string("k1"), std::int64_t{500})}));
    // The shortage is drawn from the purchase layer, 10 - 3 = 7 units and 8500 - 2550 = 5950. The
    // surplus leaves the cheese's purchase layer untouched and opens one of its own, with origin
    // `ajuste`, worth 500 grams at 8000 the kilo = 4000.
    EXPECT_EQ((t.filas<std::string, std::string, std::int64_t, std::int64_t>(
                  "SELECT producto_id, origen, cantidad_restante, costo_restante FROM capas_costo ORDER BY rowid")),
              (std::vector{std::make_tuple(std::string("p1"), std::string("compra"), std::int64_t{7}, std::int64_t{5950}),
                           std::make_tuple(std::string("k1"), std::string("compra"), std::int64_t{2000}, std::int64_t{16000}),
                           std::make_tuple(std::string("k1"), std::string("ajuste"), std::int64_t{500}, std::int64_t{4000})}));
    const std::string cerrado = t.texto("SELECT cerrado_en FROM inventarios");
    // The event carries the very time stored on the count, not a second reading of the clock.
    EXPECT_EQ(t.texto("SELECT ocurrido_en FROM outbox WHERE tipo = 'inventario.cerrado'"), cerrado);
    // The body is compared as text, so the order of its keys matters too. It carries the two
    // values but not the unit totals that the close answered.
    EXPECT_EQ(t.cuerpos("inventario.cerrado"),
              (std::vector<std::string>{R"({"conDiferencia":2,"contados":2,"id":")" + id.get<std::string>() +
                                        R"(","valorFaltante":2550,"valorSobrante":4000})"}));
    // Only the shortage is reported here; the 4000 of surplus is not netted against it.
    EXPECT_EQ(t.ok("ganancias", kTodo)["faltantes"], 2550);

    // After the close, another count can start.
    EXPECT_TRUE(t.ok("iniciar_inventario", {{"terminal", "CAJA02"}, {"alcance", "criticos"}}).is_string());
    EXPECT_EQ(t.ipc->terminar(), 0);
}

// 12 rice lost from two purchases of 10, at 850 and at 1000: FIFO takes all of the first and 2
// of the second; the average method takes 12 of 20 worth 18500.
TEST(InventarioIpc, MermaDesdeCapasFifoYPromedio) {
    struct Caso {
        const char* metodo;
        std::int64_t costo;
    };
    for (const Caso& c : {Caso{"fifo", 8500 + 2000}, Caso{"promedio", 11100}}) {
        SCOPED_TRACE(c.metodo);
        // The costing method is a row of the local configuration. Each case builds its own till,
        // so layers used up under one method cannot affect the other.
        TiendaIpc t(std::string("INSERT INTO configuracion_local (clave, valor) VALUES ('metodo_costeo', '") + c.metodo +
                        "');",
                    kSantiago);
        const std::string sur = t.ok("crear_proveedor", {{"nombre", "Distribuidora Sur"}})["id"];
        t.ok("registrar_compra",
             {{"compra", compra("c1", sur, 8500, {linea_compra("c1-1", "p1", 10, 850)}, "2025-03-07T09:00:00.000Z")}});
        t.ok("registrar_compra",
             {{"compra", compra("c2", sur, 10000, {linea_compra("c2-1", "p1", 10, 1000)}, "2025-03-07T10:00:00.000Z")}});

        // Reasons are matched exactly, capital letter included. The dumps before and after must be
        // equal: a refused loss writes nothing.
        const auto antes = prueba::volcar(*t.base);
        EXPECT_EQ(t.err("registrar_merma", {{"merma", merma("m0", "Vencido", "p1", 1, "2025-03-08T12:00:00.000Z")}}),
                  "Motivo de merma desconocido");
        EXPECT_EQ(prueba::volcar(*t.base), antes);

        EXPECT_EQ(t.ok("registrar_merma", {{"merma", merma("m1", "vencido", "p1", 12, "2025-03-08T12:00:00.000Z")}}),
                  c.costo);
        // A product of no known cost still leaves the stock, at no cost.
        EXPECT_EQ(t.ok("registrar_merma", {{"merma", merma("m2", "consumo_interno", "k1", 250, "2025-03-08T13:00:00.000Z")}}),
                  0);
        EXPECT_EQ(t.ok("mermas_recientes", {{"limite", 10}}),
                  json::parse(R"([{"id":"m2","motivo":"consumo_interno","productos":1,"unidades":250,"costo":0,)"
                              R"("creadaEn":"2025-03-08T13:00:00.000Z"},)"
                              R"({"id":"m1","motivo":"vencido","productos":1,"unidades":12,"costo":)" +
                              std::to_string(c.costo) + R"(,"creadaEn":"2025-03-08T12:00:00.000Z"}])"));
        // 20 bought less 12 lost. The cheese was never bought, so its stock goes below zero
        // instead of the loss being refused.
        EXPECT_EQ(t.numero("SELECT SUM(cantidad) FROM movimientos_stock WHERE producto_id = 'p1'"), 8);
        EXPECT_EQ(t.numero("SELECT SUM(cantidad) FROM movimientos_stock WHERE producto_id = 'k1'"), -250);
        // The refused `m0` leaves no event, so there are two purchases and two losses.
        EXPECT_EQ(t.tipos_de_eventos(), (std::vector<std::string>{"compra.registrada", "compra.registrada",
                                                                  "merma.registrada", "merma.registrada"}));
        // The loss counts on the day it was created, and the second one adds nothing because it
        // cost 0.
        EXPECT_EQ(t.ok("ganancias", {{"desde", "2025-03-08"}, {"hasta", "2025-03-08"}})["mermas"], c.costo);
        EXPECT_EQ(t.ok("ganancias", {{"desde", "2025-03-09"}, {"hasta", "2025-03-09"}})["mermas"], 0);
        EXPECT_EQ(t.ipc->terminar(), 0);
    }
}

// Bought, sold twice, one returned, one lost, then counted short: the card lists it all,
// newest first, with the balance after each movement.
TEST(InventarioIpc, KardexDeUnProducto) {
    TiendaIpc t("", kSantiago);
    const std::string sur = t.ok("crear_proveedor", {{"nombre", "Distribuidora Sur"}})["id"];
    t.ok("registrar_compra", {{"compra", compra("c1", sur, 8500, {linea_compra("c1-1", "p1", 10, 850)},
                                                "2025-03-07T09:00:00.000Z", "F-77")}});
    // Sales and returns share the terminal's numbering, so the return further down gets 000003.
    EXPECT_EQ(t.ok("registrar_venta", {{"venta", venta_arroz("v1", 3, "2025-03-07T10:00:00.000Z")}}), "CAJA01-000001");
    EXPECT_EQ(t.ok("registrar_venta", {{"venta", venta_arroz("v2", 2, "2025-03-07T11:00:00.000Z")}}), "CAJA01-000002");
    // One of the three units of `v1` goes back, with the amounts of a single unit: 1290 = 1084 +
    // 206.
    const json devolucion = {
        {"id", "d1"},
        {"ventaOrigenId", "v1"},
        {"terminal", "CAJA01"},
        {"creadaEn", "2025-03-07T12:00:00.000Z"},
        {"pais", "CL"},
        {"totales", {{"total", 1290}, {"neto", 1084}, {"iva", 206}, {"tasaIvaPb", 1900}}},
        {"lineas", json::array({{{"id", "d1-l"}, {"lineaOrigenId", "v1-l"}, {"cantidad", 1}, {"subtotal", 1290}}})},
        {"pago", {{"id", "d1-p"}, {"medio", "efectivo"}, {"totalDocumento", 1290}, {"ajusteRedondeo", 0}, {"totalCobrado", 1290}}}};
    EXPECT_EQ(t.ok("registrar_devolucion", {{"devolucion", devolucion}}), "CAJA01-000003");
    t.ok("registrar_merma", {{"merma", merma("m1", "danado", "p1", 1, "2025-03-07T13:00:00.000Z")}});
    // Stock stands at 10 - 3 - 2 + 1 - 1 = 5, so counting 2 posts an adjustment of -3.
    const json id = t.ok("iniciar_inventario", {{"terminal", "CAJA01"}, {"alcance", "general"}});
    t.ok("contar_inventario", {{"inventarioId", id}, {"productoId", "p1"}, {"contado", 2}});
    t.ok("cerrar_inventario", {{"terminal", "CAJA01"}, {"inventarioId", id}});
    // The adjustment's row in the card is dated by the close, a time known only from the database.
    const std::string cerrado = t.texto("SELECT cerrado_en FROM inventarios");

    // The layer of the purchase went 3 and 2 to the sales, 1 to the loss and 3 to the count;
    // the return came back in a layer of its own, at the 850 its sale took.
    EXPECT_EQ(t.ok("kardex", {{"productoId", "p1"}, {"limite", 50}}),
              json::parse(R"({"stock":2,"unidadesValorizadas":2,"valorInventario":1700,"costoUnitarioPromedio":850,)"
                          R"("ultimoCosto":850,"movimientos":[)"
                          R"({"fecha":")" + cerrado + R"(","tipo":"ajuste_inventario","documento":null,"cantidad":-3,"saldo":2,"costo":null},)"
                          R"({"fecha":"2025-03-07T13:00:00.000Z","tipo":"merma","documento":null,"cantidad":-1,"saldo":5,"costo":null},)"
                          R"({"fecha":"2025-03-07T12:00:00.000Z","tipo":"devolucion","documento":"CAJA01-000003","cantidad":1,"saldo":6,"costo":850},)"
                          R"({"fecha":"2025-03-07T11:00:00.000Z","tipo":"venta","documento":"CAJA01-000002","cantidad":-2,"saldo":5,"costo":1700},)"
                          R"({"fecha":"2025-03-07T10:00:00.000Z","tipo":"venta","documento":"CAJA01-000001","cantidad":-3,"saldo":7,"costo":2550},)"
                          R"({"fecha":"2025-03-07T09:00:00.000Z","tipo":"compra","documento":"Distribuidora Sur · factura F-77","cantidad":10,"saldo":10,"costo":8500}]})"));
    // The limit shortens the list but not the sums behind it: the second row, the loss, still
    // shows a balance of 5.
    const json pagina = t.ok("kardex", {{"productoId", "p1"}, {"limite", 2}});
    EXPECT_EQ(pagina["movimientos"].size(), 2u);
    EXPECT_EQ(pagina["movimientos"][1]["saldo"], 5);
    // An unknown product is no error: it answers an empty card, with null rather than zero for the
    // costs that have no units behind them.
    EXPECT_EQ(t.ok("kardex", {{"productoId", "nada"}, {"limite", 50}}),
              json::parse(R"({"stock":0,"unidadesValorizadas":0,"valorInventario":0,"costoUnitarioPromedio":null,)"
                          R"("ultimoCosto":null,"movimientos":[]})"));
    EXPECT_EQ(t.ipc->terminar(), 0);
}

}  // namespace
}  // namespace pos
