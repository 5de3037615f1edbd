/*
 * Checks purchases, supplier payments and petty cash, from incoming JSON to event bodies and
 * answers. Purchase cases start from one valid document, apply a small change and compare the
 * reader's result with an exact message; the smaller types use plain JSON texts. Values that were
 * read are then turned into event bodies with `a_json`, which tests both steps together. Answers
 * are built from structs directly and written by `respuesta`, whose keys follow a set order
 * instead of the sorted order of event bodies.
 */
#include "registros/compras.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "registros/lectura.hpp"

namespace pos::prueba {
namespace {

// Returns a new document on every call, so a case can edit it freely without affecting the next.
// `folioDocumento` and `venceEn` are left out on purpose of the tests: the unchanged document
// already covers absent optionals. The amounts agree, 10 x 100 = 1000 net and 1000 + 190 = 1190.
Json compra_valida() {
    return Json::parse(R"({
        "id": "c1", "terminal": "CAJA01", "proveedorId": "pr1", "tipoDocumento": "factura",
        "fechaDocumento": "2024-05-01", "pago": "credito", "creadaEn": "2024-05-01T09:00:00.000Z",
        "totales": {"neto": 1000, "iva": 190, "total": 1190},
        "lineas": [{"id": "cl1", "productoId": "p1", "cantidad": 10, "costoUnitario": 100,
                    "lote": "sin lote", "ubicacion": "bodega principal"}]})");
}

TEST(RegistrosCompras, CasosDeLaCompra) {
    // An object and an array treat extra data differently. `totales` with the unknown key
    // `tasaIvaPb` is read and the key ignored, even though its value is text, but a fourth array
    // element is an error because position is all that identifies it. An empty `lineas` is
    // accepted, so any rule about needing lines is not the reader's.
    const prueba::CasoCambio casos[] = {
        {"sin folio ni vencimiento", [](Json&) {}, "ok"},
        {"folio y vencimiento null",
         [](Json& c) {
             // Explicit nulls must read the same as the absent keys of the case above.
             c["folioDocumento"] = nullptr;
             c["venceEn"] = nullptr;
         },
         "ok"},
        {"sin id ni fecha",
         [](Json& c) {
             // With two fields gone, the message names the one that comes first in the struct; the
             // next case removes the date alone to show that it is required too.
             c.erase("id");
             c.erase("fechaDocumento");
         },
         "missing field `id`"},
        {"sin fecha", [](Json& c) { c.erase("fechaDocumento"); }, "missing field `fechaDocumento`"},
        {"totales en arreglo", [](Json& c) { c["totales"] = Json::parse("[1000,190,1190]"); }, "ok"},
        {"totales con tasa extra", [](Json& c) { c["totales"]["tasaIvaPb"] = "x"; }, "ok"},
        {"totales arreglo de 4", [](Json& c) { c["totales"] = Json::parse("[1000,190,1190,1900]"); },
         "invalid length 4, expected fewer elements in array"},
        {"totales arreglo de 2", [](Json& c) { c["totales"] = Json::parse("[1000,190]"); },
         "invalid length 2, expected struct TotalesCompra with 3 elements"},
        {"totales sin neto", [](Json& c) { c["totales"].erase("neto"); }, "missing field `neto`"},
        {"lineas objeto", [](Json& c) { c["lineas"] = c["lineas"][0]; }, "invalid type: map, expected a sequence"},
        {"texto en lineas", [](Json& c) { c["lineas"].push_back("x"); },
         "invalid type: string \"x\", expected struct LineaCompra"},
        {"lineas vacias", [](Json& c) { c["lineas"] = Json::array(); }, "ok"},
        {"linea arreglo de 5", [](Json& c) { c["lineas"] = Json::parse(R"([["cl1","p1",1,100,"sin lote"]])"); },
         "invalid length 5, expected struct LineaCompra with 6 elements"},
        {"Factura se lee", [](Json& c) { c["tipoDocumento"] = "Factura"; }, "ok"},
        {"totales texto", [](Json& c) { c["totales"] = "x"; },
         "invalid type: string \"x\", expected struct TotalesCompra"},
    };
    for (const auto& c : casos) {
        // The change is applied to this fresh copy, so the order of the rows does not matter.
        Json compra = compra_valida();
        c.cambio(compra);
        EXPECT_EQ(lectura<Compra>(compra), c.esperado) << c.nombre;
    }

    const Json c = compra_valida();
    // The position order is the struct's, not the sorted order of the object's keys. The two nulls
    // stand in fifth and eighth place for the folio and the due date, which an array cannot skip.
    Json arreglo = Json::array({c["id"], c["terminal"], c["proveedorId"], c["tipoDocumento"], nullptr,
                                c["fechaDocumento"], c["pago"], nullptr, c["creadaEn"], c["totales"], c["lineas"]});
    auto leida = registros::leer<Compra>(arreglo);
    ASSERT_TRUE(leida) << leida.error();
    EXPECT_FALSE(leida->folioDocumento.has_value());
    EXPECT_FALSE(leida->venceEn.has_value());
    // Dropping `lineas` leaves 10 of 11 elements, and the message must give both numbers.
    arreglo.erase(arreglo.size() - 1);
    EXPECT_EQ(lectura<Compra>(arreglo), "invalid length 10, expected struct Compra with 11 elements");
}

TEST(RegistrosCompras, PagosYCajaChica) {
    // An amount must be a JSON integer: `1500.0` is refused although its value is whole, and `"1"`
    // is not converted. `nota` may be missing from the object, but the array form needs its place
    // filled, so 4 elements fail. When `compraId` and `monto` are both absent, the first is
    // reported.
    const Caso casos[] = {
        {"pago sin nota", &lectura_de<PagoProveedor>, R"({"id":"g","compraId":"c","monto":1,"origen":"caja"})", "ok"},
        {"pago monto 1500.0", &lectura_de<PagoProveedor>,
         R"({"id":"g","compraId":"c","monto":1500.0,"origen":"caja"})",
         "invalid type: floating point `1500.0`, expected i64"},
        {"pago monto texto", &lectura_de<PagoProveedor>, R"({"id":"g","compraId":"c","monto":"1","origen":"caja"})",
         "invalid type: string \"1\", expected i64"},
        {"pago faltantes", &lectura_de<PagoProveedor>, R"({"id":"g","origen":"caja"})", "missing field `compraId`"},
        {"pago arreglo de 4", &lectura_de<PagoProveedor>, R"(["g","c",1,"caja"])",
         "invalid length 4, expected struct PagoProveedor with 5 elements"},
        {"caja chica arreglo de 4", &lectura_de<OperacionCajaChica>, R"(["o","ingreso_externo",1,"abc"])",
         "invalid length 4, expected struct OperacionCajaChica with 5 elements"},
        {"caja chica arreglo de 5", &lectura_de<OperacionCajaChica>, R"(["o","ingreso_externo",1,"abc",null])", "ok"},
        {"caja chica faltantes", &lectura_de<OperacionCajaChica>, R"({"id":"o","monto":1})",
         "missing field `accion`"},
    };
    for (const auto& c : casos) EXPECT_EQ(c.leer(c.json), c.esperado) << c.nombre;
}

TEST(RegistrosCompras, CuerposDeLosEventos) {
    auto compra = registros::leer<Compra>(compra_valida());
    ASSERT_TRUE(compra);
    // The body has sorted keys at every level, and the optionals missing from the input appear as
    // `null`, so an event has the same keys whether or not they were given.
    EXPECT_EQ(json_compacto(registros::a_json(*compra)),
              R"({"creadaEn":"2024-05-01T09:00:00.000Z","fechaDocumento":"2024-05-01","folioDocumento":null,)"
              R"("id":"c1","lineas":[{"cantidad":10,"costoUnitario":100,"id":"cl1","lote":"sin lote",)"
              R"("productoId":"p1","ubicacion":"bodega principal"}],"pago":"credito","proveedorId":"pr1",)"
              R"("terminal":"CAJA01","tipoDocumento":"factura","totales":{"iva":190,"neto":1000,"total":1190},)"
              R"("venceEn":null})");

    // The trailing null fills the place of `nota` and must come back as `null` in the body.
    auto pago = registros::leer<PagoProveedor>(Json::parse(R"(["g","c",1500,"transferencia",null])"));
    ASSERT_TRUE(pago);
    EXPECT_EQ(json_compacto(registros::a_json(*pago)),
              R"({"compraId":"c","id":"g","monto":1500,"nota":null,"origen":"transferencia"})");

    // A category the command ignores stays in the body, untrimmed.
    auto operacion = registros::leer<OperacionCajaChica>(
        Json::parse(R"({"id":"o","accion":"ingreso_externo","monto":5000,"motivo":" aporte ","categoria":"otros"})"));
    ASSERT_TRUE(operacion);
    EXPECT_EQ(json_compacto(registros::a_json(*operacion)),
              R"({"accion":"ingreso_externo","categoria":"otros","id":"o","monto":5000,"motivo":" aporte "})");
}

TEST(RegistrosCompras, Respuestas) {
    EXPECT_EQ(registros::respuesta(std::vector<Proveedor>{{"pr1", "Distribuidora", std::nullopt}}),
              R"([{"id":"pr1","nombre":"Distribuidora","rut":null}])");
    EXPECT_EQ(registros::respuesta(CompraReciente{"c1", "Distribuidora", "boleta", std::nullopt, 1190, "caja", "t"}),
              R"({"id":"c1","proveedor":"Distribuidora","tipoDocumento":"boleta","folioDocumento":null,"total":1190,)"
              R"("pago":"caja","creadaEn":"t"})");
    // Nothing is paid yet, so the balance equals the total: 1190 - 0 = 1190.
    EXPECT_EQ(registros::respuesta(
                  CuentaPorPagar{"c1", "Distribuidora", "factura", "F-1", 1190, 0, 1190, std::nullopt, "t"}),
              R"({"compraId":"c1","proveedor":"Distribuidora","tipoDocumento":"factura","folioDocumento":"F-1",)"
              R"("total":1190,"pagado":0,"saldo":1190,"venceEn":null,"creadaEn":"t"})");
    // The braces zero the balance and leave the list empty; the answer still has both keys.
    EXPECT_EQ(registros::respuesta(EstadoCajaChica{}), R"({"saldo":0,"movimientos":[]})");
    EXPECT_EQ(registros::respuesta(MovimientoCajaChica{"m", "egreso", 300, "servicios", "luz", "t"}),
              R"({"id":"m","tipo":"egreso","monto":300,"categoria":"servicios","motivo":"luz","ocurridoEn":"t"})");

    // The suggested amount is the ideal stock less what is there: 20 - 3 = 17 for the first line
    // and 2 - 0 = 2 for the second. One line lacks a unit cost and the other has it.
    PedidoSugerido pedido{std::nullopt, "Sin proveedor conocido", 2, 7,
                          {{"p1", "PAN", "Pan", 3, 2.0, 20, 17, std::nullopt, "Vende 2.0 al día"},
                           {"p2", "QUE", "Queso", 0, 0.25, 2, 2, 4500, "x"}}};
    // Daily demand is a decimal number and must keep its point: 2.0 is written `2.0`, not `2`,
    // while 0.25 gets no padding. The accent in `día` is written directly, not as an escape.
    EXPECT_EQ(registros::respuesta(pedido),
              R"({"proveedorId":null,"proveedor":"Sin proveedor conocido","plazoEntrega":2,"diasCobertura":7,)"
              R"("lineas":[{"productoId":"p1","codigo":"PAN","nombre":"Pan","stock":3,"demandaDiaria":2.0,)"
              R"("stockIdeal":20,"sugerido":17,"costoUnitario":null,"explicacion":"Vende 2.0 al día"},)"
              R"({"productoId":"p2","codigo":"QUE","nombre":"Queso","stock":0,"demandaDiaria":0.25,"stockIdeal":2,)"
              R"("sugerido":2,"costoUnitario":4500,"explicacion":"x"}]})");
}

}  // namespace
}  // namespace pos::prueba
