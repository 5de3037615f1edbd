// The reading and writing rules that every record shares.

#include "registros/marco.hpp"

#include <gtest/gtest.h>

#include <string>

#include "registros/caja.hpp"
#include "registros/compras.hpp"
#include "registros/lectura.hpp"
#include "registros/soporte.hpp"
#include "registros/usuarios.hpp"
#include "registros/venta.hpp"

namespace pos {

// Records only the tests use: the three integer ranges, and defaults before a required key.
struct RangoPrueba {
    // Each member has its own range: `i` is signed with 64 bits, `u` ends at 4294967295 and `b` at
    // 255. One past the top, such as 256 in `b`, must fail as an invalid value and not wrap round
    // to 0.
    std::int64_t i = 0;
    std::uint32_t u = 0;
    std::uint8_t b = 0;
};
// The kind named in a failure follows the type of the member, so the same `campo` gives "expected
// i64", "expected u32" or "expected u8".
POS_REGISTRO(RangoPrueba, campo("i", &RangoPrueba::i), campo("u", &RangoPrueba::u),
             campo("b", &RangoPrueba::b));

// The key with a default stands between two required ones. An array can therefore end where `d`
// could be filled in while `r` is still owed, which is the case the array tests need.
struct HuecoPrueba {
    std::string a;
    // The member starts at 0 and the registration gives 5, so a test can tell which of the two a
    // missing key received.
    std::int64_t d = 0;
    std::string r;
};
// The order of the entries is also the order of the elements in the array form: ["x",1,"y"] fills
// `a`, `d` and `r`. Moving an entry changes the key each element goes to and the position named
// when the array is short.
POS_REGISTRO(HuecoPrueba, campo("a", &HuecoPrueba::a), con_defecto("d", &HuecoPrueba::d, std::int64_t{5}),
             campo("r", &HuecoPrueba::r));

}  // namespace pos

namespace pos::prueba {
namespace {

// In value mode the failure reported depends on the order of visits. Present keys are read first,
// in byte order, so a bad `monto` is named before a bad `motivo` or `tipo`, because "mon" sorts
// before "mot". Missing keys are looked for only afterwards, which is why {"monto":"500"}
// complains of the string and not of the absent `tipo`. A nested record is finished during its own
// visit, so its missing key wins over one missing outside.
TEST(ReglasDeLectura, CadaFalloConSuTexto) {
    // Two kinds of failure are kept apart. "invalid type" means a value of another kind, and 5.0
    // or 1e3 count as floats even though they are whole. "invalid value" means an integer outside
    // the range, as 4294967296 is for a u32. When a string is expected, an oversized integer is
    // again a wrong type, and its digits are still quoted in full. Each row carries its own
    // reader, so one table can mix record types.
    const Caso casos[] = {
        // Values that are not a record.
        {"texto como registro", &lectura_de<NuevoUsuario>, R"("x")",
         "invalid type: string \"x\", expected struct NuevoUsuario"},
        {"null como registro", &lectura_de<NuevoUsuario>, "null",
         "invalid type: null, expected struct NuevoUsuario"},
        {"booleano como registro", &lectura_de<NuevoUsuario>, "true",
         "invalid type: boolean `true`, expected struct NuevoUsuario"},
        {"numero como registro", &lectura_de<NuevoUsuario>, "3",
         "invalid type: integer `3`, expected struct NuevoUsuario"},
        // Exact keys; unknown keys skipped whatever they hold.
        {"clave en otra caja", &lectura_de<Rechazo>, R"({"ID":"x","Motivo":"m"})", "missing field `motivo`"},
        {"claves desconocidas", &lectura_de<NuevoUsuario>,
         R"({"nombre":"a","rol":"r","pin":"1","x":null,"y":{"z":[1]},"z":3.5," pin":1})", "ok"},
        // Present keys in byte order, then missing keys in declared order.
        {"dos tipos malos: gana el primero en bytes", &lectura_de<MovimientoCaja>,
         R"({"tipo":1,"motivo":2,"monto":"x"})", "invalid type: string \"x\", expected i64"},
        {"mayusculas antes que minusculas", &lectura_de<Pago>,
         R"({"totalDocumento":"a","totalCobrado":"b"})", "invalid type: string \"b\", expected i64"},
        {"valor malo antes que clave faltante", &lectura_de<MovimientoCaja>, R"({"monto":"500"})",
         "invalid type: string \"500\", expected i64"},
        {"faltantes en orden declarado", &lectura_de<MovimientoCaja>, R"({"motivo":"abc"})",
         "missing field `tipo`"},
        {"faltante tras uno presente", &lectura_de<MovimientoCaja>, R"({"tipo":"entrada","motivo":"abc"})",
         "missing field `monto`"},
        // Kinds.
        {"null en texto requerido", &lectura_de<NuevoUsuario>, R"({"nombre":null,"rol":"r","pin":"1"})",
         "invalid type: null, expected a string"},
        {"texto vacio es texto", &lectura_de<NuevoUsuario>, R"({"nombre":"","rol":"","pin":""})", "ok"},
        {"5.0 no es entero", &lectura_de<Conteo>, R"({"valor":5.0,"cantidad":1})",
         "invalid type: floating point `5.0`, expected i64"},
        {"1e3 no es entero", &lectura_de<Conteo>, R"({"valor":1e3,"cantidad":1})",
         "invalid type: floating point `1000.0`, expected i64"},
        {"1.5 no es entero", &lectura_de<Conteo>, R"({"valor":1.5,"cantidad":1})",
         "invalid type: floating point `1.5`, expected i64"},
        {"texto de digitos no es entero", &lectura_de<Conteo>, R"({"valor":"12","cantidad":1})",
         "invalid type: string \"12\", expected i64"},
        {"i64 maximo", &lectura_de<Conteo>, R"({"valor":9223372036854775807,"cantidad":1})", "ok"},
        {"i64 minimo", &lectura_de<Conteo>, R"({"valor":-9223372036854775808,"cantidad":1})", "ok"},
        {"sobre i64", &lectura_de<Conteo>, R"({"valor":9223372036854775808,"cantidad":1})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        // Past 64 bits an integer keeps its own digits (nlohmann alone would give a float).
        {"sobre u64", &lectura_de<Conteo>, R"({"valor":18446744073709551616,"cantidad":1})",
         "invalid value: integer `18446744073709551616`, expected i64"},
        {"muy sobre u64", &lectura_de<Conteo>, R"({"valor":123456789012345678901234567890,"cantidad":1})",
         "invalid value: integer `123456789012345678901234567890`, expected i64"},
        {"bajo i64", &lectura_de<Conteo>, R"({"valor":-9223372036854775809,"cantidad":1})",
         "invalid value: integer `-9223372036854775809`, expected i64"},
        {"sobre u64 en texto", &lectura_de<NuevoUsuario>, R"({"nombre":18446744073709551616,"rol":"r","pin":"1"})",
         "invalid type: integer `18446744073709551616`, expected a string"},
        {"sobre u64 como registro", &lectura_de<NuevoUsuario>, "18446744073709551616",
         "invalid type: integer `18446744073709551616`, expected struct NuevoUsuario"},
        {"sobre u64 con fraccion es float", &lectura_de<Conteo>, R"({"valor":18446744073709551616.0,"cantidad":1})",
         "invalid type: floating point `1.8446744073709552e19`, expected i64"},
        {"sobre u64 con exponente es float", &lectura_de<Conteo>, R"({"valor":1e19,"cantidad":1})",
         "invalid type: floating point `1e19`, expected i64"},
        {"u32 y u8 en su tope", &lectura_de<RangoPrueba>, R"({"i":-1,"u":4294967295,"b":255})", "ok"},
        {"sobre u32", &lectura_de<RangoPrueba>, R"({"i":0,"u":4294967296,"b":0})",
         "invalid value: integer `4294967296`, expected u32"},
        {"negativo en u32", &lectura_de<RangoPrueba>, R"({"i":0,"u":-1,"b":0})",
         "invalid value: integer `-1`, expected u32"},
        {"sobre u8", &lectura_de<RangoPrueba>, R"({"i":0,"u":0,"b":256})",
         "invalid value: integer `256`, expected u8"},
        {"sobre u64 en u32", &lectura_de<RangoPrueba>, R"({"i":0,"u":18446744073709551616,"b":0})",
         "invalid value: integer `18446744073709551616`, expected u32"},
        {"bajo i64 en u8", &lectura_de<RangoPrueba>, R"({"i":0,"u":0,"b":-99999999999999999999})",
         "invalid value: integer `-99999999999999999999`, expected u8"},
        {"float en u8", &lectura_de<RangoPrueba>, R"({"i":0,"u":0,"b":1.0})",
         "invalid type: floating point `1.0`, expected u8"},
        {"null en u32", &lectura_de<RangoPrueba>, R"({"i":0,"u":null,"b":0})",
         "invalid type: null, expected u32"},
        {"1 no es booleano", &lectura_de<CambiosUsuario>, R"({"nombre":"a","rol":"r","activo":1})",
         "invalid type: integer `1`, expected a boolean"},
        {"texto true no es booleano", &lectura_de<CambiosUsuario>,
         R"({"nombre":"a","rol":"r","activo":"true"})", "invalid type: string \"true\", expected a boolean"},
        {"mapa no es lista", &lectura_de<RespuestaApi>, R"({"aceptados":{},"duplicados":[],"rechazados":[]})",
         "invalid type: map, expected a sequence"},
        {"lista no es texto", &lectura_de<Rechazo>, R"({"motivo":[]})", "invalid type: sequence, expected a string"},
        {"un elemento malo falla la lista", &lectura_de<RespuestaApi>,
         R"({"aceptados":["a",2,"c"],"duplicados":[],"rechazados":[]})",
         "invalid type: integer `2`, expected a string"},
        {"null no es mapa", &lectura_de<Evento>, R"({"nombre":"n","ocurridoEn":"t","propiedades":null})",
         "invalid type: null, expected a map"},
        {"lista no es mapa", &lectura_de<Evento>, R"({"nombre":"n","ocurridoEn":"t","propiedades":[]})",
         "invalid type: sequence, expected a map"},
        {"mapa vacio", &lectura_de<Evento>, R"({"nombre":"n","ocurridoEn":"t","propiedades":{}})", "ok"},
        // Optional keys: absent and null are none; any other value is read as the kind.
        {"opcional null", &lectura_de<CambiosUsuario>, R"({"nombre":"a","rol":"r","activo":true,"pin":null})",
         "ok"},
        {"opcional de otro tipo", &lectura_de<CambiosUsuario>,
         R"({"nombre":"a","rol":"r","activo":true,"pin":1234})", "invalid type: integer `1234`, expected a string"},
        // A key with a default: null is read as the kind.
        {"defecto con null", &lectura_de<HuecoPrueba>, R"({"a":"x","d":null,"r":"y"})",
         "invalid type: null, expected i64"},
        // Nested records and lists are read whole when their key is visited.
        {"fallo anidado antes que faltante", &lectura_de<RespuestaApi>, R"({"rechazados":[{"id":"x"}]})",
         "missing field `motivo`"},
        {"anidado con tipo malo", &lectura_de<RespuestaApi>, R"({"rechazados":["x"]})",
         "invalid type: string \"x\", expected struct Rechazo"},
        {"anidado bien, faltante afuera", &lectura_de<RespuestaApi>,
         R"({"rechazados":[{"motivo":"m"}],"aceptados":[]})", "missing field `duplicados`"},
    };
    // The name of the row is printed on a mismatch, since many rows share this one line.
    for (const auto& c : casos) EXPECT_EQ(c.leer(c.json), c.esperado) << c.nombre;
}

// An array is matched by position against the declared keys. The elements are read before the
// length is judged: ["x","1","y","z"] reports the string in second place, and only an array whose
// elements are good is told that it has too many.
TEST(ReglasDeLectura, FormaDeArreglo) {
    // For ["x"], `a` takes the element, `d` falls back to its default, and `r` at index 2 finds
    // nothing, hence "invalid length 2". Whether a key may be left off is a matter of its
    // registration and not of its being optional: CambiosUsuario needs all four elements, while
    // Contexto accepts an array without its last one.
    const Caso casos[] = {
        {"arreglo completo", &lectura_de<HuecoPrueba>, R"(["x",1,"y"])", "ok"},
        {"vacio con primera requerida", &lectura_de<HuecoPrueba>, "[]",
         "invalid length 0, expected struct HuecoPrueba with 3 elements"},
        // The position named is the required key's, one more than the array's length.
        {"termina ante un defecto seguido de requerida", &lectura_de<HuecoPrueba>, R"(["x"])",
         "invalid length 2, expected struct HuecoPrueba with 3 elements"},
        {"un elemento de mas", &lectura_de<HuecoPrueba>, R"(["x",1,"y","z"])",
         "invalid length 4, expected fewer elements in array"},
        {"de mas y con elemento malo", &lectura_de<HuecoPrueba>, R"(["x","1","y","z"])",
         "invalid type: string \"1\", expected i64"},
        {"null en requerida", &lectura_de<HuecoPrueba>, R"(["x",1,null])", "invalid type: null, expected a string"},
        // Optional keys must have their element unless the record lets them be left off.
        {"opcional que no se puede dejar", &lectura_de<CambiosUsuario>, R"(["a","r",true])",
         "invalid length 3, expected struct CambiosUsuario with 4 elements"},
        {"opcional con null", &lectura_de<CambiosUsuario>, R"(["a","r",true,null])", "ok"},
        {"opcional dejada al final", &lectura_de<Contexto>, R"(["1","CAJA01","p","cuenta"])", "ok"},
        {"lista de registros mezclando formas", &lectura_de<std::vector<Conteo>>,
         R"([{"valor":1000,"cantidad":3},[500,2]])", "ok"},
        {"lista de registros con un numero", &lectura_de<std::vector<Conteo>>, "[[1,1],7]",
         "invalid type: integer `7`, expected struct Conteo"},
        {"lista que no es lista", &lectura_de<std::vector<Conteo>>, R"({"valor":1,"cantidad":1})",
         "invalid type: map, expected a sequence"},
    };
    for (const auto& c : casos) EXPECT_EQ(c.leer(c.json), c.esperado) << c.nombre;
}

// The tables compare only the outcome; this test looks at the values and so proves which member
// each element or key went to.
TEST(ReglasDeLectura, ArregloLlenaLasClavesEnOrdenDeclarado) {
    // The default of `d` does not rescue this array, because the required `r` after it has no
    // element.
    auto r = registros::leer<HuecoPrueba>(Json::parse(R"(["x"])"));
    ASSERT_FALSE(r);
    // The same two values succeed as an object in reverse key order, and the absent `d` takes the
    // registered 5, not the member's 0.
    auto h = registros::leer<HuecoPrueba>(Json::parse(R"({"r":"y","a":"x"})"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->d, 5);
    // The first record names its keys, in the opposite of the declared order, and the second
    // relies on position. Both must put the larger number in `valor`: 1000 with 3, and 500 with 2.
    auto conteos = registros::leer<std::vector<Conteo>>(Json::parse(R"([{"cantidad":3,"valor":1000},[500,2]])"));
    ASSERT_TRUE(conteos);
    // The size is asserted before the indexing below, which would otherwise read past the end of a
    // short list.
    ASSERT_EQ(conteos->size(), 2u);
    EXPECT_EQ((*conteos)[0].valor, 1000);
    EXPECT_EQ((*conteos)[0].cantidad, 3);
    EXPECT_EQ((*conteos)[1].valor, 500);
    EXPECT_EQ((*conteos)[1].cantidad, 2);
}

// Each value is read as an i64 and none of them is one, so the first half of the message shows how
// the value is described. The second half stays the same throughout.
TEST(ReglasDeLectura, DescripcionDeLosValores) {
    struct {
        Json valor;
        const char* esperado;
    } casos[] = {
        {Json("a\"b\\c"), "invalid type: string \"a\\\"b\\\\c\", expected i64"},
        {Json(std::string("\n\r\t") + '\0'), "invalid type: string \"\\n\\r\\t\\0\", expected i64"},
        {Json("\x01\x1f\x7f"), "invalid type: string \"\\u{1}\\u{1f}\\u{7f}\", expected i64"},
        {Json("\xc2\x85"), "invalid type: string \"\\u{85}\", expected i64"},  // a C1 control
        {Json("año / \xe2\x82\xac"), "invalid type: string \"año / \xe2\x82\xac\", expected i64"},
        {Json(""), "invalid type: string \"\", expected i64"},
        {Json(2.0), "invalid type: floating point `2.0`, expected i64"},
        {Json(0.25), "invalid type: floating point `0.25`, expected i64"},
        {Json(1e16), "invalid type: floating point `1e16`, expected i64"},
        {Json(1e-6), "invalid type: floating point `1e-6`, expected i64"},
        {Json(-1.5), "invalid type: floating point `-1.5`, expected i64"},
        {Json(false), "invalid type: boolean `false`, expected i64"},
        {Json::array(), "invalid type: sequence, expected i64"},
        {Json::object(), "invalid type: map, expected i64"},
    };
    // The value has no name in this table, so its JSON dump identifies the failing row.
    for (const auto& c : casos) EXPECT_EQ(lectura<std::int64_t>(c.valor), c.esperado) << c.valor.dump();
}

// The reader also takes plain kinds, lists and optionals with no record around them, and the
// messages are the same as for a key inside a record.
TEST(ReglasDeLectura, ArgumentosSueltos) {
    EXPECT_EQ(lectura<std::string>(Json(nullptr)), "invalid type: null, expected a string");
    EXPECT_EQ(lectura<bool>(Json(1)), "invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(lectura<std::vector<std::string>>(Json("x")), "invalid type: string \"x\", expected a sequence");
    EXPECT_EQ(lectura<std::optional<std::string>>(Json(nullptr)), "ok");
    // The lowest i64 is written as a subtraction because 9223372036854775808 does not fit in a
    // long long, so the minus sign could not be applied to it.
    auto e = registros::leer<std::int64_t>(Json(-9223372036854775807LL - 1));
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, std::numeric_limits<std::int64_t>::min());
    // Text comes through untouched: the outer spaces and the capitals are kept, and trimming is
    // not part of reading.
    auto t = registros::leer<std::string>(Json("  Tal Cual "));
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, "  Tal Cual ");
}

// Records read from JSON text: keys in text order, repeats refused, a place on every failure.
TEST(LecturaDeTexto, ReglasPropias) {
    // The column is that of the last character consumed when the problem is noticed. For a
    // repeated key it is the closing quote: the second "aceptados" takes columns 17 to 27. For a
    // bad number it is the last digit, for a missing key or a wrong length the closing bracket.
    // Repeats are refused only for declared keys, even after a null, so a second "x" passes.
    // Blanks may surround the record, but a byte order mark counts as an unexpected character.
    const Caso casos[] = {
        {"respuesta valida", &lectura_de_texto<RespuestaApi>,
         "{\"aceptados\":[\"a\"],\"duplicados\":[],\"rechazados\":[{\"id\":null,\"motivo\":\"m\"}]}", "ok"},
        {"blancos alrededor", &lectura_de_texto<Rechazo>, " \t\r\n{\"motivo\":\"m\"} \n", "ok"},
        {"clave repetida", &lectura_de_texto<RespuestaApi>,
         R"({"aceptados":[],"aceptados":[],"duplicados":[],"rechazados":[]})",
         "duplicate field `aceptados` at line 1 column 27"},
        {"repetida tras null", &lectura_de_texto<Rechazo>, R"({"id":null,"motivo":"m","id":"x"})",
         "duplicate field `id` at line 1 column 28"},
        {"desconocida repetida", &lectura_de_texto<Rechazo>, R"({"x":1,"motivo":"m","x":2})", "ok"},
        // In the text, keys are met where they stand (byte order would report aceptados).
        {"orden del texto", &lectura_de_texto<RespuestaApi>, R"({"rechazados":1,"aceptados":2})",
         "invalid type: integer `1`, expected a sequence at line 1 column 15"},
        {"faltante al cerrar", &lectura_de_texto<RespuestaApi>,
         "{\"aceptados\":[],\n\"rechazados\":[]\n}", "missing field `duplicados` at line 3 column 1"},
        {"tipo malo en otra linea", &lectura_de_texto<Rechazo>, "{\n  \"motivo\": 12\n}",
         "invalid type: integer `12`, expected a string at line 2 column 14"},
        {"entero de mas de 64 bits", &lectura_de_texto<Rechazo>, R"({"motivo":18446744073709551616})",
         "invalid type: integer `18446744073709551616`, expected a string at line 1 column 30"},
        {"caracteres al final", &lectura_de_texto<Rechazo>, R"({"motivo":"m"} x)",
         "trailing characters at line 1 column 16"},
        {"segundo valor al final", &lectura_de_texto<Rechazo>, R"({"motivo":"m"}{})",
         "trailing characters at line 1 column 15"},
        {"marca de orden de bytes", &lectura_de_texto<Rechazo>, "\xEF\xBB\xBF{\"motivo\":\"m\"}",
         "expected value at line 1 column 1"},
        {"arreglo de mas", &lectura_de_texto<Rechazo>, R"(["i","m",3])",
         "invalid length 3, expected fewer elements in array at line 1 column 11"},
        {"arreglo corto", &lectura_de_texto<Rechazo>, R"([null])",
         "invalid length 1, expected struct Rechazo with 2 elements at line 1 column 6"},
        // A problem met before the text breaks is the one reported.
        {"tipo malo antes del error de sintaxis", &lectura_de_texto<Rechazo>, R"({"motivo":1,)",
         "invalid type: integer `1`, expected a string at line 1 column 11"},
        {"repetida antes del error de sintaxis", &lectura_de_texto<Rechazo>, R"({"motivo":"m","motivo")",
         "duplicate field `motivo` at line 1 column 22"},
    };
    // These rows use the text readers, yet the signature is the same, so the table type and the
    // loop do not change.
    for (const auto& c : casos) EXPECT_EQ(c.leer(c.json), c.esperado) << c.nombre;
}

// The parser takes a NUL byte for the end of the text: what follows it must still be refused.
TEST(LecturaDeTexto, UnNulNoTerminaElTexto) {
    // The length is given by hand because a view made from the bare literal would stop at the NUL.
    // The record takes 14 bytes, the NUL is the 15th and three letters follow, 18 in all; the
    // failure points at the NUL.
    EXPECT_EQ(lectura_de_texto<Rechazo>(std::string_view("{\"motivo\":\"m\"}\0xyz", 18)),
              "trailing characters at line 1 column 15");
    // A NUL with nothing after it is refused too, at the same column.
    EXPECT_EQ(lectura_de_texto<Rechazo>(std::string_view("{\"motivo\":\"m\"}\0", 15)),
              "trailing characters at line 1 column 15");
    EXPECT_NE(lectura_de_texto<Rechazo>(std::string_view("{\"motivo\":\"m\0\"}", 16)), "ok");
}

// Each text breaks off or goes wrong at a different point: inside an object, after a colon, in a
// list under an unknown key, in a misspelt literal, after a comma, within a string. The exact
// wording is left open, and only what must hold for all of them is checked.
TEST(LecturaDeTexto, ErroresDeSintaxisTerminanConSuLugar) {
    const char* textos[] = {
        "", "{", R"({"motivo":)", R"({"motivo":"m")", R"({"x":[1,2)", R"({"x":tru})",
        "{\"motivo\":\"m\",}", "[\"i\",", "{\"x\":{\"y\":1}, \"motivo\": \"sin cerrar}",
    };
    for (const char* t : textos) {
        auto r = registros::leer_de_texto<Rechazo>(t);
        // Without this stop, a text accepted by mistake would reach the calls to error() below on
        // a result that holds a value.
        ASSERT_FALSE(r) << t;
        EXPECT_NE(r.error().find(" at line 1 column "), std::string::npos) << t << " -> " << r.error();
        // nlohmann puts "json.exception" in the messages of its own exceptions; finding it here
        // would mean that a library message reached the caller.
        EXPECT_EQ(r.error().find("json.exception"), std::string::npos) << r.error();
    }
}

// The nesting sits under the unknown key "x", so the limit holds for skipped values too and not
// just for those that are stored.
TEST(LecturaDeTexto, ProfundidadMaxima) {
    // The record's own object is the first level.
    auto anidado = [](int niveles) {
        // One level is taken by the outer object, hence the minus one: 128 levels are the object
        // and 127 lists.
        return "{\"x\":" + std::string(niveles - 1, '[') + std::string(niveles - 1, ']') + ",\"motivo\":\"m\"}";
    };
    // 128 is the last depth accepted and 129 the first refused, so the two checks pin the limit
    // from both sides.
    EXPECT_EQ(lectura_de_texto<Rechazo>(anidado(128)), "ok");
    const std::string r = lectura_de_texto<Rechazo>(anidado(129));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the column is left free.
    EXPECT_EQ(r.rfind("recursion limit exceeded at line 1 column ", 0), 0u) << r;
}

// The keys come out of declared order with an unknown nested value in the middle. What is skipped
// must be consumed exactly, or the keys after it would be misread.
TEST(LecturaDeTexto, ValoresLeidos) {
    auto r = registros::leer_de_texto<RespuestaApi>(
        R"({"duplicados":["d"],"extra":{"a":[1,{"b":null}]},"aceptados":["a1","a2"],)"
        R"("rechazados":[["e1","sin stock"],{"motivo":"otro"}]})");
    ASSERT_TRUE(r) << r.error();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(r->aceptados, (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(r->duplicados, (std::vector<std::string>{"d"}));
    ASSERT_EQ(r->rechazados.size(), 2u);
    // The first rejection came as an array, so "e1" and "sin stock" were assigned by position.
    EXPECT_EQ(r->rechazados[0].id, "e1");
    EXPECT_EQ(r->rechazados[0].motivo, "sin stock");
    // The second rejection has no `id` key, which leaves the optional empty and not an empty
    // string.
    EXPECT_FALSE(r->rechazados[1].id.has_value());
}

// A JSON object kept whole holds an integer past 64 bits as nlohmann reads it, a float, in
// both modes: stored bodies stay as they were.
TEST(ReglasDeLectura, ObjetoGuardadoConEnteroGrande) {
    // The two numbers lie just outside what 64 bits hold: one above the largest unsigned value and
    // one below the smallest signed value. One of them sits inside a list, so the conversion to
    // float has to reach nested values.
    const char* texto = R"({"nombre":"n","ocurridoEn":"t","propiedades":{"a":[18446744073709551616],"b":-9223372036854775809}})";
    // The value reader goes through leer_json, which keeps the digits of such integers for the
    // failure texts. Those digits must not remain in an object that is stored.
    auto de_valor = registros::leer<Evento>(leer_json(texto));
    auto de_texto = registros::leer_de_texto<Evento>(texto);
    ASSERT_TRUE(de_valor) << de_valor.error();
    ASSERT_TRUE(de_texto) << de_texto.error();
    const std::string esperado = R"({"a":[1.8446744073709552e19],"b":-9.223372036854776e18})";
    EXPECT_EQ(json_compacto(de_valor->propiedades), esperado);
    EXPECT_EQ(json_compacto(de_texto->propiedades), esperado);
    // This compares the stored value itself and not only its printed form.
    EXPECT_EQ(de_valor->propiedades, Json::parse(esperado));
}

// The same record is written in two ways. The response follows the declared order, with `rut`
// before `saldo` and `limiteCredito`; the Json value sorts its keys, which moves `limiteCredito`
// ahead of `nombre`. Both escape the quotes and the newline, leave the accent as it is, and write
// unset optionals as null.
TEST(Escritura, RespuestaYValorJson) {
    Cliente c;
    c.id = "c1";
    c.nombre = "Ana \"la\" del\n almacén";
    c.limiteCredito = -5;
    EXPECT_EQ(registros::respuesta(c),
              R"({"id":"c1","nombre":"Ana \"la\" del\n almacén","rut":null,"telefono":null,)"
              R"("limiteCredito":-5,"saldo":0})");
    EXPECT_EQ(json_compacto(registros::a_json(c)),
              R"({"id":"c1","limiteCredito":-5,"nombre":"Ana \"la\" del\n almacén","rut":null,"saldo":0,)"
              R"("telefono":null})");
    EXPECT_EQ(registros::respuesta(std::vector<Cliente>{}), "[]");
    EXPECT_EQ(registros::respuesta(std::optional<Cliente>{}), "null");
    // The writer appends to the string it is given: the opening bracket survives and nothing is
    // closed, so the caller supplies the brackets and commas of a list.
    std::string destino = "[";
    registros::escribir_respuesta(destino, TotalPorMedio{"efectivo", 1500});
    EXPECT_EQ(destino, R"([{"medio":"efectivo","total":1500})");
}

// A whole float keeps its ".0", so a reader can still tell it from an integer, and 1.1 is written
// in its short form without the digits of its binary value. Very large and very small numbers
// switch to an exponent with no plus sign or padding.
TEST(Escritura, FlotantesDeLaRespuesta) {
    const std::pair<double, const char*> casos[] = {
        {2.0, "2.0"}, {0.25, "0.25"}, {1.1, "1.1"}, {1e16, "1e16"}, {1e-6, "1e-6"},
        {-0.5, "-0.5"}, {0.0, "0.0"}, {123456.78, "123456.78"},
    };
    for (const auto& [v, texto] : casos) {
        LineaSugerida l;
        l.demandaDiaria = v;
        const std::string r = registros::respuesta(l);
        // The trailing comma closes the match: without it, 0.25 would also be found at the start
        // of a longer number such as 0.251.
        EXPECT_NE(r.find(std::string("\"demandaDiaria\":") + texto + ","), std::string::npos) << r;
    }
}

}  // namespace
}  // namespace pos::prueba
