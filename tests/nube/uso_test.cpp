// Usage events and their summary, worked examples on a till in Santiago.

#include "nube/uso.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "apoyo/tienda.hpp"

namespace pos {
namespace {

using nlohmann::json;

// Local days as a till in Chile sees them; in March 2025 Santiago is at UTC-3.
class ZonaSantiago {
public:
    ZonaSantiago() {
        if (const char* tz = std::getenv("TZ")) antes_ = tz;
        ::setenv("TZ", "America/Santiago", 1);
        ::tzset();
    }
    ~ZonaSantiago() {
        if (antes_) {
            ::setenv("TZ", antes_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> antes_;
};

class Uso : public ::testing::Test {
protected:
    void evento(const std::string& nombre, const std::string& ocurrido_en, const json& propiedades = json::object()) {
        auto r = registrar_evento(tienda.base(), Evento{nombre, ocurrido_en, propiedades});
        ASSERT_TRUE(r) << r.error();
    }
    std::int64_t numero(const std::string& sql) { return tienda.contar(sql); }
    // The outbox's summaries: instant, terminal and body, in the order queued.
    std::vector<std::tuple<std::string, std::string, json>> resumenes() {
        auto f = tienda.base().filas<std::string, std::string, std::string>(
            "SELECT ocurrido_en, terminal, cuerpo FROM outbox WHERE tipo = 'uso.resumen' ORDER BY rowid");
        if (!f) throw std::runtime_error(f.error());
        std::vector<std::tuple<std::string, std::string, json>> v;
        for (auto& [o, t, c] : *f) v.emplace_back(o, t, json::parse(c));
        return v;
    }
    std::int64_t resumir() {
        auto r = resumir_uso(tienda.base());
        if (!r) throw std::runtime_error(r.error());
        return *r;
    }

    ZonaSantiago zona;
    prueba::Tienda tienda;
};

TEST_F(Uso, RegistrarGuardaLasPropiedadesCompactasYOrdenadas) {
    evento("caja.venta_registrada", "2025-03-07T12:00:00.000Z",
           json::parse(R"({"b":1,"a":{"d":[{"z":1,"y":2}],"c":"ñ"},"m":1.5})"));
    evento("sin.validar", "cualquier cosa");
    auto f = tienda.base().filas<std::int64_t, std::string, std::string, std::string, std::int64_t>(
        "SELECT id, nombre, ocurrido_en, propiedades, enviado FROM eventos_uso ORDER BY id");
    ASSERT_TRUE(f) << f.error();
    ASSERT_EQ(f->size(), 2u);
    EXPECT_EQ(std::get<3>((*f)[0]), R"({"a":{"c":"ñ","d":[{"y":2,"z":1}]},"b":1,"m":1.5})");
    EXPECT_EQ(std::get<4>((*f)[0]), 0);
    EXPECT_EQ(std::get<2>((*f)[1]), "cualquier cosa");
    EXPECT_EQ(std::get<3>((*f)[1]), "{}");
    EXPECT_LT(std::get<0>((*f)[0]), std::get<0>((*f)[1]));
    EXPECT_EQ(numero("SELECT COUNT(*) FROM outbox"), 0);
}

TEST_F(Uso, SinEventosNoSeEscribeNada) {
    const auto antes = tienda.volcado();
    EXPECT_EQ(resumir(), 0);
    EXPECT_EQ(tienda.volcado(), antes);
}

TEST_F(Uso, ContarPorDiaLocalNombreYPropiedades) {
    // Three alike and one different on the local day 7 March (its last minute is already the
    // 8th in UTC); the same properties with their keys in another order count together.
    evento("caja.venta_registrada", "2025-03-07T15:00:00.000Z", {{"medio", "efectivo"}, {"lineas", 2}});
    evento("caja.venta_registrada", "2025-03-08T02:59:00.000Z", {{"lineas", 2}, {"medio", "efectivo"}});
    evento("caja.venta_registrada", "2025-03-07T03:00:00.000Z", json::parse(R"({"medio":"efectivo","lineas":2})"));
    evento("caja.venta_registrada", "2025-03-07T16:00:00.000Z", {{"medio", "debito"}, {"lineas", 1}});
    // 23:59 local on the 6th shares its UTC date with the events above.
    evento("caja.abierta", "2025-03-07T02:59:59.999Z");
    // Later name of the same day sorts after.
    evento("ventas.abierta", "2025-03-07T12:00:00.000Z");
    tienda.configurar("terminal", "CAJA07");

    EXPECT_EQ(resumir(), 6);
    const auto r = resumenes();
    ASSERT_EQ(r.size(), 1u);
    const auto& [instante, terminal, cuerpo] = r[0];
    EXPECT_EQ(instante, "2025-03-08T02:59:00.000Z");  // the latest instant covered
    EXPECT_EQ(terminal, "CAJA07");
    EXPECT_EQ(cuerpo, json::parse(R"({"conteos":[
        {"cantidad":1,"fecha":"2025-03-06","nombre":"caja.abierta","propiedades":{}},
        {"cantidad":1,"fecha":"2025-03-07","nombre":"caja.venta_registrada","propiedades":{"lineas":1,"medio":"debito"}},
        {"cantidad":3,"fecha":"2025-03-07","nombre":"caja.venta_registrada","propiedades":{"lineas":2,"medio":"efectivo"}},
        {"cantidad":1,"fecha":"2025-03-07","nombre":"ventas.abierta","propiedades":{}}]})"));
    EXPECT_EQ(numero("SELECT COUNT(*) FROM eventos_uso WHERE enviado = 1"), 6);
    // The body is stored with every key in byte order.
    const std::string guardado = *tienda.base().valor<std::string>("SELECT cuerpo FROM outbox");
    EXPECT_EQ(guardado.rfind(R"({"conteos":[{"cantidad":1,"fecha":"2025-03-06","nombre":"caja.abierta","propiedades":{}},)", 0),
              0u) << guardado;
    // Nothing left: the next summary writes nothing.
    EXPECT_EQ(resumir(), 0);
    EXPECT_EQ(resumenes().size(), 1u);
}

TEST_F(Uso, PropiedadesIlegiblesYTerminalPorDefecto) {
    evento("a", "2025-03-07T12:00:00.000Z", {{"x", 1}});
    tienda.ejecutar("INSERT INTO eventos_uso (nombre, ocurrido_en, propiedades) VALUES ('a', '2025-03-07T12:00:01.000Z', 'roto')");
    EXPECT_EQ(resumir(), 2);
    const auto r = resumenes();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::get<1>(r[0]), "CAJA01");
    EXPECT_EQ(std::get<2>(r[0]), json::parse(R"({"conteos":[
        {"cantidad":1,"fecha":"2025-03-07","nombre":"a","propiedades":{}},
        {"cantidad":1,"fecha":"2025-03-07","nombre":"a","propiedades":{"x":1}}]})"));
}

TEST_F(Uso, SeisMilEventosEnDosResumenes) {
    tienda.ejecutar("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)"
                    " INSERT INTO eventos_uso (nombre, ocurrido_en, propiedades)"
                    " SELECT 'caja.tecla', strftime('%Y-%m-%dT%H:%M:%S.000Z', '2025-03-07 12:00:00', '+' || i || ' seconds'), '{}'"
                    " FROM n");
    EXPECT_EQ(resumir(), 5000);
    EXPECT_EQ(numero("SELECT MAX(id) FROM eventos_uso WHERE enviado = 1"), 5000);
    EXPECT_EQ(numero("SELECT MIN(id) FROM eventos_uso WHERE enviado = 0"), 5001);
    EXPECT_EQ(resumir(), 1000);
    const auto r = resumenes();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(std::get<0>(r[0]), "2025-03-07T13:23:20.000Z");  // the 5000th second
    EXPECT_EQ(std::get<2>(r[0])["conteos"][0]["cantidad"], 5000);
    EXPECT_EQ(std::get<2>(r[1])["conteos"][0]["cantidad"], 1000);
}

// Mended: an instant SQLite cannot read as a date used to fail every summary for as long as
// its row stayed among the oldest 5000. It is now marked with the rest and counted nowhere.
TEST_F(Uso, UnInstanteIlegibleNoDetieneLosResumenes) {
    evento("a", "ayer por la tarde");
    evento("a", "2025-03-07T12:00:00.000Z");
    evento("b", "zzz");
    EXPECT_EQ(resumir(), 3);
    auto r = resumenes();
    ASSERT_EQ(r.size(), 1u);
    // "zzz" sorts after every real instant, yet the summary keeps the latest readable one.
    EXPECT_EQ(std::get<0>(r[0]), "2025-03-07T12:00:00.000Z");
    EXPECT_EQ(std::get<2>(r[0]), json::parse(R"({"conteos":[{"cantidad":1,"fecha":"2025-03-07","nombre":"a","propiedades":{}}]})"));
    EXPECT_EQ(numero("SELECT COUNT(*) FROM eventos_uso WHERE enviado = 0"), 0);

    // Only unreadable ones: marked, and no summary with nothing to count.
    evento("c", "mañana");
    EXPECT_EQ(resumir(), 1);
    EXPECT_EQ(resumenes().size(), 1u);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM eventos_uso WHERE enviado = 0"), 0);

    evento("d", "2025-03-09T12:00:00.000Z");
    EXPECT_EQ(resumir(), 1);
    EXPECT_EQ(resumenes().size(), 2u);
}

TEST_F(Uso, UnResumenQueFallaNoMarcaNiEncolaNada) {
    evento("a", "2025-03-07T12:00:00.000Z");
    tienda.ejecutar("CREATE TEMP TRIGGER falla BEFORE INSERT ON outbox BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    const auto antes = tienda.volcado();
    auto r = resumir_uso(tienda.base());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "disco lleno");
    EXPECT_EQ(tienda.volcado(), antes);
}

}  // namespace
}  // namespace pos
