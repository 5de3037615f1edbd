/*
 * Checks the reading of a whole sale from JSON, as objects or as positional arrays, and the body
 * written for a registered sale. The first two tests compare exact error texts, one by damaging a
 * valid sale and one by cutting arrays to given lengths. The last two look at the defaults filled
 * in on reading and at the keys that venta_a_json writes. Reading judges shape and types and
 * leaves business rules aside, so a quantity of 0 or a sale without lines is accepted.
 */
#include "registros/venta.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "registros/lectura.hpp"

namespace pos::prueba {
namespace {

// The positional form of a line: descuento is the 0 in eighth place, in the middle, and unidad the
// "u" in the last. Both have defaults, but just the last can be cut without moving its neighbours.
Json linea_arreglo() {
    return Json::parse(R"(["l1","p1","C1","Pan",1000,2,2000,0,"sin lote","bodega principal","u"])");
}

// Leaves out clienteId, descuento and unidad so that their defaults are exercised. The amounts
// agree: 1681 + 319 = 2000 and 5000 - 2000 = 3000. Other tests expect these very numbers.
Json venta_valida() {
    return Json::parse(R"({
        "id": "v1", "terminal": "CAJA01", "creadaEn": "2024-05-01T10:00:00.000Z", "pais": "CL",
        "totales": {"total": 2000, "neto": 1681, "iva": 319, "tasaIvaPb": 1900},
        "lineas": [{"id": "l1", "productoId": "p1", "codigo": "C1", "nombre": "Pan",
                    "precioUnitario": 1000, "cantidad": 2, "subtotal": 2000,
                    "lote": "sin lote", "ubicacion": "bodega principal"}],
        "pagos": [{"id": "g1", "medio": "efectivo", "totalDocumento": 2000, "ajusteRedondeo": 0,
                   "totalCobrado": 2000, "montoRecibido": 5000, "vuelto": 3000}]})");
}

// Gives an array of exactly n elements: the first n of the given one, filled up with "extra" when
// it is shorter. A line of 11 asked for 12 gains one "extra", the case of too many elements.
Json primeros(Json arreglo, std::size_t n) {
    Json r = Json::array();
    for (std::size_t i = 0; i < n; ++i) r.push_back(i < arreglo.size() ? arreglo[i] : Json("extra"));
    return r;
}

TEST(RegistrosVenta, CasosDeLectura) {
    // A default applies to a missing key, not to a null: descuento and unidad fail on null, while
    // clienteId, which is optional, takes it.
    const prueba::CasoCambio casos[] = {
        {"valida", [](Json&) {}, "ok"},
        {"clienteId null", [](Json& v) { v["clienteId"] = nullptr; }, "ok"},
        {"clienteId numero", [](Json& v) { v["clienteId"] = 5; }, "invalid type: integer `5`, expected a string"},
        {"descuento null", [](Json& v) { v["lineas"][0]["descuento"] = nullptr; },
         "invalid type: null, expected i64"},
        {"unidad null", [](Json& v) { v["lineas"][0]["unidad"] = nullptr; },
         "invalid type: null, expected a string"},
        {"lineas objeto", [](Json& v) { v["lineas"] = Json::object(); }, "invalid type: map, expected a sequence"},
        {"lineas con un numero", [](Json& v) { v["lineas"] = Json::array({1}); },
         "invalid type: integer `1`, expected struct Linea"},
        {"pagos numero", [](Json& v) { v["pagos"] = 3; }, "invalid type: integer `3`, expected a sequence"},
        {"pago texto", [](Json& v) { v["pagos"] = Json::array({"g"}); },
         "invalid type: string \"g\", expected struct Pago"},
        {"totales texto", [](Json& v) { v["totales"] = "x"; }, "invalid type: string \"x\", expected struct Totales"},
        {"anidado leido entero antes del faltante",
         [](Json& v) {
             // Two keys are missing and the inner one is reported: totales is read completely when
             // its key is met, and the absence of id is known after the keys have been gone
             // through.
             v["totales"].erase("tasaIvaPb");
             v.erase("id");
         },
         "missing field `tasaIvaPb`"},
        {"cantidad 1.5", [](Json& v) { v["lineas"][0]["cantidad"] = 1.5; },
         "invalid type: floating point `1.5`, expected i64"},
        {"cantidad 0 se lee", [](Json& v) { v["lineas"][0]["cantidad"] = 0; }, "ok"},
        {"terminal y creadaEn malos",
         [](Json& v) {
             // Both values have the wrong type and the error shows the 2, that of creadaEn. Keys
             // are met in sorted order and creadaEn sorts before terminal.
             v["terminal"] = 1;
             v["creadaEn"] = 2;
         },
         "invalid type: integer `2`, expected a string"},
        {"sin lineas ni pagos",
         [](Json& v) {
             // One error is given at a time, and lineas comes before pagos.
             v.erase("lineas");
             v.erase("pagos");
         },
         "missing field `lineas`"},
        {"listas vacias se leen",
         [](Json& v) {
             v["lineas"] = Json::array();
             v["pagos"] = Json::array();
         },
         "ok"},
        {"linea en arreglo", [](Json& v) { v["lineas"] = Json::array({linea_arreglo()}); }, "ok"},
    };
    for (const auto& c : casos) {
        Json v = venta_valida();
        c.cambio(v);
        EXPECT_EQ(lectura<Venta>(v), c.esperado) << c.nombre;
    }
}

TEST(RegistrosVenta, LargosDeArreglo) {
    Json venta = venta_valida();
    // Positional order of a sale, with clienteId last. That is why 7 elements are enough and 6,
    // without pagos, are not.
    Json venta_arreglo = Json::array({venta["id"], venta["terminal"], venta["creadaEn"], venta["pais"],
                                      venta["totales"], venta["lineas"], venta["pagos"], "cli1"});
    const Json pago = Json::parse(R"(["g1","efectivo",2000,0,2000,2000,0])");
    const Json totales = Json::parse("[2000,1681,319,1900]");
    // A pointer to the reader in each row lets one table cover four types. The line of 7 elements
    // expects "invalid length 8": descuento, at index 7, takes its default, so the first place
    // that fails is lote, at index 8. Eight elements fail at that same place, and nine at
    // ubicacion, index 9.
    const struct {
        const char* nombre;
        std::string (*leer)(const Json&);
        Json valor;
        std::string esperado;
    } casos[] = {
        {"linea 11", &lectura<Linea>, primeros(linea_arreglo(), 11), "ok"},
        {"linea 10", &lectura<Linea>, primeros(linea_arreglo(), 10), "ok"},
        {"linea 9", &lectura<Linea>, primeros(linea_arreglo(), 9),
         "invalid length 9, expected struct Linea with 11 elements"},
        {"linea 8", &lectura<Linea>, primeros(linea_arreglo(), 8),
         "invalid length 8, expected struct Linea with 11 elements"},
        {"linea 7", &lectura<Linea>, primeros(linea_arreglo(), 7),
         "invalid length 8, expected struct Linea with 11 elements"},
        {"linea 12", &lectura<Linea>, primeros(linea_arreglo(), 12),
         "invalid length 12, expected fewer elements in array"},
        {"venta 8", &lectura<Venta>, primeros(venta_arreglo, 8), "ok"},
        {"venta 7", &lectura<Venta>, primeros(venta_arreglo, 7), "ok"},
        {"venta 6", &lectura<Venta>, primeros(venta_arreglo, 6),
         "invalid length 6, expected struct Venta with 8 elements"},
        {"venta 9", &lectura<Venta>, primeros(venta_arreglo, 9),
         "invalid length 9, expected fewer elements in array"},
        {"pago 6", &lectura<Pago>, primeros(pago, 6), "invalid length 6, expected struct Pago with 7 elements"},
        {"totales 3", &lectura<Totales>, primeros(totales, 3),
         "invalid length 3, expected struct Totales with 4 elements"},
    };
    for (const auto& c : casos) EXPECT_EQ(c.leer(c.valor), c.esperado) << c.nombre;

    auto sin_cliente = registros::leer<Venta>(primeros(venta_arreglo, 7));
    ASSERT_TRUE(sin_cliente);
    EXPECT_FALSE(sin_cliente->clienteId.has_value());
    auto l = registros::leer<Linea>(primeros(linea_arreglo(), 10));
    ASSERT_TRUE(l);
    // The eleventh element was cut off, so this "u" is the default and not the value in the array.
    EXPECT_EQ(l->unidad, "u");
}

TEST(RegistrosVenta, DefectosDeLaLinea) {
    auto v = registros::leer<Venta>(venta_valida());
    ASSERT_TRUE(v) << v.error();
    // Neither key is in the input: both values come from the defaults of Linea.
    EXPECT_EQ(v->lineas[0].descuento, 0);
    EXPECT_EQ(v->lineas[0].unidad, unidad_por_defecto());
    EXPECT_FALSE(v->clienteId.has_value());
    EXPECT_EQ(v->totales.tasaIvaPb, 1900);
    EXPECT_EQ(v->pagos[0].vuelto, 3000);
}

TEST(RegistrosVenta, CuerpoDeVentaRegistrada) {
    Json entrada = venta_valida();
    entrada["clienteId"] = "cli1";
    entrada["lineas"][0]["unidad"] = "kg";
    auto v = registros::leer<Venta>(entrada);
    ASSERT_TRUE(v);
    Json cuerpo = venta_a_json(*v);
    // The folio isn't part of Venta; it is added to the finished body, and sorting puts it between
    // creadaEn and id.
    cuerpo["folio"] = "CAJA01-000001";
    EXPECT_EQ(json_compacto(cuerpo),
              R"({"clienteId":"cli1","creadaEn":"2024-05-01T10:00:00.000Z","folio":"CAJA01-000001","id":"v1",)"
              R"("lineas":[{"cantidad":2,"codigo":"C1","descuento":0,"id":"l1","lote":"sin lote","nombre":"Pan",)"
              R"("precioUnitario":1000,"productoId":"p1","subtotal":2000,"ubicacion":"bodega principal",)"
              R"("unidad":"kg"}],"pagos":[{"ajusteRedondeo":0,"id":"g1","medio":"efectivo","montoRecibido":5000,)"
              R"("totalCobrado":2000,"totalDocumento":2000,"vuelto":3000}],"pais":"CL","terminal":"CAJA01",)"
              R"("totales":{"iva":319,"neto":1681,"tasaIvaPb":1900,"total":2000}})");

    // Without a customer the key is left out, not written as null. rfind with position 0 tests the
    // start of the text: creadaEn is now first, where clienteId stood before.
    v->clienteId.reset();
    const std::string sin_cliente = json_compacto(venta_a_json(*v));
    EXPECT_EQ(sin_cliente.rfind(R"({"creadaEn":)", 0), 0u) << sin_cliente;
    EXPECT_EQ(sin_cliente.find("clienteId"), std::string::npos);
}

}  // namespace
}  // namespace pos::prueba
