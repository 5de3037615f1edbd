/*
 * Checks how the cloud connection is resolved from two sources: the terminal's configuration and
 * the credential kept in the till's database. One database serves the whole table of cases, its
 * stored credential replaced before each. The last step drops the table itself and so has to stay
 * at the end.
 */
#include "inicio.hpp"

#include <gtest/gtest.h>

#include "almacen/preparar.hpp"
#include "apoyo/temporal.hpp"

namespace pos {
namespace {

// Turns the connection into a pair, which GoogleTest can compare and print field by field.
std::optional<std::pair<std::string, std::string>> como_par(const std::optional<ConexionNube>& c) {
    if (!c) return std::nullopt;
    return std::pair{c->apiUrl, c->credencial};
}

TEST(ResolverConexionNube, LaConfiguracionGanaYLaGuardadaSeUsaTalCual) {
    prueba::DirectorioTemporal dir;
    auto base = almacen::Base::abrir(dir.archivo("pos.db"));
    ASSERT_TRUE(base) << base.error();
    ASSERT_TRUE(almacen::preparar_base(*base));

    struct Caso {
        std::optional<std::string> guardada;  // "credencial" of configuracion_local
        std::optional<std::string> credencial;  // of the configuration
        std::optional<std::pair<std::string, std::string>> esperada;
    };
    const Caso casos[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "del-archivo", std::pair{"https://a", "del-archivo"}},
        {"guardada", "del-archivo", std::pair{"https://a", "del-archivo"}},
        {" guardada ", std::nullopt, std::pair{"https://a", " guardada "}},
        {"", std::nullopt, std::pair{"https://a", ""}},
    };
    for (const auto& caso : casos) {
        // Removes the previous case's row; a case whose `guardada` is nullopt then runs with no
        // row at all.
        ASSERT_TRUE(base->ejecutar("DELETE FROM configuracion_local"));
        if (caso.guardada) {
            ASSERT_TRUE(base->ejecutar("INSERT INTO configuracion_local (clave, valor) VALUES ('credencial', ?1)",
                                       *caso.guardada));
        }
        ConfigTerminal config;
        config.apiUrl = "https://a";
        config.credencial = caso.credencial;
        // With both present the configuration's "del-archivo" is expected; " guardada " must come
        // back with its spaces, untrimmed.
        EXPECT_EQ(como_par(resolver_conexion_nube(*base, config)), caso.esperada)
            << caso.guardada.value_or("-") << " / " << caso.credencial.value_or("-");
    }

    // Without the table: no credential, no error.
    ASSERT_TRUE(base->ejecutar_lote("DROP TABLE configuracion_local"));
    ConfigTerminal config;
    config.apiUrl = "https://a";
    EXPECT_EQ(resolver_conexion_nube(*base, config), std::nullopt);
}

}  // namespace
}  // namespace pos
