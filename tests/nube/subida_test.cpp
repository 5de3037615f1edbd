// The upload against the fake cloud: the exact request, the reply rules, and how the verdict
// or the failure lands on the outbox rows.

#include "nube/subida.hpp"

#include <gtest/gtest.h>

#include "apoyo/nube_falsa.hpp"
#include "apoyo/tienda.hpp"

namespace pos {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using prueba::NubeFalsa;

// The tests follow an outbox row through the upload one stage at a time: leer_pendientes picks the
// rows, cuerpo_subida writes the request body, enviar_eventos posts it and decodes the reply, and
// aplicar_respuesta or anotar_fallo_envio records the outcome. This fixture holds a store and
// serves the stages that touch the table; Envio holds a fake server and serves the ones that touch
// the network. No test chains the two, so each stage gets its input by hand and its result is
// compared exactly wherever the text is predictable.
class Subida : public ::testing::Test {
protected:
    // An outbox row written straight into the table.
    void fila(const std::string& id, const std::string& ocurrido_en, const std::string& cuerpo = "{}",
              const std::string& estado = "pendiente") {
        // The values are pasted into the statement as they come, so none may contain a single
        // quote. Columns not named here take the table's defaults: zero attempts, no error and no
        // sending time.
        tienda.ejecutar("INSERT INTO outbox (id, tipo, version, terminal, ocurrido_en, cuerpo, estado) VALUES ('" + id +
                        "', 'venta.registrada', 1, 'CAJA01', '" + ocurrido_en + "', '" + cuerpo + "', '" + estado + "')");
    }
    // id|estado|intentos|ultimo_error|enviado_en of every row, by id.
    std::vector<std::string> filas() {
        // Joining a NULL with || makes the whole text NULL, hence the dash for a missing error or
        // sending time.
        auto f = tienda.base().filas<std::string>(
            "SELECT id || '|' || estado || '|' || intentos || '|' || COALESCE(ultimo_error, '-') || '|' ||"
            " COALESCE(enviado_en, '-') FROM outbox ORDER BY id");
        // A helper that returns a value cannot use ASSERT_TRUE, which needs a void function; the
        // exception fails the test instead.
        if (!f) throw std::runtime_error(f.error());
        std::vector<std::string> v;
        for (auto& [t] : *f) v.push_back(t);
        return v;
    }

    prueba::Tienda tienda;
};

// Of the four pending rows c is the oldest, a and b share an instant and are split by id, and f is
// the latest, so a limit of 3 gives c, a, b. b is inserted before a so that insertion order cannot
// pass for the right one. d and e are older than all of them but no longer pending.
TEST_F(Subida, LeerPendientesPorInstanteLuegoIdYCuerpoIlegibleComoNull) {
    fila("b", "2025-03-07T12:00:01.000Z", R"( {"z":[1,2.5],"a":{"y":null,"x":"ñ"}} )");
    // A valid object followed by other text counts as unreadable, just like c. Both still come
    // back, with a null body, so one bad row does not stop the batch.
    fila("a", "2025-03-07T12:00:01.000Z", R"({"a":1} sobra)");
    fila("c", "2025-03-07T12:00:00.000Z", "no es json");
    fila("d", "2025-03-07T11:00:00.000Z", "{}", "enviado");
    fila("e", "2025-03-07T11:00:00.000Z", "{}", "rechazado");
    fila("f", "2025-03-07T13:00:00.000Z", "[1]");
    auto r = leer_pendientes(tienda.base(), 3);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->size(), 3u);
    EXPECT_EQ((*r)[0].id, "c");
    EXPECT_EQ((*r)[0].cuerpo, nullptr);
    EXPECT_EQ((*r)[1].id, "a");
    EXPECT_EQ((*r)[1].cuerpo, nullptr);
    EXPECT_EQ((*r)[2].id, "b");
    // Compared as parsed values, so the blanks and the key order of the stored text do not matter
    // here.
    EXPECT_EQ((*r)[2].cuerpo, json::parse(R"({"a":{"x":"ñ","y":null},"z":[1,2.5]})"));
    EXPECT_EQ((*r)[2].version, 1);
    EXPECT_EQ((*r)[2].ocurridoEn, "2025-03-07T12:00:01.000Z");
    // A negative limit returns every pending row, f included.
    auto todas = leer_pendientes(tienda.base(), -1);
    ASSERT_TRUE(todas);
    EXPECT_EQ(todas->size(), 4u);
}

TEST_F(Subida, ElCuerpoIndentadoConLasClavesEnOrden) {
    const std::vector<EventoOutbox> l = {
        {"e1", "venta.registrada", 1, "CAJA01", "2025-03-07T12:00:00.000Z",
         json::parse(R"({"total":1990,"lineas":[{"b":1e16,"a":0.5}],"vacio":{},"nada":[],"texto":"dice \"hola\"\n"})")},
        {"e2", "uso.resumen", 1, "CAJA01", "2025-03-07T12:00:01.000Z", nullptr},
    };
    // The layout is pinned byte by byte: two blanks per level, sorted keys, empty lists and
    // objects on one line, and no final line break. 1e16 has to stay as it is, where the JSON
    // library's own dump would write 1e+16. The unreadable body of e2 travels as null instead of
    // being left out.
    EXPECT_EQ(cuerpo_subida(l), R"({
  "eventos": [
    {
      "cuerpo": {
        "lineas": [
          {
            "a": 0.5,
            "b": 1e16
          }
        ],
        "nada": [],
        "texto": "dice \"hola\"\n",
        "total": 1990,
        "vacio": {}
      },
      "id": "e1",
      "ocurridoEn": "2025-03-07T12:00:00.000Z",
      "terminal": "CAJA01",
      "tipo": "venta.registrada",
      "version": 1
    },
    {
      "cuerpo": null,
      "id": "e2",
      "ocurridoEn": "2025-03-07T12:00:01.000Z",
      "terminal": "CAJA01",
      "tipo": "uso.resumen",
      "version": 1
    }
  ]
})");
    // With no events the list is still present, so the body keeps its shape.
    EXPECT_EQ(cuerpo_subida({}), "{\n  \"eventos\": []\n}");
}

// The members are built in the order declared and destroyed in reverse, so entorno is in place
// before the server and the client exist and outlives both.
class Envio : public ::testing::Test {
protected:
    // The events differ only in their id. The credential holds a ñ and equals signs to show that
    // it reaches the header unaltered.
    Resultado<RespuestaApi> enviar(const std::vector<std::string>& ids, const std::string& api_url) {
        std::vector<EventoOutbox> l;
        for (const auto& id : ids) l.push_back(EventoOutbox{id, "venta.registrada", 1, "CAJA01", "2025-03-07T12:00:00.000Z", json::object()});
        return enviar_eventos(ConexionNube{api_url, "cred ñ=="}, l, *cliente);
    }

    prueba::EntornoNube entorno;
    NubeFalsa nube;
    std::unique_ptr<ClienteHttps> cliente = cliente_curl();
};

TEST_F(Envio, LaPeticionExacta) {
    // Any number of trailing slashes goes; the base path stays.
    for (const std::string sufijo : {"/base", "/base/", "/base///"}) {
        // All three addresses must end up at the same path: "/base///" loses its slashes before
        // "/v1/eventos" is added, so no double slash is left.
        auto r = enviar({"e1"}, nube.url() + sufijo);
        ASSERT_TRUE(r) << r.error();
    }
    const auto ps = nube.peticiones();
    ASSERT_EQ(ps.size(), 3u);
    for (const auto& p : ps) {
        EXPECT_EQ(p.metodo, "POST");
        EXPECT_EQ(p.ruta, "/base/v1/eventos");
        EXPECT_EQ(p.cabecera("Authorization"), "Bearer cred ñ==");
        EXPECT_EQ(p.cabecera("Content-Type"), "application/json; charset=utf-8");
        // Only the client's own standard headers beside those two.
        std::set<std::string> nombres;
        // Header names do not depend on case, so they are lowered before comparing. The cast to
        // unsigned char is needed because tolower is undefined for negative values.
        for (const auto& [k, v] : p.cabeceras) {
            std::string n = k;
            for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            nombres.insert(n);
        }
        // The whole set is compared, so a header the client adds by itself, such as user-agent or
        // expect, makes the test fail.
        EXPECT_EQ(nombres, (std::set<std::string>{"host", "accept", "authorization", "content-type", "content-length"}));
        // Expected through cuerpo_subida, whose layout is pinned in its own test; here it is
        // enough that those bytes arrive unchanged.
        EXPECT_EQ(p.cuerpo, cuerpo_subida({EventoOutbox{"e1", "venta.registrada", 1, "CAJA01", "2025-03-07T12:00:00.000Z",
                                                        json::object()}}));
    }
}

// The status is judged before the body: a 401 with a perfectly valid reply is still a failure.
// With a 200 the three lists are required and unknown fields are ignored, while a rejection needs
// its motivo but may lack an id, which then reads as null.
TEST_F(Envio, ReglasDeLaRespuesta) {
    struct Caso {
        const char* nombre;
        prueba::Guion guion;
        std::string esperado;  // the decoded reply as JSON, or the failure text
    };
    const std::string vacias = R"({"aceptados":[],"duplicados":[],"rechazados":[]})";
    // The columns in the errors show where the decoder stops. A missing field is known only at the
    // closing brace: column 32 is the last character of that reply, and column 57 closes the
    // rejection, not the document. A wrong type is reported at the end of the value, column 17 for
    // "e1", and a repeated key as soon as it has been read, column 27.
    const Caso casos[] = {
        {"acepta", NubeFalsa::aceptar(), R"({"aceptados":["e1","e2"],"duplicados":[],"rechazados":[]})"},
        {"duplicados", NubeFalsa::duplicados(), R"({"aceptados":[],"duplicados":["e1","e2"],"rechazados":[]})"},
        {"rechazos con y sin id", NubeFalsa::responder(200, R"({"rechazados":[{"id":"e1","motivo":"malo","extra":1},)"
                                                            R"({"id":null,"motivo":"sin id"},{"motivo":"otro"}],)"
                                                            R"("duplicados":[],"aceptados":[],"otra":true})"),
         R"({"aceptados":[],"duplicados":[],"rechazados":[{"id":"e1","motivo":"malo"},{"id":null,"motivo":"sin id"},)"
         R"({"id":null,"motivo":"otro"}]})"},
        {"ids que no se enviaron se leen igual", NubeFalsa::responder(200, R"({"aceptados":["x9"],"duplicados":[],"rechazados":[]})"),
         R"({"aceptados":["x9"],"duplicados":[],"rechazados":[]})"},
        {"401 aunque el cuerpo sea valido", NubeFalsa::responder(401, vacias), "http status: 401"},
        {"500", NubeFalsa::responder(500, "caída"), "http status: 500"},
        {"503", NubeFalsa::responder(503, ""), "http status: 503"},
        {"una redireccion no se sigue", NubeFalsa::responder(301, vacias), "http status: 301"},
        {"cuerpo que no es json", NubeFalsa::responder(200, "<html>ok</html>"), "json: syntax error while parsing value - invalid literal; last read: '<' at line 1 column 1"},
        {"cuerpo vacio", NubeFalsa::responder(200, ""), "json: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 1"},
        {"falta duplicados", NubeFalsa::responder(200, R"({"aceptados":[],"rechazados":[]})"),
         "json: missing field `duplicados` at line 1 column 32"},
        {"tipo equivocado", NubeFalsa::responder(200, R"({"aceptados":"e1","duplicados":[],"rechazados":[]})"),
         "json: invalid type: string \"e1\", expected a sequence at line 1 column 17"},
        {"clave repetida", NubeFalsa::responder(200, R"({"aceptados":[],"aceptados":[],"duplicados":[],"rechazados":[]})"),
         "json: duplicate field `aceptados` at line 1 column 27"},
        {"rechazo sin motivo", NubeFalsa::responder(200, R"({"aceptados":[],"duplicados":[],"rechazados":[{"id":"e1"}]})"),
         "json: missing field `motivo` at line 1 column 57"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case gets its own server, so the request count at the end belongs to that case
        // alone.
        NubeFalsa n;
        n.programar({c.guion});
        auto r = enviar({"e1", "e2"}, n.url());
        // A brace at the start marks an expected reply; any other text is the expected failure.
        if (c.esperado.front() == '{') {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(registros::respuesta(*r), c.esperado);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.esperado);
        }
        // One request even when it fails: enviar_eventos does not try again, and the redirect
        // leads to no second one on this server.
        EXPECT_EQ(n.peticiones().size(), 1u);
    }
}

TEST_F(Envio, ConexionCortadaEsUnFalloDeTransporte) {
    nube.programar({NubeFalsa::cortar()});
    auto r = enviar({"e1"}, nube.url());
    ASSERT_FALSE(r);
    // The wording of a transport failure is left open, so the test only rules out the texts of the
    // other two kinds, a bad status and a bad body.
    EXPECT_EQ(r.error().find("http status"), std::string::npos) << r.error();
    EXPECT_EQ(r.error().find("json"), std::string::npos) << r.error();
}

TEST_F(Envio, SinHttpsNoSeEnviaNada) {
    // The scheme alone decides: the answer is this fixed text, not a failure to connect or to find
    // the host.
    auto r = enviar({"e1"}, "http://nube.ejemplo");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "La dirección de la nube debe usar https");
    // Plain HTTP is fine while it stays on this machine.
    NubeFalsa plana(false);
    auto local = enviar({"e1"}, plana.url());
    ASSERT_TRUE(local) << local.error();
    EXPECT_EQ(plana.peticiones().size(), 1u);
}

TEST_F(Envio, UnaRespuestaQueTardaMasDeVeinteSegundos) {
    // The reply is valid but comes after 25 seconds, so without a time limit the call would
    // succeed and the test would fail. It takes some twenty seconds of real time.
    nube.programar({NubeFalsa::responder(200, R"({"aceptados":["e1"],"duplicados":[],"rechazados":[]})", 25s)});
    const auto inicio = std::chrono::steady_clock::now();
    auto r = enviar({"e1"}, nube.url());
    const auto duracion = std::chrono::steady_clock::now() - inicio;
    ASSERT_FALSE(r);
    // rfind with position 0 asks whether the text starts with the prefix; what follows it is not
    // fixed.
    EXPECT_EQ(r.error().rfind("timeout: ", 0), 0u) << r.error();
    // The margin on both sides of twenty seconds allows for timer rounding and a slow machine, yet
    // still ends well before the reply would arrive.
    EXPECT_GE(duracion, 19500ms);
    EXPECT_LT(duracion, 22s);
}

// Every case starts from the same rows: e1, e2 and e3 pending with two attempts and an old error,
// and fuera untouched and left out of the batch.
TEST_F(Subida, AplicarRespuesta) {
    struct Caso {
        const char* nombre;
        std::string respuesta;
        std::vector<std::string> esperado;  // id|estado|intentos|ultimo_error|enviado_en
    };
    const std::string T = "2025-03-08T10:00:00.000Z";
    // Rejections are applied after acceptances, so an id in both lists ends as rechazado but keeps
    // the sending time it was just given. Each rejection adds one attempt even when the id
    // repeats: e2 goes from 2 to 4 and keeps the last reason, "b". Accepting clears the error and
    // leaves the attempts at 2.
    const Caso casos[] = {
        {"aceptados y duplicados se envian y limpian el error; intentos no cambia",
         R"({"aceptados":["e1"],"duplicados":["e2"],"rechazados":[]})",
         {"e1|enviado|2|-|" + T, "e2|enviado|2|-|" + T, "e3|pendiente|2|caída|-", "fuera|pendiente|0|-|-"}},
        {"listas vacias no tocan nada", R"({"aceptados":[],"duplicados":[],"rechazados":[]})",
         {"e1|pendiente|2|caída|-", "e2|pendiente|2|caída|-", "e3|pendiente|2|caída|-", "fuera|pendiente|0|-|-"}},
        {"rechazo sin id no cambia nada; con id rechaza y suma uno",
         R"({"aceptados":[],"duplicados":[],"rechazados":[{"motivo":"x"},{"id":null,"motivo":"y"},{"id":"e3","motivo":"malo"}]})",
         {"e1|pendiente|2|caída|-", "e2|pendiente|2|caída|-", "e3|rechazado|3|malo|-", "fuera|pendiente|0|-|-"}},
        {"aceptado y rechazado termina rechazado; un rechazo repetido suma dos",
         R"({"aceptados":["e1"],"duplicados":[],"rechazados":[{"id":"e1","motivo":"no"},{"id":"e2","motivo":"a"},{"id":"e2","motivo":"b"}]})",
         {"e1|rechazado|3|no|" + T, "e2|rechazado|4|b|-", "e3|pendiente|2|caída|-", "fuera|pendiente|0|-|-"}},
        {"ids que no estaban en el lote se ignoran",
         R"({"aceptados":["fuera","nadie"],"duplicados":["fuera"],"rechazados":[{"id":"fuera","motivo":"x"}]})",
         {"e1|pendiente|2|caída|-", "e2|pendiente|2|caída|-", "e3|pendiente|2|caída|-", "fuera|pendiente|0|-|-"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        tienda.ejecutar("DELETE FROM outbox");
        for (const char* id : {"e1", "e2", "e3"}) fila(id, "2025-03-07T12:00:00.000Z");
        fila("fuera", "2025-03-07T12:00:00.000Z");
        tienda.ejecutar("UPDATE outbox SET intentos = 2, ultimo_error = 'caída' WHERE id <> 'fuera'");
        auto respuesta = registros::leer_de_texto<RespuestaApi>(c.respuesta);
        ASSERT_TRUE(respuesta) << respuesta.error();
        // The last argument is the batch that was sent. Ids outside it are skipped even if the row
        // exists, as fuera does, so a reply cannot change rows that were not part of the request.
        auto r = aplicar_respuesta(tienda.base(), *respuesta, T, {"e1", "e2", "e3"});
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(filas(), c.esperado);
    }
}

// A rejection does not look at the current state: a row already enviado turns into rechazado and
// its attempts go from 0 to 1. The sending time stays a dash because the row was inserted without
// one.
TEST_F(Subida, UnRechazoTambienCambiaUnaFilaYaEnviada) {
    fila("e1", "2025-03-07T12:00:00.000Z", "{}", "enviado");
    auto r = aplicar_respuesta(tienda.base(), RespuestaApi{{}, {}, {Rechazo{"e1", "tarde"}}}, "t", {"e1"});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(filas(), (std::vector<std::string>{"e1|rechazado|1|tarde|-"}));
}

TEST_F(Subida, UnaRespuestaQueFallaNoAplicaNada) {
    for (const char* id : {"e1", "e2", "e3"}) fila(id, "2025-03-07T12:00:00.000Z");
    // The trigger fails on e3, the last id, when e1 and e2 may already have been updated.
    // RAISE(ABORT) takes back only its own statement, so earlier updates disappear only if the
    // whole reply shares one transaction.
    tienda.ejecutar("CREATE TEMP TRIGGER falla BEFORE UPDATE ON outbox WHEN OLD.id = 'e3'"
                    " BEGIN SELECT RAISE(ABORT, 'falla provocada'); END");
    const auto antes = tienda.volcado();
    auto r = aplicar_respuesta(tienda.base(), RespuestaApi{{"e1", "e2", "e3"}, {}, {}}, "t", {"e1", "e2", "e3"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "falla provocada");
    EXPECT_EQ(tienda.volcado(), antes);
}

TEST_F(Subida, AnotarFalloMarcaEnOrdenYSeDetieneEnElPrimerError) {
    for (const char* id : {"e1", "e2", "e3"}) fila(id, "2025-03-07T12:00:00.000Z");
    // Each mention counts, so e2, listed twice, ends with two attempts. The rows stay pending,
    // which is what lets leer_pendientes pick them up again.
    anotar_fallo_envio(tienda.base(), {"e2", "e1", "e2"}, "connection failed");
    EXPECT_EQ(filas(), (std::vector<std::string>{"e1|pendiente|1|connection failed|-", "e2|pendiente|2|connection failed|-",
                                                 "e3|pendiente|0|-|-"}));
    tienda.ejecutar("CREATE TEMP TRIGGER falla BEFORE UPDATE ON outbox WHEN OLD.id = 'e2'"
                    " BEGIN SELECT RAISE(ABORT, 'falla provocada'); END");
    anotar_fallo_envio(tienda.base(), {"e1", "e2", "e3"}, "timeout: x");
    // Unlike a reply, a failure note is not all or nothing: e1 keeps its new mark, e2 stays as it
    // was because its update was refused, and e3 is never reached. The call returns no error here,
    // so only the rows tell how far it got.
    EXPECT_EQ(filas(), (std::vector<std::string>{"e1|pendiente|2|timeout: x|-", "e2|pendiente|2|connection failed|-",
                                                 "e3|pendiente|0|-|-"}));
}

}  // namespace
}  // namespace pos
