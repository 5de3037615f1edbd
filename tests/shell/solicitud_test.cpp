// Reading a bridge request from outside input: never a crash, the id whenever it can be
// read, and every answer line valid UTF-8 JSON.

#include "shell/solicitud.hpp"

#include <gtest/gtest.h>

#include "json_texto.hpp"

namespace pos::shell {
namespace {

using Json = nlohmann::json;

// Gives n arrays inside one another, so 3 yields [[[]]].
std::string anidado(std::size_t n) { return std::string(n, '[') + std::string(n, ']'); }

TEST(LeerSolicitud, IdYMotivoDeCadaLinea) {
    struct Caso {
        const char* nombre;
        // A std::string and not a C string, because some cases hold NUL bytes and are built with
        // an explicit length.
        std::string texto;
        // The id is kept as JSON text, so a string id includes its quotes and a number keeps its
        // spelling, such as -0.50. The text null stands for an id that could not be read.
        std::string id;
        std::string error;  // "" for a request; otherwise the start of the text
    };
    // The brackets are never closed. The depth limit has to stop the reading long before 200000
    // levels, while the id in front is still recovered.
    const std::string profundo = "{\"id\":5,\"cmd\":\"x\",\"args\":" + std::string(200000, '[');
    // The request object counts as a level, so args may nest 128 deep and the 129th bracket fails.
    // The text before args is 25 characters long, and 25 + 129 gives column 154. Inside the id the
    // prefix is 6 characters, hence 135. A bare array has no object around it, so its 130th
    // bracket fails, at column 130. Where the id is readable, it is returned even if the fault
    // comes before it, as in the case with 1e400 ahead of the id.
    const Caso casos[] = {
        {"válida", R"({"id":1,"cmd":"hay_usuarios","args":{}})", "1", ""},
        {"sin args", R"({"id":"a","cmd":"x"})", R"("a")", ""},
        {"entero de más de 64 bits", R"({"id":18446744073709551616,"cmd":"x"})", "18446744073709551616", ""},
        {"número tal como vino", R"({"id": -0.50 ,"cmd":"x"})", "-0.50", ""},
        {"id compuesto, compacto", R"({"id":[1, {"b":2}],"cmd":"x"})", R"([1,{"b":2}])", ""},
        {"id repetido: el último", R"({"id":1,"id":2,"cmd":"x"})", "2", ""},
        {"corchetes dentro de textos", R"({"a\"id":"[[{","id":"]]","cmd":"x"})", R"("]]")", ""},
        {"número que desborda", R"({"id":9,"cmd":"x","args":{"limite":1e400}})", "9",
         "request is not valid JSON: number overflow"},
        {"id después del fallo", R"({"cmd":"x","args":{"limite":1e400},"id":"z"})", R"("z")",
         "request is not valid JSON: "},
        {"sin cmd", R"({"id":7,"args":{}})", "7", "request has no \"cmd\" string"},
        {"sin id", R"({"cmd":"x"})", "null", "request has no \"id\""},
        {"no es objeto", "[1]", "null", "request must be a JSON object"},
        {"no es JSON", "no es json", "null", "request is not valid JSON: "},
        {"vacía", "", "null", "request is not valid JSON: "},
        {"byte 0xFF", "{\"id\":3,\"cmd\":\"\xFF\"}", "3", "request is not valid JSON: "},
        {"id que no es JSON", "{\"id\":\"\xFF\",\"cmd\":\"x\"}", "null", "request is not valid JSON: "},
        {"texto después", R"({"id":1,"cmd":"x"}{"id":2})", "1", "request is not valid JSON: "},
        // The parser takes a NUL byte for the end of the text; a byte-order mark is no white space.
        {"NUL tras el id", std::string("{\"id\":1\0\xFF,\"cmd\":\"x\"}", 18), "null",
         "request is not valid JSON: unexpected NUL byte at line 1 column 8"},
        {"NUL tras la petición", std::string("{\"id\":1,\"cmd\":\"x\"}\0 basura", 26), "1",
         "request is not valid JSON: unexpected NUL byte at line 1 column 19"},
        {"marca de orden en el id", "{\"id\":\xEF\xBB\xBF" "7,\"cmd\":\"x\"}", "null", "request is not valid JSON: "},
        {"clave id escrita con escapes", R"({"id":1,"i\u0064":3,"cmd":"x"})", "3", ""},
        {"args en el límite", "{\"id\":1,\"cmd\":\"x\",\"args\":" + anidado(128) + "}", "1", ""},
        {"args un nivel más", "{\"id\":1,\"cmd\":\"x\",\"args\":" + anidado(129) + "}", "1",
         "request is not valid JSON: recursion limit exceeded at line 1 column 154"},
        {"args anidados 200.000 veces", profundo, "5",
         "request is not valid JSON: recursion limit exceeded at line 1 column 154"},
        {"id anidado 200.000 veces", "{\"id\":" + std::string(200000, '['), "null",
         "request is not valid JSON: recursion limit exceeded at line 1 column 135"},
        {"arreglo anidado sin objeto", std::string(200000, '['), "null",
         "request is not valid JSON: recursion limit exceeded at line 1 column 130"},
    };
    for (const Caso& c : casos) {
        const Solicitud s = leer_solicitud(c.texto);
        EXPECT_EQ(s.id, c.id) << c.nombre;
        if (c.error.empty()) {
            EXPECT_FALSE(s.error) << c.nombre << ": " << s.error.value_or("");
        } else {
            ASSERT_TRUE(s.error) << c.nombre;
            // Looking only at position 0 makes this a prefix match, so cases can leave out the
            // parser's own wording.
            EXPECT_EQ(s.error->rfind(c.error, 0), 0u) << c.nombre << ": " << *s.error;
        }
        // The answer line is always valid JSON (the parser also checks UTF-8) and carries the id.
        const std::string linea = linea_respuesta(s.id, !s.error, s.error ? *s.error : "null");
        Json respuesta;
        ASSERT_NO_THROW(respuesta = Json::parse(linea)) << c.nombre << ": " << linea;
        // Both sides are parsed, so the ids compare as values and not by their spelling.
        EXPECT_EQ(respuesta["id"], Json::parse(c.id)) << c.nombre;
    }
}

// Both bridges (pos-ipc's lines and POST /ipc, the window's messages) keep an integer past
// 64 bits by its digits, for the refusal to quote; written back, it is the parser's float.
TEST(LeerSolicitud, EnterosDeMasDe64BitsGuardanSusDigitos) {
    // The values sit at the edges: 18446744073709551615 is the largest that fits an unsigned
    // 64-bit integer and limite is one more, while the number in n is one below the smallest
    // signed one. The field f has the value of limite but is written with a decimal point.
    const std::string texto =
        R"({"id":1,"cmd":"x","args":{"limite":18446744073709551616,"n":[-9223372036854775809],"f":18446744073709551616.0,"u":18446744073709551615}})";
    const Solicitud s = leer_solicitud(texto);
    ASSERT_FALSE(s.error) << *s.error;
    // Reads the same text by the window's route, so that both sets of arguments go through
    // identical checks.
    auto ventana = analizar_acotado(texto, kProfundidadSolicitud);
    ASSERT_TRUE(ventana) << ventana.error();
    // Points into the parsed result, which has to outlive the loop.
    const Json* de_la_ventana = &ventana->at("args");
    for (const Json* args : {&s.args, de_la_ventana}) {
        EXPECT_EQ(digitos_entero_grande(args->at("limite")), "18446744073709551616");
        EXPECT_EQ(digitos_entero_grande(args->at("n")[0]), "-9223372036854775809");
        // A number written with a decimal point is an ordinary float, so no digits are kept for it
        // although its value equals that of limite.
        EXPECT_EQ(digitos_entero_grande(args->at("f")), std::nullopt);
        EXPECT_TRUE(args->at("f").is_number_float());
        EXPECT_TRUE(args->at("u").is_number_unsigned());
        // On output the kept digits give way to the nearest double, so 18446744073709551616
        // becomes 1.8446744073709552e19. The unsigned maximum still fits and stays exact.
        EXPECT_EQ(json_compacto(*args),
                  R"({"f":1.8446744073709552e19,"limite":1.8446744073709552e19,"n":[-9.223372036854776e18],"u":18446744073709551615})");
        // After the conversion the arguments equal what a plain parse gives, with no trace of the
        // kept digits.
        EXPECT_EQ(con_flotantes(*args), Json::parse(texto)["args"]);
    }
}

TEST(LeerSolicitud, ArgsYComandoDeUnaPeticion) {
    // The id comes last and is an object, which shows that neither the order of the keys nor the
    // type of the id matters.
    const Solicitud s = leer_solicitud(R"({"cmd":"ventas_recientes","args":{"limite":5},"id":{"n":1}})");
    ASSERT_FALSE(s.error);
    EXPECT_EQ(s.cmd, "ventas_recientes");
    EXPECT_EQ(s.args, Json::parse(R"({"limite":5})"));
    EXPECT_EQ(s.id, R"({"n":1})");
}

TEST(AnalizarAcotado, RechazaLoProfundoAntesDeLeerlo) {
    // A limit of 3 admits three levels; with four, the error points at column 4, the bracket that
    // goes too deep.
    EXPECT_TRUE(analizar_acotado(anidado(3), 3));
    auto r = analizar_acotado(anidado(4), 3);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "recursion limit exceeded at line 1 column 4");
    // This text is shallow enough, so the failure comes from the syntax, and its message must
    // carry a line and column as well.
    r = analizar_acotado(R"({"a": tru})", 3);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(" at line 1 column "), std::string::npos) << r.error();
}

}  // namespace
}  // namespace pos::shell
