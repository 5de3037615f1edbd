/*
 * Pins the settings built into the program: identity, window, updater feed and key, and which
 * commands the page may call. The first three tests load the context from the embedded constants
 * and compare fields with fixed values, so a changed setting must be changed here too. The last
 * one feeds damaged copies of the same configuration to the parser and checks that the error names
 * the broken part.
 */
#include "shell/contexto.hpp"

#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoyo/firma.hpp"
#include "shell/activos_embebidos.hpp"
#include "shell/actualizador.hpp"

namespace pos::shell {
namespace {

using Json = nlohmann::json;

TEST(ContextoAplicacion, TheApplicationAndItsWindow) {
    // The real embedded assets are passed because their number is checked below; the other tests
    // get by with an empty set.
    auto r = crear_contexto_aplicacion(activos_embebidos());
    ASSERT_TRUE(r) << r.error();
    const ContextoAplicacion& c = *r;
    EXPECT_EQ(c.nombre, "Mercavanti POS");
    EXPECT_EQ(c.version, "0.2.2");
    EXPECT_EQ(c.identificador, "com.mercavanti.pos");
    EXPECT_EQ(c.identificador, kIdentificadorAplicacion);
    EXPECT_EQ(c.identificador.size(), 18u);
    EXPECT_EQ(c.politica_seguridad, "default-src 'self'; style-src 'self' 'unsafe-inline'");
    EXPECT_EQ(c.carpeta_frontend, "../dist");
    EXPECT_NE(c.direccion_desarrollo.find(":1420"), std::string::npos);
    EXPECT_EQ(c.iconos, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                  "icons/icon.icns", "icons/icon.ico"}));
    // A PNG file starts with a byte that is not text, followed by the letters PNG, so the
    // comparison skips the first byte.
    EXPECT_EQ(c.icono.substr(1, 3), "PNG");
    EXPECT_EQ(c.paquete.nombre_paquete, "mercavanti-pos");
    EXPECT_EQ(c.paquete.descripcion, "Mercavanti POS");
    EXPECT_TRUE(c.paquete.autores.empty());
    EXPECT_EQ(c.activos.entradas.size(), 12u);

    // Stops the test here if the list is not exactly one window, before the main window is read.
    ASSERT_EQ(c.ventanas.size(), 1u);
    const ConfigVentana& v = c.ventana_principal();
    EXPECT_EQ(v.etiqueta, "main");
    EXPECT_EQ(v.contenido, "index.html");
    EXPECT_EQ(v.titulo, "Mercavanti POS");
    EXPECT_EQ(std::pair(v.ancho, v.alto), std::pair(1280, 800));
    EXPECT_EQ(std::pair(v.ancho_minimo, v.alto_minimo), std::pair(1024, 700));
    EXPECT_TRUE(v.crear && v.visible && v.enfocar && v.redimensionable && v.maximizable && v.minimizable &&
                v.cerrable && v.decoraciones && v.sombra && v.en_barra_tareas && v.soltar_archivos);
    EXPECT_FALSE(v.maximizada || v.pantalla_completa || v.transparente || v.siempre_encima || v.siempre_debajo ||
                 v.contenido_protegido || v.teclas_zoom || v.extensiones || v.privada);
}

TEST(ContextoAplicacion, TheUpdaterSettings) {
    auto c = crear_contexto_aplicacion({});
    ASSERT_TRUE(c) << c.error();
    const ConfigActualizador& a = c->actualizador;
    ASSERT_EQ(a.endpoints.size(), 1u);
    // Length, start and end pin the address together: 58 characters less 8 for the scheme and 32
    // for the path leave 18 for the host.
    EXPECT_EQ(a.endpoints[0].size(), 58u);
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    EXPECT_EQ(a.endpoints[0].rfind("https://", 0), 0u);
    EXPECT_TRUE(a.endpoints[0].ends_with("/actualizaciones/pos/latest.json"));
    EXPECT_EQ(a.modo_instalacion, "passive");
    EXPECT_EQ(a.pubkey.size(), 152u);
    // The key reads as a key: a signature of another key fails on verification, not on form.
    prueba::ClaveFirma otra;
    auto r = shell::verificar_firma(a.pubkey, otra.firmar("x"), "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "The signature verification failed");
}

TEST(ContextoAplicacion, AccessControlGrantsThePageThreeShellCommands) {
    auto c = crear_contexto_aplicacion({});
    ASSERT_TRUE(c);
    struct Caso {
        std::string_view ventana;
        std::string_view comando;
        bool local;
        bool permitido;
    };
    // A grant needs window, command and local origin to match together. Names are compared
    // exactly: Main is not main, and plugin:updater|install gains nothing from the grant for
    // download_and_install.
    const Caso casos[] = {
        {"main", "plugin:updater|check", true, true},
        {"main", "plugin:updater|download_and_install", true, true},
        {"main", "plugin:process|restart", true, true},
        {"main", "plugin:process|exit", true, false},
        {"main", "plugin:updater|install", true, false},
        {"main", "plugin:window|close", true, false},
        {"main", "plugin:updater|check", false, false},  // a remote page gets nothing
        {"otra", "plugin:updater|check", true, false},
        {"Main", "plugin:process|restart", true, false},
    };
    for (const auto& k : casos) {
        EXPECT_EQ(c->permite(k.ventana, k.comando, k.local), k.permitido) << k.ventana << " " << k.comando;
    }
}

TEST(ContextoAplicacion, ABrokenConstantStopsWithItsName) {
    // Starting from the valid embedded configuration means that each case fails because of its one
    // change.
    const Json conf = Json::parse(configuracion_embebida());
    const std::string caps(capacidades_embebidas());
    struct Caso {
        std::function<void(Json&)> romper;
        std::string error;
    };
    // The cases cover a bad value, an address without a scheme, a missing section, a wrong type
    // and an empty list. The text for the wrong type ends after the colon because the detail that
    // follows is not pinned.
    const Caso casos[] = {
        {[](Json& j) { j["version"] = "0.2"; }, "invalid version `0.2`"},
        {[](Json& j) { j["build"]["devUrl"] = "localhost:1420"; }, "aplicacion.json: `build.devUrl` is not a URL: localhost:1420"},
        {[](Json& j) { j["app"].erase("security"); }, "aplicacion.json: missing `app.security`"},
        {[](Json& j) { j["app"]["windows"][0]["width"] = "ancho"; }, "aplicacion.json: app.windows: "},
        {[](Json& j) { j["app"]["windows"] = Json::array(); }, "aplicacion.json: `app.windows` lists no window"},
    };
    for (const auto& k : casos) {
        // A fresh copy per case, so that one damage does not carry over to the next.
        Json roto = conf;
        k.romper(roto);
        auto r = leer_contexto_aplicacion(roto.dump(), caps, {});
        ASSERT_FALSE(r) << k.error;
        // Compares just as many characters as the case gives, so it is a prefix match.
        EXPECT_EQ(r.error().substr(0, k.error.size()), k.error);
    }
    // The configuration is intact here, so the refusal comes from the unfinished capabilities text
    // alone.
    EXPECT_FALSE(leer_contexto_aplicacion(conf.dump(), "{", {}));
}

}  // namespace
}  // namespace pos::shell
