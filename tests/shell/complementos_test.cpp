/*
 * Drives the window's plugin commands for updating and restarting from request to reply, with a
 * fake network, a recorded event sink and a counter in place of a real restart. Each test
 * publishes a manifest and package in the fake client, sends a command through pedir and compares
 * the JSON or error text that comes back. A check returns a resource id, and the install command
 * needs that id, so the two must run in this order. Access control runs on the same path and
 * refuses a command before it has an effect.
 */
#include "shell/complementos.hpp"

#include <fstream>
#include <future>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoyo/firma.hpp"
#include "apoyo/temporal.hpp"
#include "json_texto.hpp"

namespace pos::shell {
namespace {

using Json = nlohmann::json;

// Turns the reply callback into a future, so a test can wait for an answer whichever thread
// delivers it.
class CanalPrueba final : public CanalRespuesta {
public:
    // Call it once per channel; a promise gives out its future a single time and throws on a
    // second request.
    std::future<std::pair<bool, std::string>> futuro() { return promesa_.get_future(); }

protected:
    // A second answer to the same request would make set_value throw, so double replies do not
    // pass unnoticed.
    void entregar(bool ok, std::string cuerpo) override { promesa_.set_value({ok, std::move(cuerpo)}); }

private:
    std::promise<std::pair<bool, std::string>> promesa_;
};

class ClienteFalso final : public ClienteHttps {
public:
    std::map<std::string, RespuestaHttp> respuestas;
    Resultado<RespuestaHttp> obtener(const std::string& url,
                                                   const Progreso* progreso) override {
        auto it = respuestas.find(url);
        if (it == respuestas.end()) return fallo("no route to " + url);
        if (progreso) {
            // Both callbacks are called without a test, so a caller that passes a Progreso must
            // set both. The body is reported as a single chunk.
            progreso->inicio(it->second.cuerpo.size());
            progreso->trozo(it->second.cuerpo.size());
        }
        return it->second;
    }
    Resultado<RespuestaHttp> pedir(const PeticionHttps& p) override { return fallo("no route to " + p.url); }
};

constexpr const char* kPaquete = "https://api.mercavanti.com/descargas/mercavanti-pos-0.3.0";

class ComplementosTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto ctx = crear_contexto_aplicacion({});
        ASSERT_TRUE(ctx) << ctx.error();
        // The embedded public key is replaced by the test key, so packages signed here verify.
        // This and the copy of the feed address must come before the context is moved into the
        // application.
        ctx->actualizador.pubkey = clave.publica();
        feed = ctx->actualizador.endpoints.at(0);
        app = std::make_shared<Aplicacion>(std::move(*ctx));

        ejecutable = dir.ruta() / "mercavanti-pos";
        std::ofstream(ejecutable) << "viejo";
        auto falso = std::make_unique<ClienteFalso>();
        // The raw pointer is taken before ownership moves to the plugins object. It lets tests
        // change the answers later and is valid as long as that object keeps its client.
        cliente = falso.get();
        Complementos::Dependencias dep;
        dep.cliente = std::move(falso);
        dep.ejecutable = ejecutable;
        dep.emitir = [this](std::int64_t canal, std::string evento) {
            // The lock keeps appends apart if events arrive from different threads.
            std::lock_guard<std::mutex> l(mutex);
            eventos.push_back(std::to_string(canal) + " " + evento);
        };
        // Counts the request and reports success, so the test process itself is not restarted.
        dep.reiniciar = [this] {
            ++reinicios;
            return Hecho{};
        };
        complementos = std::make_unique<Complementos>(std::move(dep));
    }

    // Sends one command and blocks until it is answered. The channel stays alive in this function,
    // so a command that never replies makes the test hang instead of fail. The defaults are the
    // main window and a local page, the pair that has grants.
    std::pair<bool, std::string> pedir(const std::string& nombre, Json args = Json::object(),
                                       std::string_view ventana = "main", bool local = true) {
        auto canal = std::make_shared<CanalPrueba>();
        auto futuro = canal->futuro();
        complementos->atender(*app, ventana, local, Peticion{nombre, Carga(std::move(args)), canal});
        return futuro.get();
    }

    // The served bytes and the signed bytes are separate arguments: equal values give a good
    // package, different ones a package that must be refused. Publishing again overwrites both
    // answers.
    void publicar(const std::string& version, const std::string& paquete, const std::string& firmado) {
        Json m = {{"version", version},
                  {"platforms", {{"linux-x86_64", {{"url", kPaquete}, {"signature", clave.firmar(firmado)}}}}}};
        cliente->respuestas[feed] = {200, m.dump()};
        cliente->respuestas[kPaquete] = {200, paquete};
    }

    prueba::ClaveFirma clave;
    prueba::DirectorioTemporal dir;
    std::filesystem::path ejecutable;
    std::string feed;
    std::shared_ptr<Aplicacion> app;
    ClienteFalso* cliente = nullptr;
    std::unique_ptr<Complementos> complementos;
    std::mutex mutex;
    std::vector<std::string> eventos;
    int reinicios = 0;
};

TEST_F(ComplementosTest, TheCheckOffersAHandleWithTheNewVersion) {
    publicar("0.3.0", "nuevo", "nuevo");
    auto [ok, cuerpo] = pedir("plugin:updater|check");
    ASSERT_TRUE(ok) << cuerpo;
    const Json oferta = Json::parse(cuerpo);
    EXPECT_EQ(oferta["version"], "0.3.0");
    EXPECT_EQ(oferta["currentVersion"], "0.2.2");
    // The published manifest has no notes, and the page must receive an explicit null for them.
    EXPECT_TRUE(oferta["body"].is_null());
    EXPECT_TRUE(oferta["rid"].is_number_integer());

    publicar("0.2.2", "igual", "igual");
    // With nothing newer the command still succeeds, and its body is the JSON text null.
    EXPECT_EQ(pedir("plugin:updater|check"), std::pair(true, std::string("null")));
}

TEST_F(ComplementosTest, DownloadAndInstallReportsProgressAndReplaces) {
    publicar("0.3.0", "nuevo", "nuevo");
    const Json oferta = Json::parse(pedir("plugin:updater|check").second);
    auto r = pedir("plugin:updater|download_and_install", {{"onEvent", 9}, {"rid", oferta["rid"]}});
    ASSERT_TRUE(r.first) << r.second;
    EXPECT_EQ(r.second, "null");
    // Events are compared as whole strings, so key order and the channel number 9 matter. The
    // package nuevo is 5 bytes long and arrives as one chunk between start and finish.
    EXPECT_EQ(eventos, (std::vector<std::string>{R"(9 {"data":{"contentLength":5},"event":"Started"})",
                                                 R"(9 {"data":{"chunkLength":5},"event":"Progress"})",
                                                 R"(9 {"event":"Finished"})"}));
    std::ifstream f(ejecutable);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "nuevo");

    EXPECT_EQ(pedir("plugin:process|restart"), std::pair(true, std::string("null")));
    EXPECT_EQ(reinicios, 1);
}

TEST_F(ComplementosTest, ABadPackageIsRefusedAndNothingIsReplaced) {
    // One extra byte is served beyond what was signed.
    publicar("0.3.0", "nuevo!", "nuevo");
    const Json oferta = Json::parse(pedir("plugin:updater|check").second);
    EXPECT_EQ(pedir("plugin:updater|download_and_install", {{"onEvent", 1}, {"rid", oferta["rid"]}}),
              std::pair(false, std::string("The signature verification failed")));
    std::ifstream f(ejecutable);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "viejo");
    // A well-formed id that belongs to no offer reaches the lookup and gets its own message,
    // unlike the malformed ids below.
    EXPECT_EQ(pedir("plugin:updater|download_and_install", {{"onEvent", 1}, {"rid", 999}}),
              std::pair(false, std::string("resource id 999 is invalid")));
    const std::string sin_argumentos = "invalid args for command plugin:updater|download_and_install: it takes `onEvent` and `rid`";
    // The largest unsigned 64-bit number, a float with a whole value and an integer one past 64
    // bits are all refused as arguments, before any lookup.
    for (const Json& rid : {Json(18446744073709551615u), Json(1.0), leer_json("18446744073709551616")}) {
        EXPECT_EQ(pedir("plugin:updater|download_and_install", {{"onEvent", 1}, {"rid", rid}}),
                  std::pair(false, sin_argumentos))
            << rid;
    }
}

// MERCAVANTI_ACTUALIZACIONES: the check asks the feed given instead of the context's,
// and never falls back to the default when that one does not answer.
TEST_F(ComplementosTest, AFeedSetReplacesTheContextsFeed) {
    const std::string otro = "https://127.0.0.1:9/actualizaciones/pos/latest.json";
    // Builds a new plugins object around a new fake client and repoints cliente to it, since the
    // assignment destroys the old object. Events and restart are left unset because this test runs
    // just the check.
    auto nuevo = [&](std::optional<std::string> feed_dado) {
        auto falso = std::make_unique<ClienteFalso>();
        cliente = falso.get();
        Complementos::Dependencias dep;
        dep.cliente = std::move(falso);
        dep.ejecutable = ejecutable;
        dep.feed = std::move(feed_dado);
        complementos = std::make_unique<Complementos>(std::move(dep));
    };
    nuevo(otro);
    publicar("0.3.0", "nuevo", "nuevo");  // on the context's own feed: never asked
    auto [ok, cuerpo] = pedir("plugin:updater|check");
    EXPECT_FALSE(ok);
    // The given address has no answer yet, and the error names it, which shows where the request
    // went.
    EXPECT_NE(cuerpo.find(otro), std::string::npos) << cuerpo;

    // The same manifest now answers at the given address, so the address is all that differs
    // between failure and success.
    cliente->respuestas[otro] = cliente->respuestas[feed];
    std::tie(ok, cuerpo) = pedir("plugin:updater|check");
    ASSERT_TRUE(ok) << cuerpo;
    EXPECT_EQ(Json::parse(cuerpo)["version"], "0.3.0");
}

// Each request breaks one condition: a command without a grant, another window, and a page that is
// not local.
TEST_F(ComplementosTest, OnlyTheGrantedCommandsOfTheMainWindow) {
    EXPECT_EQ(pedir("plugin:process|exit"), std::pair(false, std::string("Command plugin:process|exit not allowed")));
    EXPECT_EQ(pedir("plugin:process|restart", Json::object(), "otra"),
              std::pair(false, std::string("Command plugin:process|restart not allowed")));
    EXPECT_EQ(pedir("plugin:updater|check", Json::object(), "main", /*local=*/false),
              std::pair(false, std::string("Command plugin:updater|check not allowed")));
    // The refused restart must not have reached the callback.
    EXPECT_EQ(reinicios, 0);
}

}  // namespace
}  // namespace pos::shell
