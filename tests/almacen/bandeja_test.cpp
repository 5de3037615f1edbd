/*
 * Exercises the event outbox and the local settings reader against a real database file prepared
 * in a temporary directory. The tests write through the public functions and then query the tables
 * directly, so they pin down the stored form as well as the answers. They cover the exact JSON
 * text of an event, the order of events queued at one instant, and the undoing of an operation
 * whose event cannot be written.
 */
#include "almacen/bandeja.hpp"

#include <gtest/gtest.h>

#include "almacen/configuracion_local.hpp"
#include "almacen/preparar.hpp"
#include "apoyo/temporal.hpp"
#include "json_texto.hpp"
#include "plataforma/reloj.hpp"

namespace pos::almacen {
namespace {

// GoogleTest builds a new fixture for each test, so each one starts from its own freshly prepared
// base and leaves nothing to the next.
class Bandeja : public ::testing::Test {
protected:
    void SetUp() override {
        auto b = almacen::Base::abrir(dir.archivo("pos.db"));
        ASSERT_TRUE(b) << b.error();
        base.emplace(std::move(*b));
        auto r = almacen::preparar_base(*base);
        ASSERT_TRUE(r) << r.error();
    }
    // Declared before the base on purpose: members are destroyed in reverse order, so the base is
    // gone before the directory that holds its file.
    prueba::DirectorioTemporal dir;
    std::optional<almacen::Base> base;
};

TEST_F(Bandeja, LeerConfiguracionLocal) {
    ASSERT_TRUE(base->ejecutar("INSERT INTO configuracion_local (clave, valor) VALUES (?1, ?2), (?3, ?4)",
                               "credencial", "abc", "vacia", ""));
    // A stored empty value must stay distinct from a missing key, and keys differ by case.
    const std::pair<const char*, std::optional<std::string>> casos[] = {
        {"credencial", "abc"}, {"vacia", ""}, {"falta", std::nullopt}, {"CREDENCIAL", std::nullopt}};
    for (const auto& [clave, esperado] : casos) {
        auto r = leer_configuracion_local(*base, clave);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, esperado) << clave;
    }
    // Without the table the read must fail with SQLite's own message, not answer "no such key".
    ASSERT_TRUE(base->ejecutar_lote("DROP TABLE configuracion_local"));
    auto sin_tabla = leer_configuracion_local(*base, "credencial");
    ASSERT_FALSE(sin_tabla);
    EXPECT_EQ(sin_tabla.error(), "no such table: configuracion_local");
}

TEST_F(Bandeja, EncolarEventoEscribeElCuerpoOrdenadoYPendiente) {
    // The keys are out of order at both levels, and the text mixes quotes, a line break, a tab, a
    // slash and accented letters. The stored body must be compact with sorted keys, keep the null,
    // and leave the slash and the accents unescaped.
    const Json cuerpo = Json::parse(
        R"({"zeta":{"b":2,"a":"x"},"nombre":"Ñandú \"grande\"\n\tlínea / fin","lista":[{"y":1,"x":null}],"ok":true})");
    auto r = almacen::transaccion(*base, [&] {
        return encolar_evento(*base, "venta.registrada", 1, "CAJA01", "2025-03-07T18:04:09.250Z", cuerpo);
    });
    ASSERT_TRUE(r) << r.error();
    auto fila = base->fila<std::string, std::string, std::int64_t, std::string, std::string, std::string, std::string,
                           std::int64_t, std::optional<std::string>, std::optional<std::string>>(
        "SELECT id, tipo, version, terminal, ocurrido_en, cuerpo, estado, intentos, ultimo_error, enviado_en FROM outbox");
    ASSERT_TRUE(fila) << fila.error();
    auto& [id, tipo, version, terminal, ocurrido, texto, estado, intentos, error, enviado] = *fila;
    EXPECT_EQ(id.size(), 36u);
    // In the 8-4-4-4-12 layout of a UUID, index 14 is the first digit of the third group, which
    // carries the version.
    EXPECT_EQ(id[14], '7');
    EXPECT_EQ(tipo, "venta.registrada");
    EXPECT_EQ(version, 1);
    EXPECT_EQ(terminal, "CAJA01");
    EXPECT_EQ(ocurrido, "2025-03-07T18:04:09.250Z");
    EXPECT_EQ(texto,
              "{\"lista\":[{\"x\":null,\"y\":1}],\"nombre\":\"Ñandú \\\"grande\\\"\\n\\tlínea / fin\","
              "\"ok\":true,\"zeta\":{\"a\":\"x\",\"b\":2}}");
    EXPECT_EQ(estado, "pendiente");
    EXPECT_EQ(intentos, 0);
    EXPECT_FALSE(error);
    EXPECT_FALSE(enviado);
}

// With equal instants only the id decides the order, so this holds only if ids made in quick
// succession keep increasing.
TEST_F(Bandeja, DosEventosDelMismoInstanteQuedanEnOrdenDeEncolado) {
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(encolar_evento(*base, "caja.movimiento", 1, "CAJA01", "2025-03-07T18:04:09.250Z", Json{{"n", n}}));
    }
    auto orden = base->filas<std::string>("SELECT cuerpo FROM outbox ORDER BY ocurrido_en, id");
    ASSERT_TRUE(orden);
    EXPECT_EQ(*orden, (std::vector<std::tuple<std::string>>{{"{\"n\":0}"}, {"{\"n\":1}"}, {"{\"n\":2}"}}));
}

TEST_F(Bandeja, UnEventoQueNoSeEscribeDeshaceLosDatosDeSuOperacion) {
    // The trigger makes every insert into outbox fail, standing in for a full disk, while other
    // tables still accept writes.
    ASSERT_TRUE(base->ejecutar_lote(
        "CREATE TEMP TRIGGER outbox_lleno BEFORE INSERT ON outbox BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    auto r = almacen::transaccion(*base, [&]() -> Hecho {
        POS_PROPAGAR(base->ejecutar("INSERT INTO configuracion_local (clave, valor) VALUES ('terminal', 'CAJA02')"));
        return encolar_evento(*base, "uso.resumen", 1, "CAJA02", "2025-03-07T18:04:09.250Z", Json::object());
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "database or disk is full");
    // The setting had already been inserted when the event failed, so a count of zero shows that
    // the transaction took it back.
    EXPECT_EQ(*base->valor<std::int64_t>("SELECT count(*) FROM configuracion_local"), 0);
    EXPECT_EQ(*base->valor<std::int64_t>("SELECT count(*) FROM outbox"), 0);
}

}  // namespace
}  // namespace pos::almacen
