// Users, sign-in and the broken database lock, driven through pos-ipc.

#include <gtest/gtest.h>

#include "apoyo/ipc.hpp"
#include "apoyo/temporal.hpp"

namespace pos {
namespace {

using nlohmann::json;

// Drives sign-in through a pos-ipc process on a temporary directory, with the test requests
// switched on in one test and off in the other. With them on, five wrong PINs lock the user out,
// the clock is moved past the wait, and then the database lock is broken, which has to come last
// because sign-in needs the database.
TEST(SesionIpc, BloqueoConElRelojDelModoPruebaYBaseRota) {
    prueba::DirectorioTemporal xdg;
    prueba::ProcesoIpc p(prueba::OpcionesIpc{xdg.ruta(), {}, {}, true});

    const json ana = p.pedir("crear_usuario", {{"usuario", {{"nombre", "Ana"}, {"rol", "administrador"}, {"pin", "1357"}}}});
    ASSERT_TRUE(ana.contains("ok")) << ana;
    const std::string id = ana["ok"]["id"];
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p.pedir("iniciar_sesion", {{"id", id}, {"pin", "9999"}})["err"], "PIN incorrecto");
    }
    EXPECT_EQ(p.pedir("iniciar_sesion", {{"id", id}, {"pin", "1357"}})["err"], "Demasiados intentos. Espera 30 segundos.");
    // 30000 ms is exactly the 30 seconds announced, so the wait ends at its limit and not after
    // it.
    p.pedir("prueba:avanzar_reloj", {{"ms", 30000}});
    EXPECT_EQ(p.pedir("iniciar_sesion", {{"id", id}, {"pin", "1357"}})["ok"], ana["ok"]);

    // After a holder of the database failed: every database command is refused, the scale
    // settings still answer.
    p.pedir("prueba:romper_cerrojo", {{"cerrojo", "base"}});
    EXPECT_EQ(p.pedir("listar_usuarios")["err"], "La base local quedó bloqueada");
    EXPECT_EQ(p.pedir("cerrar_sesion")["err"], "La base local quedó bloqueada");
    const json balanza = p.pedir("configuracion_balanza");
    EXPECT_EQ(balanza, (json{{"id", balanza["id"]}, {"ok", nullptr}}));
    EXPECT_EQ(p.terminar(), 0);
}

TEST(SesionIpc, SinModoPruebaNoHayPeticionesDePrueba) {
    prueba::DirectorioTemporal xdg;
    prueba::ProcesoIpc p(prueba::OpcionesIpc{xdg.ruta(), {}, {}, false});
    EXPECT_EQ(p.pedir("prueba:romper_cerrojo", {{"cerrojo", "base"}})["err"], "Command prueba:romper_cerrojo not found");
    // The refused request must have left the lock whole: a database command still answers.
    EXPECT_EQ(p.pedir("hay_usuarios")["ok"], false);
    EXPECT_EQ(p.terminar(), 0);
}

}  // namespace
}  // namespace pos
