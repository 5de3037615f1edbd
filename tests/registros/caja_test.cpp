/*
 * Checks cash drawer JSON in both directions. For reading, table rows pair a JSON text with the
 * reader for one type, and the result is compared with `ok` or the exact error message. For
 * writing, `respuesta` gives finished text with keys in a set order, while `a_json` gives a `Json`
 * value that can be placed inside a larger body. The expected strings are compared whole, so a
 * change in wording, key order or null handling shows up here.
 */
#include "registros/caja.hpp"

#include <gtest/gtest.h>

#include "registros/lectura.hpp"

namespace pos::prueba {
namespace {

// A value of the wrong type is reported before a missing field: `{"monto":"x","motivo":"abc"}`
// lacks `tipo`, yet the error is about `"x"`. With `{}` nothing is wrong in type, so the first
// missing field, `tipo`, is named. Reading checks shape and type, not business rules, which is why
// `Entrada` and a `cantidad` of 0 pass.
TEST(RegistrosCaja, CasosDeLectura) {
    // A struct may also come as an array, matched by position. Optional fields can be left out of
    // an object but not out of an array: `["Ana",null,null]` fails with length 3, while the object
    // without `rut` and `telefono` is fine. Too few and too many elements give different messages.
    const Caso casos[] = {
        {"movimiento valido", &lectura_de<MovimientoCaja>, R"({"tipo":"salida","monto":500,"motivo":"vuelto"})", "ok"},
        {"monto texto", &lectura_de<MovimientoCaja>, R"({"tipo":"salida","monto":"500","motivo":"x"})",
         "invalid type: string \"500\", expected i64"},
        {"monto 500.0", &lectura_de<MovimientoCaja>, R"({"tipo":"salida","monto":500.0,"motivo":"x"})",
         "invalid type: floating point `500.0`, expected i64"},
        {"sin tipo y monto texto", &lectura_de<MovimientoCaja>, R"({"monto":"x","motivo":"abc"})",
         "invalid type: string \"x\", expected i64"},
        {"sin nada", &lectura_de<MovimientoCaja>, "{}", "missing field `tipo`"},
        {"tipo con mayuscula se lee", &lectura_de<MovimientoCaja>, R"(["Entrada",1,"abc"])", "ok"},
        {"arreglo de 2", &lectura_de<MovimientoCaja>, R"(["entrada",1])",
         "invalid length 2, expected struct MovimientoCaja with 3 elements"},
        {"arreglo de 4", &lectura_de<MovimientoCaja>, R"(["entrada",1,"abc",0])",
         "invalid length 4, expected fewer elements in array"},
        {"conteo vacio", &lectura_de<std::vector<Conteo>>, "[]", "ok"},
        {"conteo mezclado", &lectura_de<std::vector<Conteo>>, R"([{"valor":1000,"cantidad":3},[500,2]])", "ok"},
        {"conteo con cantidad 0", &lectura_de<std::vector<Conteo>>, R"([{"valor":100,"cantidad":0}])", "ok"},
        {"conteo objeto", &lectura_de<std::vector<Conteo>>, R"({"valor":1,"cantidad":1})",
         "invalid type: map, expected a sequence"},
        {"conteo sin valor", &lectura_de<std::vector<Conteo>>, R"([{"cantidad":1}])", "missing field `valor`"},
        {"conteo arreglo de 1", &lectura_de<std::vector<Conteo>>, "[[5]]",
         "invalid length 1, expected struct Conteo with 2 elements"},
        {"cliente minimo", &lectura_de<NuevoCliente>, R"({"nombre":"Ana","limiteCredito":0})", "ok"},
        {"cliente rut null", &lectura_de<NuevoCliente>, R"({"nombre":"Ana","rut":null,"limiteCredito":0})", "ok"},
        {"cliente sin limite", &lectura_de<NuevoCliente>, R"({"nombre":"Ana","rut":"1-9"})",
         "missing field `limiteCredito`"},
        {"cliente sin nada", &lectura_de<NuevoCliente>, "{}", "missing field `nombre`"},
        {"cliente arreglo de 4", &lectura_de<NuevoCliente>, R"(["Ana",null,null,5000])", "ok"},
        {"cliente arreglo de 3", &lectura_de<NuevoCliente>, R"(["Ana",null,null])",
         "invalid length 3, expected struct NuevoCliente with 4 elements"},
    };
    for (const auto& c : casos) EXPECT_EQ(c.leer(c.json), c.esperado) << c.nombre;

    // The rows above prove acceptance, not where the values land. Here the null second element
    // must leave `rut` empty and the third must reach `telefono`.
    auto cliente = registros::leer<NuevoCliente>(Json::parse(R"(["Ana",null,"+569",5000])"));
    ASSERT_TRUE(cliente);
    EXPECT_FALSE(cliente->rut.has_value());
    EXPECT_EQ(cliente->telefono, "+569");
    EXPECT_EQ(cliente->limiteCredito, 5000);
}

TEST(RegistrosCaja, Respuestas) {
    // The numbers agree with each other: 10000 opening, minus 200 in cash, plus 1000 in, minus 500
    // out gives 10300. The 5000 paid by `debito` does not count towards expected cash.
    const ResumenTurno resumen{"t1", 3, "2024-05-01T08:00:00.000Z", 10000, 2,
                               {{"debito", 5000}, {"efectivo", -200}}, 1000, 500, 10300};
    EXPECT_EQ(registros::respuesta(resumen),
              R"({"turnoId":"t1","numero":3,"abiertoEn":"2024-05-01T08:00:00.000Z","fondoInicial":10000,)"
              R"("ventas":2,"porMedio":[{"medio":"debito","total":5000},{"medio":"efectivo","total":-200}],)"
              R"("entradas":1000,"salidas":500,"efectivoEsperado":10300})");
    // The difference is counted minus expected, 10000 - 10300 = -300, so a shortage is negative.
    EXPECT_EQ(registros::respuesta(CierreTurno{"t1", 3, 10300, 10000, -300, 5000}),
              R"({"turnoId":"t1","numero":3,"efectivoEsperado":10300,"efectivoContado":10000,"diferencia":-300,)"
              R"("fondoSiguiente":5000})");
    // Empty optionals are written as `null` and an empty list as `[]`; no key is dropped.
    const EstadoCuenta estado{{"c1", "Ana", std::nullopt, std::nullopt, 0, 0}, {}};
    EXPECT_EQ(registros::respuesta(estado),
              R"({"cliente":{"id":"c1","nombre":"Ana","rut":null,"telefono":null,"limiteCredito":0,"saldo":0},)"
              R"("movimientos":[]})");
    EXPECT_EQ(registros::respuesta(std::vector<MovimientoCuenta>{{"cargo", 1500, "Venta CAJA01-000001", "t"}}),
              R"([{"tipo":"cargo","monto":1500,"motivo":"Venta CAJA01-000001","ocurridoEn":"t"}])");
}

TEST(RegistrosCaja, ListasDelCuerpoDeTurnoCerrado) {
    const std::vector<Conteo> conteo{{1000, 3}, {500, 2}};
    const std::vector<TotalPorMedio> por_medio{{"efectivo", 4000}};
    Json cuerpo = Json::object();
    cuerpo["conteo"] = registros::a_json(conteo);
    cuerpo["porMedio"] = registros::a_json(por_medio);
    // Keys inside a `Json` come out sorted, so `cantidad` precedes `valor` although the struct
    // holds them the other way round. List order is kept: 1000 stays before 500.
    EXPECT_EQ(json_compacto(cuerpo),
              R"({"conteo":[{"cantidad":3,"valor":1000},{"cantidad":2,"valor":500}],)"
              R"("porMedio":[{"medio":"efectivo","total":4000}]})");
}

}  // namespace
}  // namespace pos::prueba
