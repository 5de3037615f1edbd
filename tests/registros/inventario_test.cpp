/*
 * Checks how the inventory records are read from JSON and written back. Merma is read in value
 * mode, first through a table that compares "ok" or a failure text, then kept as a record that is
 * turned into a Json value again. The response test goes one way: it builds records in place and
 * compares their exact text. The sample line is constant, so the tests can run in whatever order.
 */
#include "registros/inventario.hpp"

#include <gtest/gtest.h>

#include "registros/lectura.hpp"

namespace pos::prueba {
namespace {

// A whole line in object form. It goes into larger texts by concatenation, so it must stay one
// complete JSON object with no comma around it.
constexpr const char* kLinea = R"({"id":"ml1","productoId":"p1","cantidad":2,"lote":"sin lote","ubicacion":"bodega principal"})";

// Reading checks the shape and the kinds, not the meaning: the motive "Robo" and the quantity -2
// are both accepted. In the array form `nota` has the fourth place and needs its null, and five
// elements fail because `lineas` is the sixth.
TEST(RegistrosInventario, CasosDeLaMerma) {
    const std::string lineas = std::string("[") + kLinea + "]";
    // The pairs hold std::string because the first input is joined at run time with the sample
    // line.
    const std::string casos[][2] = {
        {R"({"id":"m","terminal":"CAJA01","motivo":"robo","creadaEn":"t","lineas":)" + lineas + "}", "ok"},
        {R"({"id":"m","terminal":"CAJA01","motivo":"robo","nota":null,"creadaEn":"t","lineas":[]})", "ok"},
        {R"({"id":"m","motivo":"robo","creadaEn":"t"})", "missing field `terminal`"},
        {R"({"id":"m","terminal":"C","motivo":"robo","lineas":[]})", "missing field `creadaEn`"},
        {R"({"id":"m","terminal":"C","motivo":"Robo","creadaEn":"t","lineas":[]})", "ok"},
        {R"({"id":"m","terminal":"C","motivo":"robo","creadaEn":"t","lineas":{}})",
         "invalid type: map, expected a sequence"},
        {R"({"id":"m","terminal":"C","motivo":"robo","creadaEn":"t","lineas":[3]})",
         "invalid type: integer `3`, expected struct LineaMerma"},
        {R"({"id":"m","terminal":"C","motivo":"robo","creadaEn":"t","lineas":[["l","p",1,"sin lote"]]})",
         "invalid length 4, expected struct LineaMerma with 5 elements"},
        {R"({"id":"m","terminal":"C","motivo":"robo","creadaEn":"t","lineas":[["l","p",-2,"a","b"]]})", "ok"},
        {R"({"id":"m","terminal":"C","motivo":"robo","creadaEn":"t","lineas":[["l","p",2.5,"a","b"]]})",
         "invalid type: floating point `2.5`, expected i64"},
        {R"(["m","C","robo",null,"t"])", "invalid length 5, expected struct Merma with 6 elements"},
        {R"(["m","C","robo",null,"t",[]])", "ok"},
        {"null", "invalid type: null, expected struct Merma"},
    };
    for (const auto& [json, esperado] : casos) EXPECT_EQ(lectura_de<Merma>(json), esperado) << json;
}

TEST(RegistrosInventario, CuerpoDeMermaRegistrada) {
    // The two lines use different forms, an object and an array of five, and must come out alike
    // as objects.
    auto m = registros::leer<Merma>(Json::parse(
        std::string(R"({"id":"m1","terminal":"CAJA01","motivo":"vencido","nota":" caja rota ","creadaEn":"t","lineas":[)") +
        kLinea + R"(,["ml2","p2",500,"sin lote","bodega principal"]]})"));
    ASSERT_TRUE(m) << m.error();
    Json cuerpo = registros::a_json(*m);
    // The added key lands first, since a Json object sorts its keys by bytes and "costo" comes
    // before "creadaEn".
    cuerpo["costo"] = 1234;
    EXPECT_EQ(json_compacto(cuerpo),
              R"({"costo":1234,"creadaEn":"t","id":"m1","lineas":[{"cantidad":2,"id":"ml1","lote":"sin lote",)"
              R"("productoId":"p1","ubicacion":"bodega principal"},{"cantidad":500,"id":"ml2","lote":"sin lote",)"
              R"("productoId":"p2","ubicacion":"bodega principal"}],"motivo":"vencido","nota":" caja rota ",)"
              R"("terminal":"CAJA01"})");
    // An empty note is still written, as null, so the key does not vanish from the body.
    m->nota.reset();
    EXPECT_NE(json_compacto(registros::a_json(*m)).find(R"("nota":null)"), std::string::npos);
}

// Here the keys follow the declared order, unlike the sorted body above. The records are filled by
// position, so reordering their members would shift these values.
TEST(RegistrosInventario, Respuestas) {
    EXPECT_EQ(registros::respuesta(std::vector<MermaReciente>{{"m1", "robo", 2, 502, 0, "t"}}),
              R"([{"id":"m1","motivo":"robo","productos":2,"unidades":502,"costo":0,"creadaEn":"t"}])");
    EXPECT_EQ(registros::respuesta(std::optional<InventarioAbierto>{}), "null");
    EXPECT_EQ(registros::respuesta(InventarioAbierto{"i1", "general", "t", {}}),
              R"({"id":"i1","alcance":"general","creadoEn":"t","conteos":[]})");
    EXPECT_EQ(registros::respuesta(ConteoInventario{"p1", "PAN", "Pan", 5, 4, "u"}),
              R"({"productoId":"p1","codigo":"PAN","nombre":"Pan","stockAlContar":5,"contado":4,"unidad":"u"})");
    EXPECT_EQ(registros::respuesta(CierreInventario{3, 0, 0, 0, 0, 0}),
              R"({"contados":3,"conDiferencia":0,"unidadesFaltantes":0,"unidadesSobrantes":0,"valorFaltante":0,)"
              R"("valorSobrante":0})");
    // The balances agree with the stock: the purchase leaves 6, the loss of 1 leaves 5. The writer
    // keeps the order of the list, with t2 ahead of t1.
    const Kardex k{5, 0, 0, std::nullopt, std::nullopt,
                   {{"t2", "merma", std::nullopt, -1, 5, std::nullopt}, {"t1", "compra", "Dist · factura 12", 6, 6, 600}}};
    EXPECT_EQ(registros::respuesta(k),
              R"({"stock":5,"unidadesValorizadas":0,"valorInventario":0,"costoUnitarioPromedio":null,)"
              R"("ultimoCosto":null,"movimientos":[{"fecha":"t2","tipo":"merma","documento":null,"cantidad":-1,)"
              R"("saldo":5,"costo":null},{"fecha":"t1","tipo":"compra","documento":"Dist · factura 12",)"
              R"("cantidad":6,"saldo":6,"costo":600}]})");
    // A stock below zero is written as it stands.
    EXPECT_EQ(registros::respuesta(std::vector<ProductoCritico>{{"p1", "PAN", "Pan", -2, "clase_a", "u"}}),
              R"([{"productoId":"p1","codigo":"PAN","nombre":"Pan","stock":-2,"razon":"clase_a","unidad":"u"}])");
}

}  // namespace
}  // namespace pos::prueba
