/*
 * Pins how command arguments are read from a request and the exact wording of each refusal. Some
 * cases send whole commands through a test state, so lookup, argument reading and the answer are
 * covered together. Others call the argument reader directly to try integer limits and optional
 * values. The last test dispatches to an application that has no state registered and reads the
 * answer from a small channel.
 */
#include "comandos/argumentos.hpp"

#include <gtest/gtest.h>

#include "apoyo/estado.hpp"
#include "comandos/despacho.hpp"

namespace pos::comandos {
namespace {

using nlohmann::json;
using prueba::err;
using prueba::ok;

// Compares complete answers, since the wording is part of the contract. It tells apart a missing
// key, a null, a wrong type and a record of the wrong length.
TEST(Argumentos, FallosDeLosComandos) {
    prueba::EstadoPrueba p;
    struct Caso {
        const char* comando;
        const char* args;
        prueba::Respuesta respuesta;
    };
    // Records may also arrive as arrays, read by position. CambiosUsuario takes four elements:
    // three give "invalid length 3, expected struct", while five give a different text about fewer
    // elements. A missing `pin` and a null `pin` are likewise reported differently.
    const Caso casos[] = {
        {"crear_usuario", "{}",
         err("invalid args `usuario` for command `crear_usuario`: command crear_usuario missing required key usuario")},
        {"iniciar_sesion", R"({"id": 5, "pin": "1357"})",
         err("invalid args `id` for command `iniciar_sesion`: invalid type: integer `5`, expected a string")},
        {"iniciar_sesion", R"({"id": null, "pin": "1357"})",
         err("invalid args `id` for command `iniciar_sesion`: invalid type: null, expected a string")},
        {"iniciar_sesion", R"({"id": "x", "pin": 1.5})",
         err("invalid args `pin` for command `iniciar_sesion`: invalid type: floating point `1.5`, expected a string")},
        // The first argument in declared order is the one reported.
        {"modificar_usuario", R"({"cambios": 3})",
         err("invalid args `id` for command `modificar_usuario`: command modificar_usuario missing required key id")},
        {"autorizar", R"({"accion": "devolucion"})",
         err("invalid args `pin` for command `autorizar`: command autorizar missing required key pin")},
        {"crear_usuario", R"({"usuario": {"nombre": "Ana", "rol": "administrador"}})",
         err("invalid args `usuario` for command `crear_usuario`: missing field `pin`")},
        {"crear_usuario", R"({"usuario": {"nombre": "Ana", "rol": "administrador", "pin": null}})",
         err("invalid args `usuario` for command `crear_usuario`: invalid type: null, expected a string")},
        {"crear_usuario", R"({"usuario": "Ana"})",
         err("invalid args `usuario` for command `crear_usuario`: invalid type: string \"Ana\", expected struct "
             "NuevoUsuario")},
        {"crear_usuario", R"({"usuario": ["Ana", "administrador"]})",
         err("invalid args `usuario` for command `crear_usuario`: invalid length 2, expected struct NuevoUsuario with 3 "
             "elements")},
        {"modificar_usuario", R"({"id": "x", "cambios": ["Ana", "cajero", true]})",
         err("invalid args `cambios` for command `modificar_usuario`: invalid length 3, expected struct CambiosUsuario "
             "with 4 elements")},
        {"modificar_usuario", R"({"id": "x", "cambios": ["Ana", "cajero", true, null, 1]})",
         err("invalid args `cambios` for command `modificar_usuario`: invalid length 5, expected fewer elements in "
             "array")},
        {"modificar_usuario", R"({"id": "x", "cambios": {"nombre": "Ana", "rol": "cajero", "activo": 1}})",
         err("invalid args `cambios` for command `modificar_usuario`: invalid type: integer `1`, expected a boolean")},
        // A payload that is not an object has no keys.
        {"iniciar_sesion", R"(["x", "1357"])",
         err("invalid args `id` for command `iniciar_sesion`: command iniciar_sesion missing required key id")},
        {"Hay_usuarios", "{}", err("Command Hay_usuarios not found")},
        {"hay_usuarios ", "{}", err("Command hay_usuarios  not found")},
        // Unknown keys are ignored, in the payload and in records.
        {"hay_usuarios", R"({"x": [1, {"y": null}]})", ok("false")},
        {"configuracion_balanza", "42", ok("null")},
    };
    // The payload is printed with the command because several rows share the same command name.
    for (const auto& c : casos) {
        EXPECT_EQ(p.pedir(c.comando, json::parse(c.args)), c.respuesta) << c.comando << " " << c.args;
    }
    // Nothing ran for the refused ones.
    auto base = p.base();
    // The rows that answer "false" for `hay_usuarios` depend on this too: a user created by an
    // earlier row would turn them into "true".
    EXPECT_EQ(*base->valor<std::int64_t>("SELECT COUNT(*) FROM usuarios"), 0);
}

// Bytes have no keys, yet the text differs from that of a missing key. The argument named is again
// the first one declared, `accion`.
TEST(Argumentos, CargaDeBytes) {
    prueba::EstadoPrueba p;
    EXPECT_EQ(p.pedir_carga("autorizar", shell::Carga(std::vector<std::uint8_t>{1, 2})),
              err("invalid args `accion` for command `autorizar`: command autorizar expected a value for key accion "
                  "but the IPC call used a bytes payload"));
}

// Calls the reader with a chosen type instead of going through a command, so a value can be
// checked at its limits without touching the database.
TEST(Argumentos, Clases) {
    struct Caso {
        const char* args;
        std::string esperado;  // "= value" or the refusal
    };
    // Parses with leer_json rather than json::parse, which turns integers beyond 64 bits into
    // floating point. The cases need 18446744073709551616 reported digit for digit as an integer.
    auto entero = [](const char* args) {
        const shell::Carga carga(leer_json(args));
        auto r = Argumentos("listar_solicitudes", carga).leer<std::int64_t>("limite");
        return r ? "= " + std::to_string(*r) : r.error();
    };
    const std::string p = "invalid args `limite` for command `listar_solicitudes`: ";
    // The limits are tried from both sides: 9223372036854775807 is accepted and one more is an
    // invalid value, not an invalid type. A decimal point or an exponent makes the number floating
    // point even when it is whole, so 10.0 is refused and 1e3 is reported as 1000.0.
    const Caso enteros[] = {
        {R"({"limite": 9223372036854775807})", "= 9223372036854775807"},
        {R"({"limite": -9223372036854775808})", "= -9223372036854775808"},
        {R"({"limite": 9223372036854775808})", p + "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"limite": 18446744073709551615})", p + "invalid value: integer `18446744073709551615`, expected i64"},
        {R"({"limite": 18446744073709551616})", p + "invalid value: integer `18446744073709551616`, expected i64"},
        {R"({"limite": -9223372036854775809})", p + "invalid value: integer `-9223372036854775809`, expected i64"},
        {R"({"limite": 18446744073709551616.0})", p + "invalid type: floating point `1.8446744073709552e19`, expected i64"},
        {R"({"limite": 10.0})", p + "invalid type: floating point `10.0`, expected i64"},
        {R"({"limite": 1e3})", p + "invalid type: floating point `1000.0`, expected i64"},
        {R"({"limite": "10"})", p + "invalid type: string \"10\", expected i64"},
        {R"({"limite": true})", p + "invalid type: boolean `true`, expected i64"},
        {R"({"limite": [10]})", p + "invalid type: sequence, expected i64"},
        {R"({"limite": {}})", p + "invalid type: map, expected i64"},
    };
    for (const auto& c : enteros) EXPECT_EQ(entero(c.args), c.esperado) << c.args;

    // Puts quotes around a present value so that an empty string, shown as "", can't be confused
    // with an absent one, shown as none.
    auto opcional = [](const char* args) {
        const shell::Carga carga(json::parse(args));
        auto r = Argumentos("x", carga).leer<std::optional<std::string>>("nota");
        if (!r) return r.error();
        return *r ? "\"" + **r + "\"" : std::string("none");
    };
    // For an optional a missing key and a null mean the same and are no error, whereas a plain
    // string refuses both.
    EXPECT_EQ(opcional("{}"), "none");
    EXPECT_EQ(opcional(R"({"nota": null})"), "none");
    EXPECT_EQ(opcional(R"({"nota": ""})"), "\"\"");
    // Being optional doesn't loosen the type: a value that is present and not null must still be a
    // string.
    EXPECT_EQ(opcional(R"({"nota": 1})"), "invalid args `nota` for command `x`: invalid type: integer `1`, expected a string");
}

// Keeps the latest body and drops the success flag. It has no lock and no wait, so it suits
// answers delivered before the dispatch call returns, not those coming from another thread.
class CanalFijo final : public shell::CanalRespuesta {
public:
    std::string texto;

protected:
    void entregar(bool, std::string cuerpo) override { texto = std::move(cuerpo); }
};

// The return value tells whether the command name was recognised, not whether the command worked.
TEST(Despacho, SinEstadoRegistrado) {
    shell::Aplicacion app(shell::ContextoAplicacion{});
    auto canal = std::make_shared<CanalFijo>();
    // True although the command can't run: the name is known, so the failure goes out through the
    // channel.
    EXPECT_TRUE(despachar_comando(app, shell::Peticion{"hay_usuarios", shell::Carga(json::object()), canal}));
    // The expected text comes from a helper of the program, so the next check fixes part of it
    // independently: the name `estado` in backquotes.
    EXPECT_EQ(canal->texto, texto_estado_no_registrado("hay_usuarios"));
    EXPECT_NE(canal->texto.find("`estado`"), std::string::npos);
    // An unknown name gives false, which leaves the caller to deal with the request.
    EXPECT_FALSE(despachar_comando(app, shell::Peticion{"no_existe", shell::Carga(json::object()), canal}));
}

}  // namespace
}  // namespace pos::comandos
