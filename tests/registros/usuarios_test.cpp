/*
 * Covers the reading of new users and of changes to users, and the JSON written for a user. A
 * table runs each input through the reader of its type and compares "ok" or the exact error text;
 * then a few values are read again to look at the fields themselves. The two input types differ
 * mainly in pin, required for a new user and optional in a change.
 */
#include "registros/usuarios.hpp"

#include <gtest/gtest.h>

#include "registros/lectura.hpp"

namespace pos::prueba {
namespace {

TEST(RegistrosUsuarios, CasosDeLectura) {
    // A missing key and a null are told apart for a new user, with different errors for pin, while
    // a change accepts both. By position the optional pin of a change still needs its place: 3
    // elements fail and a null in fourth place passes. Types aren't converted, so 0 and "true" are
    // no booleans. With rol and pin both missing, rol is named, as it comes first among the
    // fields.
    const Caso casos[] = {
        {"nuevo en cualquier orden con extra", &lectura_de<NuevoUsuario>,
         R"({"pin":"1234","activo":false,"rol":"cajero","nombre":" Ana "})", "ok"},
        {"nuevo sin pin", &lectura_de<NuevoUsuario>, R"({"nombre":"Ana","rol":"cajero"})", "missing field `pin`"},
        {"nuevo pin null", &lectura_de<NuevoUsuario>, R"({"nombre":"Ana","rol":"cajero","pin":null})",
         "invalid type: null, expected a string"},
        {"nuevo pin numero", &lectura_de<NuevoUsuario>, R"({"nombre":"Ana","rol":"cajero","pin":1234})",
         "invalid type: integer `1234`, expected a string"},
        {"nuevo vacio", &lectura_de<NuevoUsuario>, "{}", "missing field `nombre`"},
        {"nuevo sin rol ni pin", &lectura_de<NuevoUsuario>, R"({"nombre":"Ana"})", "missing field `rol`"},
        {"nuevo arreglo", &lectura_de<NuevoUsuario>, R"(["Ana","cajero","1234"])", "ok"},
        {"nuevo arreglo de 2", &lectura_de<NuevoUsuario>, R"(["Ana","cajero"])",
         "invalid length 2, expected struct NuevoUsuario with 3 elements"},
        {"nuevo numero", &lectura_de<NuevoUsuario>, "5", "invalid type: integer `5`, expected struct NuevoUsuario"},
        {"cambios sin pin", &lectura_de<CambiosUsuario>, R"({"nombre":"Ana","rol":"cajero","activo":true})", "ok"},
        {"cambios pin null", &lectura_de<CambiosUsuario>,
         R"({"nombre":"Ana","rol":"cajero","activo":true,"pin":null})", "ok"},
        {"cambios sin activo", &lectura_de<CambiosUsuario>, R"({"nombre":"Ana","rol":"cajero"})",
         "missing field `activo`"},
        {"cambios activo 0", &lectura_de<CambiosUsuario>, R"({"nombre":"Ana","rol":"cajero","activo":0})",
         "invalid type: integer `0`, expected a boolean"},
        {"cambios activo texto", &lectura_de<CambiosUsuario>, R"({"nombre":"Ana","rol":"cajero","activo":"true"})",
         "invalid type: string \"true\", expected a boolean"},
        {"cambios arreglo de 3", &lectura_de<CambiosUsuario>, R"(["Ana","cajero",true])",
         "invalid length 3, expected struct CambiosUsuario with 4 elements"},
        {"cambios arreglo de 4", &lectura_de<CambiosUsuario>, R"(["Ana","cajero",true,null])", "ok"},
        {"cambios arreglo de 5", &lectura_de<CambiosUsuario>, R"(["Ana","cajero",true,null,1])",
         "invalid length 5, expected fewer elements in array"},
    };
    for (const auto& c : casos) EXPECT_EQ(c.leer(c.json), c.esperado) << c.nombre;

    auto n = registros::leer<NuevoUsuario>(Json::parse(R"({"pin":"0042","rol":"cajero","nombre":" Ana "})"));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->nombre, " Ana ");  // trimming is the command's
    // pin is text: its leading zeros would be lost in a number.
    EXPECT_EQ(n->pin, "0042");
    auto c = registros::leer<CambiosUsuario>(Json::parse(R"(["Ana","supervisor",false,"9999"])"));
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->activo);
    EXPECT_EQ(c->pin, "9999");
}

TEST(RegistrosUsuarios, Respuestas) {
    const Usuario u{"0190a0a0-0000-7000-8000-000000000001", "Ana", "administrador", true};
    EXPECT_EQ(registros::respuesta(u),
              R"({"id":"0190a0a0-0000-7000-8000-000000000001","nombre":"Ana","rol":"administrador","activo":true})");
    EXPECT_EQ(registros::respuesta(std::vector<Usuario>{}), "[]");
    // An empty list and an absent user have their own texts, [] and null.
    EXPECT_EQ(registros::respuesta(std::optional<Usuario>{}), "null");
}

}  // namespace
}  // namespace pos::prueba
