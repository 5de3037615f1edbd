// The synchronisation status and the usage-event command, through the dispatcher.

#include "nube/estado_sincronizacion.hpp"

#include <gtest/gtest.h>

#include "apoyo/estado.hpp"

namespace pos {
namespace {

using nlohmann::json;
using prueba::err;
using prueba::ok;

// Each test gets its own state, fills the outbox by hand and compares the full answer of a
// command, so an added or renamed key fails too.
class EstadoSinc : public ::testing::Test {
protected:
    // Writes the row straight into the table, so a test can pair any state with any times and
    // error. An error or sending time left out is stored as null. ASSERT_TRUE leaves only this
    // helper when it fails; the calling test goes on.
    void fila(const std::string& id, const std::string& ocurrido_en, const std::string& estado,
              const std::optional<std::string>& error = std::nullopt,
              const std::optional<std::string>& enviado_en = std::nullopt) {
        auto base = p.base();
        auto r = base->ejecutar("INSERT INTO outbox (id, tipo, version, terminal, ocurrido_en, cuerpo, estado,"
                                " ultimo_error, enviado_en) VALUES (?1, 'venta.registrada', 1, 'CAJA01', ?2, '{}', ?3, ?4, ?5)",
                                id, ocurrido_en, estado, error, enviado_en);
        ASSERT_TRUE(r) << r.error();
    }
    // Setting the connection is all it takes for "configurada" to turn true; nothing is contacted.
    void conectar() { *p.estado().nube.tomar() = ConexionNube{"https://nube.ejemplo", "secreto"}; }

    prueba::EstadoPrueba p;
};

TEST_F(EstadoSinc, BandejaVaciaConYSinConexion) {
    EXPECT_EQ(p.pedir("estado_sincronizacion"),
              ok(R"({"configurada":false,"pendientes":0,"rechazados":0,"ultimoError":null,"ultimoEnvio":null})"));
    conectar();
    // Extra keys in the arguments change nothing.
    EXPECT_EQ(p.pedir("estado_sincronizacion", {{"x", 1}}),
              ok(R"({"configurada":true,"pendientes":0,"rechazados":0,"ultimoError":null,"ultimoEnvio":null})"));
}

// Three rules meet here. The error shown is that of the newest pending row that has one: e at
// 12:00 wins over d at 11:00, while c is refused and f has no error. The last sending is the
// greatest enviado_en, 11:00 from b. Pending counts d, e and f, whether they failed or not.
TEST_F(EstadoSinc, CuentasErrorMasNuevoYUltimoEnvio) {
    conectar();
    fila("a", "2025-03-07T10:00:00.000Z", "enviado", std::nullopt, "2025-03-07T10:00:05.000Z");
    fila("b", "2025-03-07T10:01:00.000Z", "enviado", std::nullopt, "2025-03-07T11:00:00.000Z");
    // A refusal counts apart and its reason is not a pending error.
    fila("c", "2025-03-07T12:30:00.000Z", "rechazado", "motivo del rechazo");
    fila("d", "2025-03-07T11:00:00.000Z", "pendiente", "connection failed");
    fila("e", "2025-03-07T12:00:00.000Z", "pendiente", "http status: 503");
    // A newer pending event that never failed hides nothing.
    fila("f", "2025-03-07T12:10:00.000Z", "pendiente");
    EXPECT_EQ(p.pedir("estado_sincronizacion"),
              ok(R"({"configurada":true,"pendientes":3,"rechazados":1,"ultimoError":"http status: 503",)"
                 R"("ultimoEnvio":"2025-03-07T11:00:00.000Z"})"));
}

// The order matters: the cloud lock breaks first, while the counts can still be read, and the one
// pending row shows that they are. Once the database lock is broken too, both commands answer with
// the same error.
TEST_F(EstadoSinc, CerrojosRotos) {
    conectar();
    fila("a", "2025-03-07T10:00:00.000Z", "pendiente");
    // A broken cloud lock reads as no connection, not as an error.
    prueba::romper(p.estado().nube);
    EXPECT_EQ(p.pedir("estado_sincronizacion"),
              ok(R"({"configurada":false,"pendientes":1,"rechazados":0,"ultimoError":null,"ultimoEnvio":null})"));
    prueba::romper(p.estado().base);
    EXPECT_EQ(p.pedir("estado_sincronizacion"), err("La base local quedó bloqueada"));
    EXPECT_EQ(p.pedir("registrar_evento", {{"evento", {{"nombre", "a"}, {"ocurridoEn", "t"}, {"propiedades", json::object()}}}}),
              err("La base local quedó bloqueada"));
}

TEST_F(EstadoSinc, RegistrarEvento) {
    EXPECT_EQ(p.pedir("registrar_evento", {{"evento", {{"nombre", "caja.abierta"}, {"ocurridoEn", "2025-03-07T12:00:00.000Z"},
                                                       {"propiedades", {{"b", {{"d", 1}, {"c", 2}}}, {"a", true}}}}}}),
              ok("null"));
    // One case for each depth of failure: the whole argument missing, a field missing inside it,
    // and a field of the wrong type. The messages are compared whole, so their wording is part of
    // the contract.
    const struct {
        json args;
        const char* error;
    } malos[] = {
        {json::object(), "invalid args `evento` for command `registrar_evento`: command registrar_evento missing required key evento"},
        {{{"evento", {{"nombre", "a"}, {"ocurridoEn", "t"}}}},
         "invalid args `evento` for command `registrar_evento`: missing field `propiedades`"},
        {{{"evento", {{"nombre", "a"}, {"ocurridoEn", "t"}, {"propiedades", json::array()}}}},
         "invalid args `evento` for command `registrar_evento`: invalid type: sequence, expected a map"},
    };
    for (const auto& m : malos) EXPECT_EQ(p.pedir("registrar_evento", m.args), err(m.error)) << m.args;
    // A single row after four calls shows that the three refused ones stored nothing.
    auto base = p.base();
    auto f = base->filas<std::string, std::string, std::string>("SELECT nombre, ocurrido_en, propiedades FROM eventos_uso");
    ASSERT_TRUE(f) << f.error();
    ASSERT_EQ(f->size(), 1u);
    EXPECT_EQ(std::get<0>((*f)[0]), "caja.abierta");
    EXPECT_EQ(std::get<1>((*f)[0]), "2025-03-07T12:00:00.000Z");
    // The properties are stored as compact text with keys sorted at every level: they went in as
    // b, a and d, c and come out as a, b and c, d.
    EXPECT_EQ(std::get<2>((*f)[0]), R"({"a":true,"b":{"c":2,"d":1}})");
}

}  // namespace
}  // namespace pos
