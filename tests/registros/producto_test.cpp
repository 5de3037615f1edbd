/*
 * Checks reading and writing of the product records. Tables run each JSON text through the
 * value-mode reader and compare "ok" or the failure text; a second test inspects what the absent
 * and null keys left in the records. The last test changes a single product step by step and
 * compares the response after each change, so its statements depend on their order.
 */
#include "registros/producto.hpp"

#include <gtest/gtest.h>

#include "registros/lectura.hpp"

namespace pos::prueba {
namespace {

// The closing brace is left off on purpose, so this is not valid JSON until nuevo_con completes
// it.
constexpr const char* kNuevo =
    R"({"id":"p1","codigo":"PAN","nombre":"Pan","precioUnitario":1990,"stockInicial":0,"creadoEn":"t")";

// The extra text must be empty or begin with a comma, because it follows the last pair directly.
std::string nuevo_con(const std::string& extra) { return std::string(kNuevo) + extra + "}"; }

// Some extras repeat a key that the base already has. In value mode the later one counts: the
// second `precioUnitario`, 1990.0, is the one refused, whereas the text reader would reject the
// repeat itself.
TEST(RegistrosProducto, CasosDeLectura) {
    // In the array form the barcode has the third place and cannot be skipped. Without its null,
    // "Pan" is taken as the barcode and 1990 lands on the name, hence "expected a string". The
    // last two keys may be left off, so seven to nine elements are accepted; six leave `creadoEn`
    // at index 6 without a value.
    const std::string casos_nuevo[][2] = {
        {nuevo_con(""), "ok"},
        {nuevo_con(R"(,"codigoBarras":null,"categoriaId":null)"), "ok"},
        {nuevo_con(R"(,"unidad":null)"), "invalid type: null, expected a string"},
        {nuevo_con(R"(,"unidad":"KG")"), "ok"},
        {nuevo_con(R"(,"precioUnitario":1990.0)"), "invalid type: floating point `1990.0`, expected i64"},
        {nuevo_con(R"(,"precioUnitario":"1990")"), "invalid type: string \"1990\", expected i64"},
        {nuevo_con(R"(,"stockInicial":9223372036854775808)"),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"codigo":"PAN"})", "missing field `id`"},
        {R"({"id":"p1","codigo":"PAN","nombre":"Pan","precioUnitario":1,"stockInicial":0})",
         "missing field `creadoEn`"},
        {R"(["p1","PAN",null,"Pan",1990,0,"t"])", "ok"},
        {R"(["p1","PAN",null,"Pan",1990,0,"t","cat"])", "ok"},
        {R"(["p1","PAN",null,"Pan",1990,0,"t","cat","kg"])", "ok"},
        {R"(["p1","PAN",null,"Pan",1990,0])", "invalid length 6, expected struct NuevoProducto with 9 elements"},
        {R"(["p1","PAN",null,"Pan",1990,0,"t","cat","kg",1])", "invalid length 10, expected fewer elements in array"},
        {R"(["p1","PAN","Pan",1990,0,"t"])", "invalid type: integer `1990`, expected a string"},
        {"null", "invalid type: null, expected struct NuevoProducto"},
    };
    for (const auto& [json, esperado] : casos_nuevo) EXPECT_EQ(lectura_de<NuevoProducto>(json), esperado) << json;

    // PrecioEspecial ends with the required `precio`, so the optional keys before it need their
    // nulls and six elements are too few. CambiosProducto ends with keys that can be left off, and
    // five of its seven are enough. A day of 9 is read without complaint: the reader checks that
    // days are integers, not their range.
    const Caso casos[] = {
        {"cambios sin activo", &lectura_de<CambiosProducto>, R"({"codigo":"A","nombre":"Pan","precioUnitario":1})",
         "missing field `activo`"},
        {"cambios activo 1", &lectura_de<CambiosProducto>,
         R"({"codigo":"A","nombre":"Pan","precioUnitario":1,"activo":1})",
         "invalid type: integer `1`, expected a boolean"},
        {"cambios arreglo de 5", &lectura_de<CambiosProducto>, R"(["A",null,"Pan",1,true])", "ok"},
        {"cambios arreglo de 4", &lectura_de<CambiosProducto>, R"(["A",null,"Pan",1])",
         "invalid length 4, expected struct CambiosProducto with 7 elements"},
        {"cambios texto", &lectura_de<CambiosProducto>, R"("A")", "invalid type: string \"A\", expected struct CambiosProducto"},
        {"precio dias", &lectura_de<std::vector<PrecioEspecial>>,
         R"([{"id":"e1","tipo":"horario","dias":[5,6],"horaDesde":"08:00","horaHasta":"10:00","precio":900}])", "ok"},
        {"precio dias con 5.0", &lectura_de<std::vector<PrecioEspecial>>,
         R"([{"id":"e1","tipo":"horario","dias":[5.0],"precio":900}])",
         "invalid type: floating point `5.0`, expected i64"},
        {"precio dias con texto", &lectura_de<std::vector<PrecioEspecial>>,
         R"([{"id":"e1","tipo":"horario","dias":["5"],"precio":900}])", "invalid type: string \"5\", expected i64"},
        {"precio dia 9 se lee", &lectura_de<std::vector<PrecioEspecial>>,
         R"([{"id":"e1","tipo":"horario","dias":[9],"precio":900}])", "ok"},
        {"precio sin precio", &lectura_de<std::vector<PrecioEspecial>>, R"([{"tipo":"cantidad","id":"e"}])",
         "missing field `precio`"},
        {"precio arreglo de 6", &lectura_de<std::vector<PrecioEspecial>>, R"([["e1","cantidad",2,null,null,null]])",
         "invalid length 6, expected struct PrecioEspecial with 7 elements"},
        {"precio arreglo de 7", &lectura_de<std::vector<PrecioEspecial>>,
         R"([["e1","cantidad",null,null,null,null,500]])", "ok"},
        {"precio elemento numero", &lectura_de<std::vector<PrecioEspecial>>, "[1]",
         "invalid type: integer `1`, expected struct PrecioEspecial"},
    };
    for (const auto& c : casos) EXPECT_EQ(c.leer(c.json), c.esperado) << c.nombre;
}

// An "ok" does not show what a key left off became; here the records themselves are examined.
TEST(RegistrosProducto, DefectosYVacios) {
    // The array stops after `creadoEn`, so the category stays empty and the unit takes its default
    // "u". The barcode is empty for another reason: its element is null.
    auto n = registros::leer<NuevoProducto>(Json::parse(R"(["p1","PAN",null,"Pan",1990,0,"t"])"));
    ASSERT_TRUE(n);
    EXPECT_FALSE(n->categoriaId.has_value());
    EXPECT_FALSE(n->codigoBarras.has_value());
    EXPECT_EQ(n->unidad, "u");
    // The default of the unit also holds in the object form, for a record registered separately.
    auto c = registros::leer<CambiosProducto>(Json::parse(R"({"codigo":"A","nombre":"Pan","precioUnitario":1,"activo":false})"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->unidad, "u");
    // An empty list of days and a null are different: the first gives an optional that holds an
    // empty list, the second an empty optional. Merging them would lose the distinction that the
    // response also keeps.
    auto dias = registros::leer<PrecioEspecial>(Json::parse(R"({"id":"e","tipo":"horario","dias":[],"precio":1})"));
    ASSERT_TRUE(dias);
    // The optional must hold a list before the next line looks inside it.
    ASSERT_TRUE(dias->dias.has_value());
    EXPECT_TRUE(dias->dias->empty());
    auto sin_dias = registros::leer<PrecioEspecial>(Json::parse(R"({"id":"e","tipo":"horario","dias":null,"precio":1})"));
    ASSERT_TRUE(sin_dias);
    EXPECT_FALSE(sin_dias->dias.has_value());
}

// Three keys disappear when they have nothing to say: an empty `preciosEspeciales`, an absent
// `categoriaId` and a false `esPack`. The barcode does not follow that rule and is written as
// null.
TEST(RegistrosProducto, RespuestaDejaFueraLasClavesVacias) {
    Producto p{"p1", "PAN", std::nullopt, "Pan", 1990, -3, {}, std::nullopt, false, "u"};
    EXPECT_EQ(registros::respuesta(p),
              R"({"id":"p1","codigo":"PAN","codigoBarras":null,"nombre":"Pan","precioUnitario":1990,"stock":-3,)"
              R"("unidad":"u"})");
    p.codigoBarras = "780";
    p.categoriaId = "cat1";
    p.esPack = true;
    // Inside a special price nothing is left out: the unset members appear as null, and the empty
    // list of days in the second one as [].
    p.preciosEspeciales = {{"e1", "cantidad", 3, std::nullopt, std::nullopt, std::nullopt, 1500},
                           {"e2", "horario", std::nullopt, std::vector<std::int64_t>{}, "08:00", "09:00", 1200}};
    // With the three keys present, each takes its declared place, between the stock and the unit.
    EXPECT_EQ(registros::respuesta(p),
              R"({"id":"p1","codigo":"PAN","codigoBarras":"780","nombre":"Pan","precioUnitario":1990,"stock":-3,)"
              R"("preciosEspeciales":[{"id":"e1","tipo":"cantidad","desdeCantidad":3,"dias":null,"horaDesde":null,)"
              R"("horaHasta":null,"precio":1500},{"id":"e2","tipo":"horario","desdeCantidad":null,"dias":[],)"
              R"("horaDesde":"08:00","horaHasta":"09:00","precio":1200}],"categoriaId":"cat1","esPack":true,)"
              R"("unidad":"u"})");
    // Only the flag is turned back, while the prices and the category remain, so its key must go
    // on its own value alone.
    p.esPack = false;
    EXPECT_EQ(registros::respuesta(p).find("esPack"), std::string::npos);
}

}  // namespace
}  // namespace pos::prueba
