/*
 * Checks how support requests, usage events, outbox events and the cloud's answer go to and from
 * JSON. Tables of cases feed good and damaged input to the reader and compare its result, either
 * "ok" or the exact error text. The other tests write values out through two writers: a_json with
 * json_compacto, which sorts the keys, and respuesta, which keeps the order of the fields.
 */
#include "registros/soporte.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "registros/lectura.hpp"

namespace pos::prueba {
namespace {

// Baseline that the request cases damage one at a time. tema, preferencia and ayudaRemota are
// absent, so its plain "ok" also shows that they are optional. The spaces around asunto serve the
// later check that reading doesn't trim.
Json solicitud_valida() {
    return Json::parse(R"({"id":"s1","tipo":"soporte","asunto":"  No imprime  ","detalle":"La boleta sale en blanco",
        "creadaEn":"2024-05-01T12:00:00.000Z",
        "contexto":{"version":"1.2.0","terminal":"CAJA01","plan":"basico","pantalla":"cuenta"}})");
}

TEST(RegistrosSoporte, CasosDeLaSolicitud) {
    // A struct may also come as an array, read by position. Contexto accepts 4 elements because
    // the fifth, ayudaRemota, may be missing, yet the error for 3 still speaks of 5. AyudaRemota
    // is stricter: one element fails although its values may be null.
    const prueba::CasoCambio casos[] = {
        {"valida", [](Json&) {}, "ok"},
        {"contexto null", [](Json& s) { s["contexto"] = nullptr; }, "invalid type: null, expected struct Contexto"},
        {"sin contexto", [](Json& s) { s.erase("contexto"); }, "missing field `contexto`"},
        {"sin id ni contexto",
         [](Json& s) {
             // With both keys gone the error names id: missing fields are reported in field order,
             // not alphabetically, where contexto would come first.
             s.erase("id");
             s.erase("contexto");
         },
         "missing field `id`"},
        {"contexto arreglo de 4", [](Json& s) { s["contexto"] = Json::parse(R"(["1","CAJA01","p","cuenta"])"); }, "ok"},
        {"contexto arreglo de 3", [](Json& s) { s["contexto"] = Json::parse(R"(["1","CAJA01","p"])"); },
         "invalid length 3, expected struct Contexto with 5 elements"},
        {"contexto sin plan", [](Json& s) { s["contexto"].erase("plan"); }, "missing field `plan`"},
        {"ayuda remota texto", [](Json& s) { s["contexto"]["ayudaRemota"] = "123"; },
         "invalid type: string \"123\", expected struct AyudaRemota"},
        {"ayuda remota numero", [](Json& s) { s["contexto"]["ayudaRemota"] = 123; },
         "invalid type: integer `123`, expected struct AyudaRemota"},
        {"ayuda remota arreglo de 1", [](Json& s) { s["contexto"]["ayudaRemota"] = Json::parse(R"(["1"])"); },
         "invalid length 1, expected struct AyudaRemota with 2 elements"},
        {"ayuda remota arreglo de 2", [](Json& s) { s["contexto"]["ayudaRemota"] = Json::parse(R"([null,"77"])"); },
         "ok"},
        {"ayuda remota null", [](Json& s) { s["contexto"]["ayudaRemota"] = nullptr; }, "ok"},
        {"tema numero", [](Json& s) { s["tema"] = 1; }, "invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : casos) {
        Json s = solicitud_valida();
        c.cambio(s);
        EXPECT_EQ(lectura<Solicitud>(s), c.esperado) << c.nombre;
    }

    const Json s = solicitud_valida();
    // The two nulls hold the places of the optional tema and preferencia; they can't be dropped
    // because later positions depend on them. Removing the last of the 8 elements leaves 7 and no
    // contexto, which is required.
    Json arreglo = Json::array({s["id"], s["tipo"], s["asunto"], s["detalle"], nullptr, nullptr, s["creadaEn"],
                                s["contexto"]});
    EXPECT_EQ(lectura<Solicitud>(arreglo), "ok");
    arreglo.erase(arreglo.size() - 1);
    EXPECT_EQ(lectura<Solicitud>(arreglo), "invalid length 7, expected struct Solicitud with 8 elements");
}

TEST(RegistrosSoporte, CuerpoDeSolicitudCreada) {
    auto s = registros::leer<Solicitud>(solicitud_valida());
    ASSERT_TRUE(s);
    // Absent optionals are written in two ways: tema and preferencia as null, ayudaRemota by
    // leaving its key out of contexto.
    EXPECT_EQ(json_compacto(registros::a_json(*s)),
              R"({"asunto":"  No imprime  ","contexto":{"pantalla":"cuenta","plan":"basico","terminal":"CAJA01",)"
              R"("version":"1.2.0"},"creadaEn":"2024-05-01T12:00:00.000Z","detalle":"La boleta sale en blanco",)"
              R"("id":"s1","preferencia":null,"tema":null,"tipo":"soporte"})");

    Json con_ayuda = solicitud_valida();
    con_ayuda["contexto"]["ayudaRemota"] = Json::parse(R"({"teamviewer":"123456789"})");
    auto s2 = registros::leer<Solicitud>(con_ayuda);
    ASSERT_TRUE(s2);
    // Once ayudaRemota is present, its own missing half does appear, as null.
    EXPECT_EQ(json_compacto(registros::a_json(s2->contexto)),
              R"({"ayudaRemota":{"rustdesk":null,"teamviewer":"123456789"},"pantalla":"cuenta","plan":"basico",)"
              R"("terminal":"CAJA01","version":"1.2.0"})");
    // The same value through the other writer: teamviewer comes before rustdesk, the field order,
    // where json_compacto had sorted them.
    EXPECT_EQ(registros::respuesta(*s2->contexto.ayudaRemota), R"({"teamviewer":"123456789","rustdesk":null})");
}

TEST(RegistrosSoporte, EventoDeUso) {
    // propiedades must be present and must be an object, though its content is free. The error for
    // a list says just "sequence", whereas a text is quoted in it.
    const Caso casos[] = {
        {"propiedades null", &lectura_de<Evento>, R"({"nombre":"n","ocurridoEn":"t","propiedades":null})",
         "invalid type: null, expected a map"},
        {"propiedades lista", &lectura_de<Evento>, R"({"nombre":"n","ocurridoEn":"t","propiedades":[1]})",
         "invalid type: sequence, expected a map"},
        {"propiedades texto", &lectura_de<Evento>, R"({"nombre":"n","ocurridoEn":"t","propiedades":"x"})",
         "invalid type: string \"x\", expected a map"},
        {"sin propiedades", &lectura_de<Evento>, R"({"nombre":"n","ocurridoEn":"t"})", "missing field `propiedades`"},
        {"arreglo de 2", &lectura_de<Evento>, R"(["n","t"])", "invalid length 2, expected struct Evento with 3 elements"},
    };
    for (const auto& c : casos) EXPECT_EQ(c.leer(c.json), c.esperado) << c.nombre;

    auto e = registros::leer<Evento>(
        Json::parse(R"({"nombre":"caja.venta_registrada","ocurridoEn":"t","propiedades":{"z":[1,{"b":2,"a":null}],"cantidad_lineas":3}})"));
    ASSERT_TRUE(e);
    // Sorting reaches the nested levels: the object inside the list turns from b, a into a, b,
    // while the list keeps its order.
    EXPECT_EQ(json_compacto(e->propiedades), R"({"cantidad_lineas":3,"z":[1,{"a":null,"b":2}]})");
}

TEST(RegistrosSoporte, EventoDeLaSubida) {
    // The body is a parsed Json value, so the upload nests it as an object and not as quoted text,
    // with its keys sorted like the rest.
    const EventoOutbox e{"e1", "venta.registrada", 1, "CAJA01", "t", Json::parse(R"({"id":"v1","folio":"F"})")};
    Json cuerpo = {{"eventos", Json::array({registros::a_json(e)})}};
    EXPECT_EQ(json_compacto(cuerpo),
              R"({"eventos":[{"cuerpo":{"folio":"F","id":"v1"},"id":"e1","ocurridoEn":"t","terminal":"CAJA01",)"
              R"("tipo":"venta.registrada","version":1}]})");
    // An event with a null body still carries the cuerpo key. The search looks at that piece
    // alone, whatever surrounds it.
    const EventoOutbox roto{"e2", "x", 1, "CAJA01", "t", nullptr};
    EXPECT_NE(json_compacto(registros::a_json(roto)).find(R"("cuerpo":null)"), std::string::npos);
}

TEST(RegistrosSoporte, RespuestaDeLaNube) {
    // lectura_de_texto reads raw text, so its errors carry a position, with columns counted from
    // 1. Without duplicados the error falls on the closing brace, character 35, where the absence
    // is known. A repeated key is refused at its closing quote, column 46, ahead of its value.
    // Unknown keys are skipped with whatever they hold, and text after the final brace, character
    // 48, fails at 49.
    const Caso casos[] = {
        {"listas vacias", &lectura_de_texto<RespuestaApi>, R"({"aceptados":[],"duplicados":[],"rechazados":[]})", "ok"},
        {"sin duplicados", &lectura_de_texto<RespuestaApi>, R"({"aceptados":["a"],"rechazados":[]})",
         "missing field `duplicados` at line 1 column 35"},
        {"rechazo sin id", &lectura_de_texto<RespuestaApi>,
         R"({"aceptados":[],"duplicados":[],"rechazados":[{"motivo":"x"},{"id":null,"motivo":"y"}]})", "ok"},
        {"rechazo sin motivo", &lectura_de_texto<RespuestaApi>,
         R"({"aceptados":[],"duplicados":[],"rechazados":[{"id":"e1"}]})", "missing field `motivo` at line 1 column 57"},
        {"aceptados dos veces", &lectura_de_texto<RespuestaApi>,
         R"({"aceptados":["a"],"duplicados":[],"aceptados":[],"rechazados":[]})",
         "duplicate field `aceptados` at line 1 column 46"},
        {"clave extra", &lectura_de_texto<RespuestaApi>,
         R"({"ok":{"x":[null,true]},"aceptados":[],"duplicados":[],"rechazados":[]})", "ok"},
        {"en arreglo", &lectura_de_texto<RespuestaApi>, R"([["a"],[],[["e","m"]]])", "ok"},
        {"arreglo corto", &lectura_de_texto<RespuestaApi>, R"([[],[]])",
         "invalid length 2, expected struct RespuestaApi with 3 elements at line 1 column 7"},
        {"texto al final", &lectura_de_texto<RespuestaApi>, R"({"aceptados":[],"duplicados":[],"rechazados":[]}ok)",
         "trailing characters at line 1 column 49"},
    };
    for (const auto& c : casos) EXPECT_EQ(c.leer(c.json), c.esperado) << c.nombre;
}

TEST(RegistrosSoporte, Respuestas) {
    // A default-built state gives false, zeros and nulls; the filled one below shows which
    // position feeds which key.
    EXPECT_EQ(registros::respuesta(EstadoSincronizacion{}),
              R"({"configurada":false,"pendientes":0,"rechazados":0,"ultimoError":null,"ultimoEnvio":null})");
    EXPECT_EQ(registros::respuesta(EstadoSincronizacion{true, 3, 1, "HTTP 500", "t"}),
              R"({"configurada":true,"pendientes":3,"rechazados":1,"ultimoError":"HTTP 500","ultimoEnvio":"t"})");
    EXPECT_EQ(registros::respuesta(ProgresoPrimerosPasos{4, 10, 1, 2, true}),
              R"({"productos":4,"ventas":10,"turnosCerrados":1,"usuarios":2,"oculto":true})");
    EXPECT_EQ(registros::respuesta(std::vector<ResumenSolicitud>{{"s1", "capacitacion", "Caja", "t", "por_enviar"}}),
              R"([{"id":"s1","tipo":"capacitacion","asunto":"Caja","creadaEn":"t","estado":"por_enviar"}])");
    EXPECT_EQ(registros::respuesta(AyudaRemota{}), R"({"teamviewer":null,"rustdesk":null})");
}

}  // namespace
}  // namespace pos::prueba
