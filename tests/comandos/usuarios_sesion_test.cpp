/*
 * Drives the user, session and authorisation commands through a test state and checks their
 * answers along with what they leave behind. The session lives in two places, a row in temp.sesion
 * and a user held in memory, and the helpers read each one separately to see whether they agree. A
 * fake clock fixes the stored times and moves the sign-in lockout forward. The later tests break
 * locks on purpose to show which commands still answer and how far a refused one got.
 */
#include "comandos/usuarios_sesion.hpp"

#include <gtest/gtest.h>

#include "apoyo/estado.hpp"
#include "apoyo/reloj_falso.hpp"
#include "comandos/despacho.hpp"

namespace pos::comandos {
namespace {

using nlohmann::json;
using prueba::err;
using prueba::ok;
using namespace std::chrono_literals;

// Commands go in as JSON and come back as text, so the tests see what a caller of the program
// would see.
class ComandosUsuarios : public ::testing::Test {
protected:
    // Creates a user through the command and answers its id.
    std::string crear(const std::string& nombre, const std::string& rol, const std::string& pin) {
        // A refusal marks the test as failed and gives back an empty id, without stopping the
        // caller.
        auto r = p.pedir("crear_usuario", {{"usuario", {{"nombre", nombre}, {"rol", rol}, {"pin", pin}}}});
        EXPECT_TRUE(r.ok) << r.texto;
        return r.ok ? json::parse(r.texto)["id"].get<std::string>() : std::string();
    }
    prueba::Respuesta entrar(const std::string& id, const std::string& pin) {
        return p.pedir("iniciar_sesion", {{"id", id}, {"pin", pin}});
    }
    // Returns the rows as they are, because two states must stay distinct: no row at all, before
    // the first sign-in or sign-out, and one row with a null user, after a sign-out. A temp table
    // belongs to its connection, so it has to be read through the state's own database.
    std::vector<std::optional<std::string>> sesion_sql() {
        auto base = p.base();
        std::vector<std::optional<std::string>> v;
        auto filas = base->filas<std::optional<std::string>>("SELECT usuario_id FROM temp.sesion");
        for (auto& [id] : *filas) v.push_back(id);
        return v;
    }
    // The in-memory half of the session, reduced to the user's id, or nothing when nobody is
    // signed in.
    std::optional<std::string> sesion_estado() {
        auto u = *p.estado().usuario_sesion.tomar();
        if (!u) return std::nullopt;
        return u->id;
    }
    // Builds the expected JSON in the order the commands write it. Names are inserted without
    // escaping, so it suits plain names, and the user is taken to be active.
    static std::string usuario(const std::string& id, const std::string& nombre, const std::string& rol) {
        return R"({"id":")" + id + R"(","nombre":")" + nombre + R"(","rol":")" + rol + R"(","activo":true})";
    }

    // Declared before the state so that the clock is in place when the state is built and outlives
    // it. The nanoseconds, 250999999, show that times are cut to milliseconds: .250, not .251.
    prueba::RelojFalso reloj{Instante{1741370649, 250999999}};
    prueba::EstadoPrueba p;
};

TEST_F(ComandosUsuarios, AltaInicioYCierreDeSesion) {
    EXPECT_EQ(p.pedir("hay_usuarios"), ok("false"));
    EXPECT_EQ(p.pedir("listar_usuarios"), ok("[]"));
    // Signing out with nobody signed in is not an error, and it still writes the row with a null
    // user that the next check finds.
    EXPECT_EQ(p.pedir("cerrar_sesion"), ok("null"));
    EXPECT_EQ(sesion_sql(), (std::vector<std::optional<std::string>>{std::nullopt}));

    // Nobody can sign in yet, so the first administrator is created by nobody.
    const std::string ana = crear("Ana", "administrador", "1357");
    {
        auto base = p.base();
        EXPECT_EQ(*base->valor<std::string>("SELECT creado_en FROM usuarios"), "2025-03-07T18:04:09.250Z");
    }
    // With an administrator in place the opening for the first user is closed, and nobody is
    // signed in at this point.
    EXPECT_EQ(p.pedir("crear_usuario", {{"usuario", {{"nombre", "Beto"}, {"rol", "cajero"}, {"pin", "2468"}}}}),
              err("Solo un administrador puede administrar usuarios"));

    // A sign-in must reach both halves of the session, so both are checked after it.
    EXPECT_EQ(entrar(ana, "1357"), ok(usuario(ana, "Ana", "administrador")));
    EXPECT_EQ(sesion_sql(), (std::vector<std::optional<std::string>>{ana}));
    EXPECT_EQ(sesion_estado(), ana);

    const std::string beto = crear("Beto", "cajero", "2468");
    // The changes go as an array read by position: name, role, active and PIN. The null PIN keeps
    // the old one, as the later sign-in with 2468 confirms.
    EXPECT_EQ(p.pedir("modificar_usuario", {{"id", beto}, {"cambios", {"Roberto", "cajero", true, nullptr}}}),
              ok(R"({"id":")" + beto + R"(","nombre":"Roberto","rol":"cajero","activo":true})"));

    // A failed sign-in leaves whoever was signed in.
    EXPECT_EQ(entrar(beto, "0000"), err("PIN incorrecto"));
    EXPECT_EQ(sesion_estado(), ana);
    EXPECT_EQ(sesion_sql(), (std::vector<std::optional<std::string>>{ana}));

    // Another sign-in replaces the user, with no sign-out between.
    EXPECT_EQ(entrar(beto, "2468"), ok(usuario(beto, "Roberto", "cajero")));
    EXPECT_EQ(sesion_sql(), (std::vector<std::optional<std::string>>{beto}));
    EXPECT_EQ(p.pedir("crear_usuario", {{"usuario", {{"nombre", "Carla"}, {"rol", "cajero"}, {"pin", "9753"}}}}),
              err("Solo un administrador puede administrar usuarios"));

    EXPECT_EQ(p.pedir("cerrar_sesion"), ok("null"));
    EXPECT_EQ(sesion_sql(), (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(sesion_estado(), std::nullopt);
}

// The role that counts is the one stored in the database, not the copy made at sign-in.
TEST_F(ComandosUsuarios, UnAdministradorDegradadoYaNoAdministra) {
    const std::string ana = crear("Ana", "administrador", "1357");
    ASSERT_EQ(entrar(ana, "1357").ok, true);
    // Leaves an administrator in place once Ana gives up the role.
    crear("Otra", "administrador", "2468");
    // Ana steps down herself; the copy of her session still says administrator.
    EXPECT_TRUE(p.pedir("modificar_usuario", {{"id", ana}, {"cambios", {"Ana", "supervisor", true, nullptr}}}).ok);
    EXPECT_EQ(p.pedir("crear_usuario", {{"usuario", {{"nombre", "Beto"}, {"rol", "cajero"}, {"pin", "9753"}}}}),
              err("Solo un administrador puede administrar usuarios"));
}

// Five wrong PINs are each answered as wrong; from then on even the right PIN is refused until 30
// seconds have passed.
TEST_F(ComandosUsuarios, BloqueoDeSesionConRelojInyectado) {
    const std::string ana = crear("Ana", "administrador", "1357");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(entrar(ana, "0000"), err("PIN incorrecto"));
    reloj.avanzar(100ms);
    // 29.9 seconds remain and are rounded up to 30. After 29 more seconds 0.9 remain and show as
    // 1, so the text doesn't say 0 while the lock holds.
    EXPECT_EQ(entrar(ana, "1357"), err("Demasiados intentos. Espera 30 segundos."));
    reloj.avanzar(29s);
    EXPECT_EQ(entrar(ana, "1357"), err("Demasiados intentos. Espera 1 segundos."));
    // Refused authorisations have their own key.
    EXPECT_EQ(p.pedir("autorizar", {{"accion", "devolucion"}, {"pin", "1357"}}), ok(usuario(ana, "Ana", "administrador")));
    reloj.avanzar(1s);
    // 30.1 seconds after the failures. The two refused tries in between did not restart the wait.
    EXPECT_EQ(entrar(ana, "1357"), ok(usuario(ana, "Ana", "administrador")));
}

// The PIN alone decides who authorises, while the requester comes from the session. The two can be
// the same person, as in the first request.
TEST_F(ComandosUsuarios, AutorizarRegistraAlSolicitante) {
    const std::string ana = crear("Ana", "administrador", "1357");
    ASSERT_TRUE(entrar(ana, "1357").ok);
    const std::string sara = crear("Sara", "supervisor", "2468");
    ASSERT_TRUE(entrar(sara, "2468").ok);

    EXPECT_EQ(p.pedir("autorizar", {{"accion", "devolucion"}, {"pin", "2468"}}), ok(usuario(sara, "Sara", "supervisor")));
    // A supervisor's PIN isn't enough for this action. The answer is a successful null rather than
    // an error, and the attempt is still recorded, without an authoriser.
    EXPECT_EQ(p.pedir("autorizar", {{"accion", "administrar_usuarios"}, {"pin", "2468"}}), ok("null"));
    // Signing out makes the next request one without a requester; Ana is then found by her PIN.
    ASSERT_EQ(p.pedir("cerrar_sesion"), ok("null"));
    EXPECT_EQ(p.pedir("autorizar", {{"accion", "administrar_usuarios"}, {"pin", "1357"}}),
              ok(usuario(ana, "Ana", "administrador")));

    auto base = p.base();
    auto filas = base->filas<std::string, std::optional<std::string>, std::optional<std::string>, std::string>(
        "SELECT accion, solicitante_id, autorizado_por, ocurrido_en FROM autorizaciones ORDER BY id");
    ASSERT_TRUE(filas) << filas.error();
    using Fila = std::tuple<std::string, std::optional<std::string>, std::optional<std::string>, std::string>;
    const std::string t = "2025-03-07T18:04:09.250Z";
    // The rows follow the order of the requests and share one time, because the clock isn't moved
    // in this test.
    EXPECT_EQ(*filas, (std::vector<Fila>{{"devolucion", sara, sara, t},
                                         {"administrar_usuarios", sara, std::nullopt, t},
                                         {"administrar_usuarios", std::nullopt, ana, t}}));
}

TEST_F(ComandosUsuarios, BaseRotaSoloDejaLaBalanza) {
    ConfigBalanza balanza;
    // The label part is left unset and must come out as null in the last check.
    balanza.serial = ConfigSerial{"COM3", 9600, "ESC P", 2};
    prueba::EstadoPrueba con_balanza(balanza);
    prueba::romper(con_balanza.estado().base);

    // The arguments are complete and well formed here, so the refusal can be blamed on the
    // database lock and not on reading them.
    const std::pair<const char*, json> pedidos[] = {
        {"hay_usuarios", json::object()},
        {"listar_usuarios", json::object()},
        {"crear_usuario", {{"usuario", {{"nombre", "Ana"}, {"rol", "administrador"}, {"pin", "1357"}}}}},
        {"modificar_usuario", {{"id", "x"}, {"cambios", {"Ana", "cajero", true, nullptr}}}},
        {"iniciar_sesion", {{"id", "x"}, {"pin", "1357"}}},
        {"cerrar_sesion", json::object()},
        {"autorizar", {{"accion", "devolucion"}, {"pin", "1357"}}},
    };
    for (const auto& [comando, args] : pedidos) {
        EXPECT_EQ(con_balanza.pedir(comando, args), err("La base local quedó bloqueada")) << comando;
    }
    // Every other synchronous row of the table: refused by its arguments (read before the
    // lock) or by the lock, never run.
    for (const auto& c : tabla_comandos()) {
        if (c.nombre == "configuracion_balanza" || c.asincrona) continue;
        // With no arguments, a command that requires some stops at the first one, and a command
        // that needs none reaches the lock.
        const auto r = con_balanza.pedir(std::string(c.nombre), json::object());
        EXPECT_FALSE(r.ok) << c.nombre;
        // Searching backwards from position 0 tests for a prefix, since the rest of the text
        // depends on the command.
        EXPECT_TRUE(r.texto == "La base local quedó bloqueada" || r.texto.rfind("invalid args `", 0) == 0)
            << c.nombre << ": " << r.texto;
    }
    // Answers from the configuration given when the state was built, so the broken database
    // doesn't matter.
    EXPECT_EQ(con_balanza.pedir("configuracion_balanza"),
              ok(R"({"etiquetas":null,"serial":{"puerto":"COM3","baudios":9600,"comando":"ESC P","estilo":2}})"));
}

TEST_F(ComandosUsuarios, CerrojosRotosDeIntentosYSesion) {
    const std::string ana = crear("Ana", "administrador", "1357");
    const std::string roto = "poisoned lock: another task failed inside";

    // Signing in and authorising both consult the attempts, so both must fail here before writing
    // anything: the checks below find no session row and no authorisation.
    prueba::romper(p.estado().intentos);
    EXPECT_EQ(entrar(ana, "1357"), err(roto));
    EXPECT_EQ(p.pedir("autorizar", {{"accion", "devolucion"}, {"pin", "1357"}}), err(roto));
    EXPECT_EQ(sesion_sql(), std::vector<std::optional<std::string>>{});
    {
        auto base = p.base();
        EXPECT_EQ(*base->valor<std::int64_t>("SELECT COUNT(*) FROM autorizaciones"), 0);
    }

    // A second state, because the attempts lock of the first one stays broken and would hide the
    // effect of a broken session.
    prueba::EstadoPrueba q;
    auto crear_en_q = q.pedir("crear_usuario", {{"usuario", {{"nombre", "Ana"}, {"rol", "administrador"}, {"pin", "1357"}}}});
    ASSERT_TRUE(crear_en_q.ok);
    const std::string id = json::parse(crear_en_q.texto)["id"];
    prueba::romper(q.estado().usuario_sesion);
    // temp.sesion is written before the session lock is found broken.
    EXPECT_EQ(q.pedir("iniciar_sesion", {{"id", id}, {"pin", "1357"}}), err(roto));
    {
        auto base = q.base();
        // The row names Ana even though the sign-in was answered with an error, so after this
        // failure the two halves of the session disagree.
        EXPECT_EQ(*base->valor<std::optional<std::string>>("SELECT usuario_id FROM temp.sesion"), id);
    }
    EXPECT_EQ(q.pedir("cerrar_sesion"), err(roto));
    // Read through sesion_actual a broken session is nobody: no requester, no administrator.
    EXPECT_EQ(q.pedir("autorizar", {{"accion", "devolucion"}, {"pin", "1357"}}).ok, true);
    EXPECT_EQ(q.pedir("crear_usuario", {{"usuario", {{"nombre", "Beto"}, {"rol", "cajero"}, {"pin", "2468"}}}}),
              err("Solo un administrador puede administrar usuarios"));
    auto base = q.base();
    // One row exists, from the request accepted above, and its requester is null.
    EXPECT_EQ(*base->valor<std::optional<std::string>>("SELECT solicitante_id FROM autorizaciones"), std::nullopt);
}

TEST_F(ComandosUsuarios, UnaExcepcionDentroDeUnComandoRompeSuCerrojoYResponde) {
    // A command of our own that fails unexpectedly while it holds the database.
    const Comando falla{"falla", [](Estado& estado, const Argumentos&) -> Resultado<std::string> {
                            // Held while the exception leaves the function; that is what marks the
                            // lock as broken.
                            auto base = bloquear_base(estado);
                            throw std::runtime_error("disco lleno");
                        }};
    auto r = correr_sincrono(falla, p.estado(), shell::Carga(json::object()));
    ASSERT_FALSE(r);
    // The exception ends in correr_sincrono and becomes an ordinary error, with its message after
    // a fixed prefix.
    EXPECT_EQ(r.error(), "error interno: disco lleno");
    // The damage outlasts the command that caused it: a later one on the same state finds the
    // database blocked.
    EXPECT_EQ(p.pedir("hay_usuarios"), err("La base local quedó bloqueada"));
}

}  // namespace
}  // namespace pos::comandos
