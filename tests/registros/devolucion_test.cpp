/*
 * Checks that returns are read from JSON as objects or as arrays, and that sales open to return
 * are written as answers. The reading cases change a fresh valid document and compare the outcome
 * with `ok` or the exact error text. A separate test builds the array form from the same document
 * and checks where values land. The answers are compared as whole strings, including the empty
 * list and the empty optional.
 */
#include "registros/devolucion.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "registros/lectura.hpp"

namespace pos::prueba {
namespace {

// The base document already mixes both forms: `totales` is an array, while `pago` and the line are
// objects. The first three totals agree, 840 + 160 = 1000, and the line and the refund use the
// same 1000.
Json devolucion_valida() {
    return Json::parse(R"({
        "id": "d1", "ventaOrigenId": "v1", "terminal": "CAJA01", "creadaEn": "2024-05-01T11:00:00.000Z",
        "pais": "CL", "totales": [1000, 840, 160, 1900],
        "lineas": [{"id": "dl1", "lineaOrigenId": "l1", "cantidad": 1, "subtotal": 1000}],
        "pago": {"id": "r1", "medio": "efectivo", "totalDocumento": 1000, "ajusteRedondeo": 0,
                 "totalCobrado": 1000}})");
}

TEST(RegistrosDevolucion, CasosDeLectura) {
    // Array elements are read one by one, and the length error appears when the next one is
    // missing. So `pago` with 4 good elements reports length 4, but an array holding just the
    // object fails on its first element, with a map where a string was expected, and its length of
    // 1 is never mentioned.
    const prueba::CasoCambio casos[] = {
        {"valida", [](Json&) {}, "ok"},
        {"sin id ni pago",
         [](Json& d) {
             // Both are required; the earlier field in the struct is the one reported.
             d.erase("id");
             d.erase("pago");
         },
         "missing field `id`"},
        {"sin terminal ni pais",
         [](Json& d) {
             d.erase("terminal");
             d.erase("pais");
         },
         "missing field `terminal`"},
        {"pago en arreglo", [](Json& d) { d["pago"] = Json::parse(R"(["r1","efectivo",1000,0,1000])"); }, "ok"},
        {"pago arreglo de 4", [](Json& d) { d["pago"] = Json::parse(R"(["r1","efectivo",1000,0])"); },
         "invalid length 4, expected struct PagoReembolso with 5 elements"},
        {"pago arreglo con el objeto dentro", [](Json& d) { d["pago"] = Json::array({d["pago"]}); },
         "invalid type: map, expected a string"},
        {"pago numero", [](Json& d) { d["pago"] = 7; }, "invalid type: integer `7`, expected struct PagoReembolso"},
        {"lineas objeto", [](Json& d) { d["lineas"] = d["lineas"][0]; }, "invalid type: map, expected a sequence"},
        {"numero en lineas", [](Json& d) { d["lineas"].push_back(4); },
         "invalid type: integer `4`, expected struct LineaDevuelta"},
        {"lineas vacias", [](Json& d) { d["lineas"] = Json::array(); }, "ok"},
        {"claves extra en la linea",
         [](Json& d) {
             d["lineas"][0]["nombre"] = "Pan";
             // This key is unknown to the line, so its type is not checked either: the number 9
             // does no harm.
             d["lineas"][0]["productoId"] = 9;
         },
         "ok"},
        {"cantidad 1.5", [](Json& d) { d["lineas"][0]["cantidad"] = 1.5; },
         "invalid type: floating point `1.5`, expected i64"},
        {"cantidad texto", [](Json& d) { d["lineas"][0]["cantidad"] = "2"; },
         "invalid type: string \"2\", expected i64"},
        {"cantidad 0 se lee", [](Json& d) { d["lineas"][0]["cantidad"] = 0; }, "ok"},
        {"linea sin subtotal", [](Json& d) { d["lineas"][0].erase("subtotal"); }, "missing field `subtotal`"},
        {"ajuste negativo", [](Json& d) { d["pago"]["ajusteRedondeo"] = -3; }, "ok"},
    };
    for (const auto& c : casos) {
        Json d = devolucion_valida();
        c.cambio(d);
        EXPECT_EQ(lectura<Devolucion>(d), c.esperado) << c.nombre;
    }
}

TEST(RegistrosDevolucion, FormaDeArreglo) {
    const Json d = devolucion_valida();
    // Elements follow the struct's field order. `totales` goes in as the array it already is, so
    // positions are matched at two levels.
    Json arreglo = Json::array({d["id"], d["ventaOrigenId"], d["terminal"], d["creadaEn"], d["pais"], d["totales"],
                                d["lineas"], d["pago"]});
    auto r = registros::leer<Devolucion>(arreglo);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->ventaOrigenId, "v1");
    EXPECT_EQ(r->terminal, "CAJA01");
    // 840 is the second element of `totales`; reading it here proves the inner order as well.
    EXPECT_EQ(r->totales.neto, 840);
    EXPECT_EQ(r->pago.totalCobrado, 1000);
    // Without `pago` there are 7 elements, and no field of this struct may be left off the end.
    arreglo.erase(arreglo.size() - 1);
    EXPECT_EQ(lectura<Devolucion>(arreglo), "invalid length 7, expected struct Devolucion with 8 elements");
    EXPECT_EQ(lectura<LineaDevuelta>(Json::parse(R"(["a","b",1])")),
              "invalid length 3, expected struct LineaDevuelta with 4 elements");
}

TEST(RegistrosDevolucion, Respuestas) {
    // A return carries negative money, with subtotal, total and payment at -1000, while the unit
    // price and the quantity stay positive. The writer keeps the signs as given.
    VentaDevolvible v{"d1", "CAJA01-000002", "devolucion", "2024-05-01T11:00:00.000Z", -1000, -1000, 0,
                      {{"dl1", "p1", "C1", "Pan", 1000, 1, -1000, 0, "u"}},
                      {{"efectivo", -1000}}};
    EXPECT_EQ(registros::respuesta(v),
              R"({"id":"d1","folio":"CAJA01-000002","tipo":"devolucion","creadaEn":"2024-05-01T11:00:00.000Z",)"
              R"("total":-1000,"totalCobrado":-1000,"reembolsado":0,"lineas":[{"id":"dl1","productoId":"p1",)"
              R"("codigo":"C1","nombre":"Pan","precioUnitario":1000,"cantidad":1,"subtotal":-1000,"devuelta":0,)"
              R"("unidad":"u"}],"pagos":[{"medio":"efectivo","totalCobrado":-1000}]})");
    // Searching for the fragment is enough here, since the rest of the text was compared above; an
    // empty list must stay as `[]`.
    v.pagos.clear();
    EXPECT_NE(registros::respuesta(v).find(R"("pagos":[])"), std::string::npos);

    const std::vector<VentaReciente> recientes{{"v1", "CAJA01-000001", "t", 2000, 2000, "venta"}};
    EXPECT_EQ(registros::respuesta(recientes),
              R"([{"id":"v1","folio":"CAJA01-000001","creadaEn":"t","total":2000,"totalCobrado":2000,)"
              R"("tipo":"venta"}])");
    // No sale found is a valid answer, the bare JSON `null`, not an empty string or object.
    EXPECT_EQ(registros::respuesta(std::optional<VentaDevolvible>{}), "null");
}

}  // namespace
}  // namespace pos::prueba
