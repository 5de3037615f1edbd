/*
 * Checks the rules for users, PINs, sign-in and authorisation, partly with plain calls and partly
 * against an SQLite database. The database tests write users straight into the table, call the
 * function under test, compare the returned user or the exact message, and often read the row
 * back. Failed attempts live in a map that the test owns and the time is an argument, so a block
 * of 30 seconds is tested without waiting. The fixture holds the connection for the whole test, so
 * functions are handed that connection instead of taking it themselves.
 */
#include "usuarios/usuarios.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "apoyo/estado.hpp"
#include "plataforma/aleatorio.hpp"

namespace pos {
namespace {

using namespace std::chrono_literals;

// Each Argon2id hash costs tens of milliseconds: one per PIN for the whole run.
const std::string& hash_de(const std::string& pin) {
    // References into a std::map stay valid when later PINs are added, so the returned hash can be
    // kept while other users are created.
    static std::map<std::string, std::string> cache;
    auto it = cache.find(pin);
    if (it == cache.end()) {
        auto h = hashear_pin(pin);
        // ASSERT macros need a function that returns void, so a failure here is thrown and
        // googletest reports it as a failure of the calling test.
        if (!h) throw std::runtime_error(h.error());
        it = cache.emplace(pin, *h).first;
    }
    return it->second;
}

// Each test gets a fresh object, so neither users nor counted attempts pass from one test to the
// next; only the hash cache is shared.
class Usuarios : public ::testing::Test {
protected:
    Usuarios() : guardia_(p.base()) {}

    almacen::Base& base() { return *guardia_; }

    // A user written straight into the table, with a cached hash.
    std::string agregar(const std::string& nombre, const std::string& rol, const std::string& pin, bool activo = true) {
        // The id follows from the name, so a test uses each name once and can tell the id
        // beforehand: "Ana" is stored as "u-Ana".
        const std::string id = "u-" + nombre;
        // Going round crear_usuario allows states that its rules refuse, such as a lone cashier as
        // the first user. The two times are the plain text 't', so a later change of modificado_en
        // is easy to find.
        auto r = base().ejecutar(
            "INSERT INTO usuarios (id, nombre, rol, pin_hash, activo, creado_en, modificado_en) "
            "VALUES (?1, ?2, ?3, ?4, ?5, 't', 't')",
            id, nombre, rol, hash_de(pin), std::int64_t{activo ? 1 : 0});
        if (!r) throw std::runtime_error(r.error());
        return id;
    }

    std::int64_t contar(const std::string& sql) { return *base().valor<std::int64_t>(sql); }

    // Must stay above guardia_, which is built from it: members are constructed in the order of
    // declaration and destroyed in reverse, so the guard goes first.
    prueba::EstadoPrueba p;
    GuardiaBase guardia_;
    MapaIntentos mapa;
    // Well away from the zero instant, because the Autorizar test uses a zero instant to mean that
    // no time was given.
    const InstanteMonotono t0 = InstanteMonotono{} + 1000h;
};

// The order of the checks is fixed too: name, then role, then PIN. The case "A", "rol malo", "1"
// breaks all three rules and must give the message about the name.
TEST(ValidarUsuario, Reglas) {
    const std::string nombre40(40, 'x');
    struct Caso {
        std::string nombre, rol;
        std::optional<std::string> pin;
        const char* error;  // nullptr: accepted
    };
    // Length counts after the outer spaces are dropped, so "  A  " has one character and is too
    // short, while roles must match exactly. A PIN is easy when all its digits are equal or when
    // it runs up or down by one: 0000, 123456 and 54321 are refused, but 1112 and 2468 pass.
    const Caso casos[] = {
        {"Ana", "cajero", "1357", nullptr},
        {"Ñu", "supervisor", std::nullopt, nullptr},  // two characters, four bytes
        {nombre40, "administrador", "2468", nullptr},
        {"  A  ", "cajero", "1357", "El nombre debe tener entre 2 y 40 caracteres."},
        {nombre40 + "x", "cajero", "1357", "El nombre debe tener entre 2 y 40 caracteres."},
        {"A", "rol malo", "1", "El nombre debe tener entre 2 y 40 caracteres."},
        {"Ana", "Cajero", "1357", "Rol desconocido: Cajero"},
        {"Ana", "cajero ", "1357", "Rol desconocido: cajero "},
        {"Ana", "cajero", "135", "El PIN debe tener entre 4 y 6 números."},
        {"Ana", "cajero", "1357913", "El PIN debe tener entre 4 y 6 números."},
        {"Ana", "cajero", "13 79", "El PIN debe tener entre 4 y 6 números."},
        {"Ana", "cajero", "\xd9\xa1\xd9\xa3\xd9\xa5\xd9\xa7", "El PIN debe tener entre 4 y 6 números."},  // Arabic-Indic
        {"Ana", "cajero", "", "El PIN debe tener entre 4 y 6 números."},
        {"Ana", "cajero", "0000", "Ese PIN es muy fácil de adivinar. Elige otro."},
        {"Ana", "cajero", "123456", "Ese PIN es muy fácil de adivinar. Elige otro."},
        {"Ana", "cajero", "54321", "Ese PIN es muy fácil de adivinar. Elige otro."},
        {"Ana", "cajero", "8901", nullptr},  // wraps past 9
        {"Ana", "cajero", "1112", nullptr},
        {"Ana", "cajero", "2468", nullptr},
    };
    for (const auto& c : casos) {
        auto r = validar_usuario(c.nombre, c.rol, c.pin);
        if (!c.error) {
            // The streamed text is evaluated only when the expectation fails, so error() is not
            // called on an accepted result.
            EXPECT_TRUE(r) << c.nombre << " " << c.rol << " " << c.pin.value_or("-") << ": " << r.error();
        } else {
            ASSERT_FALSE(r) << c.nombre << " " << c.rol << " " << c.pin.value_or("-");
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

// Reports failure without touching the buffer, to show that hashing stops with an error when no
// random salt can be had.
class FuenteRota final : public FuenteAleatoria {
public:
    bool llenar(std::span<std::byte>) override { return false; }
};

TEST(Pin, HashPhcYVerificacion) {
    const std::string h1 = hash_de("2468");
    auto h2 = hashear_pin("2468");
    ASSERT_TRUE(h2) << h2.error();
    // Unpadded base64 carries 6 bits a character: 22 characters hold a 16-byte salt and 43 a
    // 32-byte hash. The fixed head takes 30 characters, and with a "$" before each of the two
    // parts the total is 30 + 23 + 44 = 97.
    static const std::regex phc(R"(^\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43}$)");
    EXPECT_TRUE(std::regex_match(h1, phc)) << h1;
    EXPECT_EQ(h1.size(), 97u);
    EXPECT_NE(h1, *h2);  // a salt of its own

    EXPECT_TRUE(pin_coincide("2468", h1));
    EXPECT_TRUE(pin_coincide("2468", *h2));
    EXPECT_FALSE(pin_coincide("2469", h1));
    // Unreadable hashes must answer false, not fail: an empty one, the bare PIN, a broken header,
    // and one cut 6 characters into its last part. The final case adds a zero byte and an "x" to a
    // good hash, which a comparison that stops at the zero byte would accept; the length 2 keeps
    // that byte in the string.
    for (const std::string& malo : {std::string(), std::string("2468"), std::string("$argon2id$v=19$basura"),
                                    h1.substr(0, 60), h1 + std::string("\0x", 2)}) {
        EXPECT_FALSE(pin_coincide("2468", malo)) << malo;
    }

    FuenteRota rota;
    fijar_aleatorio(&rota);
    auto r = hashear_pin("2468");
    // Put back before the assertions, because a failed ASSERT leaves the test at once and the
    // source would still point to a local object that is gone.
    fijar_aleatorio(nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "rng failure");
}

TEST_F(Usuarios, CrearUsuario) {
    auto hay = hay_usuarios(base());
    ASSERT_TRUE(hay);
    EXPECT_FALSE(*hay);

    // The table is empty here, so even a valid supervisor is refused. The count below shows that
    // the refusal wrote nothing.
    auto primero = crear_usuario(base(), NuevoUsuario{"Sara", "supervisor", "1357"}, "2025-03-07T18:04:09.250Z");
    ASSERT_FALSE(primero);
    EXPECT_EQ(primero.error(), "El primer usuario debe ser administrador.");
    EXPECT_EQ(contar("SELECT COUNT(*) FROM usuarios"), 0);

    auto ana = crear_usuario(base(), NuevoUsuario{"  Ana  ", "administrador", "1357"}, "2025-03-07T18:04:09.250Z");
    ASSERT_TRUE(ana) << ana.error();
    EXPECT_EQ(ana->nombre, "Ana");
    EXPECT_EQ(ana->rol, "administrador");
    EXPECT_TRUE(ana->activo);
    EXPECT_EQ(ana->id.size(), 36u);
    // Index 14 is the version digit of a UUID: 8 digits, a dash, 4 digits and a dash come before
    // it.
    EXPECT_EQ(ana->id[14], '7');
    auto fila = base().fila<std::string, std::string, std::string, std::int64_t>(
        "SELECT nombre, creado_en, modificado_en, activo FROM usuarios WHERE id = ?1", ana->id);
    ASSERT_TRUE(fila) << fila.error();
    EXPECT_EQ(*fila, std::make_tuple(std::string("Ana"), std::string("2025-03-07T18:04:09.250Z"),
                                     std::string("2025-03-07T18:04:09.250Z"), std::int64_t{1}));
    auto hash = base().valor<std::string>("SELECT pin_hash FROM usuarios WHERE id = ?1", ana->id);
    EXPECT_TRUE(pin_coincide("1357", *hash));

    // Equal PINs have different hashes because of the salt, so a repeated PIN cannot be found by
    // comparing stored text; the new PIN has to be verified against the stored hashes.
    auto repetido = crear_usuario(base(), NuevoUsuario{"Beto", "cajero", "1357"}, "t");
    ASSERT_FALSE(repetido);
    EXPECT_EQ(repetido.error(), "Ese PIN no está disponible. Elige otro.");

    // The PIN of an inactive user only is free.
    agregar("Inactivo", "cajero", "2468", false);
    auto libre = crear_usuario(base(), NuevoUsuario{"Beto", "cajero", "2468"}, "t");
    EXPECT_TRUE(libre) << libre.error();
}

// If only active users counted, a table whose users are all inactive would pass for an empty one.
TEST_F(Usuarios, HayUsuariosCuentaTambienLosInactivos) {
    agregar("Ana", "administrador", "1357", false);
    auto hay = hay_usuarios(base());
    ASSERT_TRUE(hay);
    EXPECT_TRUE(*hay);
}

TEST_F(Usuarios, ListarActivosPrimeroPorNombre) {
    // Added out of order, so that plain insertion order cannot pass. "Álvaro" is expected after
    // "beto" because names compare by bytes and its first byte is above every ASCII letter.
    agregar("beto", "cajero", "1357");
    agregar("Zoe", "cajero", "2468", false);
    agregar("Ana", "administrador", "9753");
    agregar("Álvaro", "supervisor", "8642");
    agregar("Carla", "cajero", "1357", false);
    auto lista = listar_usuarios(base());
    ASSERT_TRUE(lista) << lista.error();
    std::vector<std::string> nombres;
    for (const auto& u : *lista) nombres.push_back(u.nombre + (u.activo ? "+" : "-"));
    EXPECT_EQ(nombres, (std::vector<std::string>{"Ana+", "beto+", "Álvaro+", "Carla-", "Zoe-"}));
}

TEST_F(Usuarios, ModificarUsuario) {
    const std::string ana = agregar("Ana", "administrador", "1357");
    const std::string beto = agregar("Beto", "cajero", "2468");
    // An administrator too, but inactive, so Ana is still the last one that counts.
    const std::string viejo = agregar("Viejo", "administrador", "9753", false);

    struct Caso {
        std::string id;
        CambiosUsuario cambios;
        const char* error;
    };
    // The first "nadie" case has a name that is too short and gets the message about the name, so
    // the fields are checked before the user is looked up.
    const Caso casos[] = {
        {ana, {"Ana", "supervisor", true, std::nullopt}, "Debe quedar al menos un administrador activo."},
        {ana, {"Ana", "administrador", false, std::nullopt}, "Debe quedar al menos un administrador activo."},
        {"nadie", {"X", "cajero", true, std::nullopt}, "El nombre debe tener entre 2 y 40 caracteres."},
        {"nadie", {"Xavier", "cajero", true, std::nullopt}, "El usuario no existe"},
        {beto, {"Beto", "cajero", true, "1357"}, "Ese PIN no está disponible. Elige otro."},
        {beto, {"Beto", "cajero", true, "1111"}, "Ese PIN es muy fácil de adivinar. Elige otro."},
    };
    for (const auto& c : casos) {
        auto r = modificar_usuario(base(), c.id, c.cambios, "t2");
        ASSERT_FALSE(r) << c.id;
        EXPECT_EQ(r.error(), c.error) << c.id;
    }
    // Refused changes were all stamped "t2", so any row with that time would betray a partial
    // write.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM usuarios WHERE modificado_en = 't2'"), 0);

    // Renaming the only active administrator, and deactivating an inactive one.
    auto renombrada = modificar_usuario(base(), ana, {"  Ana María ", "administrador", true, std::nullopt}, "t2");
    ASSERT_TRUE(renombrada) << renombrada.error();
    EXPECT_EQ(renombrada->nombre, "Ana María");
    EXPECT_TRUE(modificar_usuario(base(), viejo, {"Viejo", "administrador", false, std::nullopt}, "t2"));

    // Its own PIN again is fine; a new PIN is hashed and stored.
    EXPECT_TRUE(modificar_usuario(base(), beto, {"Beto", "cajero", true, "2468"}, "t3"));
    auto cambiado = modificar_usuario(base(), beto, {"Beto", "supervisor", false, "8642"}, "t4");
    ASSERT_TRUE(cambiado) << cambiado.error();
    EXPECT_EQ(cambiado->rol, "supervisor");
    EXPECT_FALSE(cambiado->activo);
    // Read back from the table, since the returned user alone would not prove that the change was
    // stored.
    auto fila = base().fila<std::string, std::int64_t, std::string, std::string>(
        "SELECT rol, activo, modificado_en, pin_hash FROM usuarios WHERE id = ?1", beto);
    ASSERT_TRUE(fila);
    EXPECT_EQ(std::get<0>(*fila), "supervisor");
    EXPECT_EQ(std::get<1>(*fila), 0);
    EXPECT_EQ(std::get<2>(*fila), "t4");
    EXPECT_TRUE(pin_coincide("8642", std::get<3>(*fila)));

    // With a second active administrator the first may step down.
    agregar("Otra", "administrador", "7531");
    EXPECT_TRUE(modificar_usuario(base(), ana, {"Ana", "cajero", true, std::nullopt}, "t5"));
}

TEST_F(Usuarios, ModificarUsuarioEsTodoONada) {
    const std::string beto = agregar("Beto", "cajero", "2468");
    // The trigger makes any update that sets nombre fail, whatever was written before it.
    // RAISE(ABORT) undoes only the failing statement and leaves an open transaction open, so
    // undoing earlier writes and closing the transaction falls to modificar_usuario. Being
    // temporary, the trigger exists on this connection only.
    ASSERT_TRUE(base().ejecutar_lote("CREATE TEMP TRIGGER falla BEFORE UPDATE OF nombre ON usuarios "
                                     "BEGIN SELECT RAISE(ABORT, 'falla provocada'); END;"));
    auto r = modificar_usuario(base(), beto, {"Roberto", "cajero", true, "8642"}, "t2");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "falla provocada");
    auto hash = base().valor<std::string>("SELECT pin_hash FROM usuarios WHERE id = ?1", beto);
    // The old PIN must still open the account: a stored 8642 beside the old name would be half a
    // change.
    EXPECT_TRUE(pin_coincide("2468", *hash));
    EXPECT_FALSE(base().en_transaccion());
}

TEST_F(Usuarios, ExigirAdministrador) {
    auto& estado = p.estado();
    auto& conexion = base();  // handed the connection its caller holds
    // With no users the check passes, as otherwise nobody could create the first administrator.
    EXPECT_TRUE(exigir_administrador(estado, conexion)) << "nobody yet";
    const std::string ana = agregar("Ana", "administrador", "1357");
    const std::string beto = agregar("Beto", "cajero", "2468");

    // What tomar() returns is a temporary that ends with this statement, so the session is free
    // again when the check reads it.
    auto sesion = [&](std::optional<Usuario> u) { *estado.usuario_sesion.tomar() = std::move(u); };
    auto resultado = [&] {
        auto r = exigir_administrador(estado, conexion);
        return r ? std::string("pasa") : r.error();
    };
    const std::string no = "Solo un administrador puede administrar usuarios";

    sesion(std::nullopt);
    EXPECT_EQ(resultado(), no);
    sesion(Usuario{beto, "Beto", "cajero", true});
    EXPECT_EQ(resultado(), no);
    sesion(Usuario{ana, "Ana", "administrador", true});
    EXPECT_EQ(resultado(), "pasa");

    // The database decides, not the copy taken at sign-in.
    ASSERT_TRUE(conexion.ejecutar("UPDATE usuarios SET rol = 'supervisor' WHERE id = ?1", ana));
    EXPECT_EQ(resultado(), no);
    // The role is right again but the user is inactive, so both columns must hold.
    ASSERT_TRUE(conexion.ejecutar("UPDATE usuarios SET rol = 'administrador', activo = 0 WHERE id = ?1", ana));
    EXPECT_EQ(resultado(), no);
    // A cashier promoted since signing in is an administrator now.
    ASSERT_TRUE(conexion.ejecutar("UPDATE usuarios SET rol = 'administrador' WHERE id = ?1", beto));
    sesion(Usuario{beto, "Beto", "cajero", true});
    EXPECT_EQ(resultado(), "pasa");

    // A broken session lock counts as nobody signed in.
    prueba::romper(estado.usuario_sesion);
    EXPECT_EQ(sesion_actual(estado), std::nullopt);
    EXPECT_EQ(resultado(), no);
}

TEST(Bloqueo, CincoFallosTreintaSegundos) {
    MapaIntentos mapa;
    const auto clave = clave_sesion("u1");
    const InstanteMonotono t0 = InstanteMonotono{} + 1000h;
    auto mensaje = [&](InstanteMonotono t) {
        auto r = verificar_bloqueo(mapa, clave, t);
        return r ? std::string() : r.error();
    };

    // Failures far apart still add up: there is no expiry before a block.
    for (int i = 0; i < 4; ++i) registrar_intento(mapa, clave, false, t0 + i * 1h);
    EXPECT_EQ(mensaje(t0 + 4h), "");
    registrar_intento(mapa, clave, false, t0 + 4h);
    const auto b = t0 + 4h;
    // Whole seconds left, rounded down, plus one.
    EXPECT_EQ(mensaje(b + 1ms), "Demasiados intentos. Espera 30 segundos.");
    // After 1001 ms, 28999 ms are left: 28 whole seconds plus one gives 29. At exactly 30 s the
    // block is over, so the message never says 0.
    EXPECT_EQ(mensaje(b + 1001ms), "Demasiados intentos. Espera 29 segundos.");
    EXPECT_EQ(mensaje(b + 29999ms), "Demasiados intentos. Espera 1 segundos.");
    EXPECT_EQ(mensaje(b + 30s), "");
    EXPECT_EQ(mapa.at(clave).fallos, 5u);  // left in place until the next attempt

    // After the block a failure starts a new series of five.
    for (int i = 0; i < 4; ++i) registrar_intento(mapa, clave, false, b + 31s);
    // The first failure after the block counts as 1 again; added to the old five, these four would
    // give 9.
    EXPECT_EQ(mapa.at(clave).fallos, 4u);
    EXPECT_EQ(mensaje(b + 31s), "");
    registrar_intento(mapa, clave, false, b + 31s);
    EXPECT_EQ(mensaje(b + 31s + 1ms), "Demasiados intentos. Espera 30 segundos.");

    // Keys do not share counts, also when a user id is spelled like the authorisation key.
    const auto impostora = clave_sesion("autorizacion");
    for (int i = 0; i < 5; ++i) registrar_intento(mapa, impostora, false, t0);
    EXPECT_TRUE(verificar_bloqueo(mapa, clave_autorizacion(), t0));
    EXPECT_FALSE(verificar_bloqueo(mapa, impostora, t0));

    // A success forgets the key.
    registrar_intento(mapa, clave, true, b + 32s);
    EXPECT_EQ(mapa.count(clave), 0u);
}

TEST_F(Usuarios, IniciarSesion) {
    const std::string ana = agregar("Ana", "administrador", "1357");
    const std::string beto = agregar("Beto", "cajero", "2468");
    const std::string ines = agregar("Ines", "cajero", "9753", false);

    auto entrar = [&](const std::string& id, const std::string& pin, InstanteMonotono t) {
        auto r = iniciar_sesion(base(), mapa, id, pin, t);
        return r ? "ok " + r->nombre : r.error();
    };
    // A right PIN for an inactive user and an unknown id get the same answer as a wrong PIN, so
    // the message does not tell which ids exist. The unknown id is counted like any other.
    EXPECT_EQ(entrar(ines, "9753", t0), "PIN incorrecto");
    EXPECT_EQ(entrar("nadie", "1357", t0), "PIN incorrecto");
    EXPECT_EQ(mapa.at(clave_sesion("nadie")).fallos, 1u);

    // Four failures, then the right PIN clears the count.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(entrar(ana, "0000", t0), "PIN incorrecto");
    EXPECT_EQ(entrar(ana, "1357", t0), "ok Ana");
    EXPECT_EQ(mapa.count(clave_sesion(ana)), 0u);

    for (int i = 0; i < 5; ++i) EXPECT_EQ(entrar(ana, "0000", t0), "PIN incorrecto");
    // Even the right PIN is refused during the block: 27500 ms are left, 27 whole seconds plus
    // one. Beto, under a key of his own, gets in meanwhile.
    EXPECT_EQ(entrar(ana, "1357", t0 + 2500ms), "Demasiados intentos. Espera 28 segundos.");
    EXPECT_EQ(entrar(beto, "2468", t0 + 2s), "ok Beto");
    EXPECT_EQ(entrar(ana, "1357", t0 + 30s), "ok Ana");
    EXPECT_EQ(mapa.count(clave_sesion(ana)), 0u);

    // An unreadable stored hash is a wrong PIN, never an error.
    ASSERT_TRUE(base().ejecutar("UPDATE usuarios SET pin_hash = 'roto' WHERE id = ?1", beto));
    EXPECT_EQ(entrar(beto, "2468", t0), "PIN incorrecto");
}

// temp.sesion starts empty and then holds one row that each call replaces. Signing out leaves that
// row with a null user instead of removing it.
TEST_F(Usuarios, FijarSesion) {
    auto filas = [&] {
        auto r = base().filas<std::optional<std::string>>("SELECT usuario_id FROM temp.sesion");
        return *r;
    };
    EXPECT_TRUE(filas().empty());
    ASSERT_TRUE(fijar_sesion(base(), std::string("u-1")));
    ASSERT_TRUE(fijar_sesion(base(), std::string("u-2")));
    EXPECT_EQ(filas(), (std::vector<std::tuple<std::optional<std::string>>>{{"u-2"}}));
    ASSERT_TRUE(fijar_sesion(base(), std::nullopt));
    EXPECT_EQ(filas(), (std::vector<std::tuple<std::optional<std::string>>>{{std::nullopt}}));
}

TEST_F(Usuarios, Autorizar) {
    const std::string ana = agregar("Ana", "administrador", "1357");
    const std::string sara = agregar("Sara", "supervisor", "2468");
    agregar("Beto", "cajero", "9753");
    agregar("Viejo", "administrador", "8642", false);

    auto pedir = [&](const std::string& accion, const std::string& pin, std::optional<std::string> quien,
                     InstanteMonotono t = {}) {
        // A call without a time uses t0.
        if (t == InstanteMonotono{}) t = t0;
        auto r = autorizar(base(), mapa, accion, quien, pin, t, "2025-03-07T18:04:09.250Z");
        if (!r) return r.error();
        return *r ? (*r)->nombre : std::string("null");
    };
    // The PIN alone picks who authorises: Ana asks, but 2468 belongs to Sara. A refusal is a
    // successful call with no user, shown here as "null"; an error is kept for the block.
    EXPECT_EQ(pedir("devolucion", "2468", ana), "Sara");
    EXPECT_EQ(pedir("administrar_usuarios", "1357", std::nullopt), "Ana");
    EXPECT_EQ(pedir("administrar_usuarios", "2468", sara), "null");  // a supervisor may not
    EXPECT_EQ(pedir("descuento", "9753", std::nullopt), "null");     // nor a cashier
    EXPECT_EQ(pedir("descuento", "8642", std::nullopt), "null");     // nor an inactive administrator

    using Fila = std::tuple<std::string, std::optional<std::string>, std::optional<std::string>, std::string>;
    auto filas = base().filas<std::string, std::optional<std::string>, std::optional<std::string>, std::string>(
        "SELECT accion, solicitante_id, autorizado_por, ocurrido_en FROM autorizaciones ORDER BY id");
    ASSERT_TRUE(filas) << filas.error();
    const std::string t = "2025-03-07T18:04:09.250Z";
    // Refusals are recorded as well, with a null authoriser, and the requester is stored as given,
    // null included.
    EXPECT_EQ(*filas, (std::vector<Fila>{{"devolucion", ana, sara, t},
                                         {"administrar_usuarios", std::nullopt, ana, t},
                                         {"administrar_usuarios", sara, std::nullopt, t},
                                         {"descuento", std::nullopt, std::nullopt, t},
                                         {"descuento", std::nullopt, std::nullopt, t}}));

    // Two more refusals make five in a row: every authorisation is blocked and unrecorded.
    EXPECT_EQ(pedir("descuento", "0000", std::nullopt), "null");
    EXPECT_EQ(pedir("retiro", "0000", ana), "null");
    // 19500 ms are left, 19 whole seconds plus one. The table keeps 5 + 2 = 7 rows, as the blocked
    // call adds none.
    EXPECT_EQ(pedir("devolucion", "2468", ana, t0 + 10500ms), "Demasiados intentos. Espera 20 segundos.");
    EXPECT_EQ(contar("SELECT COUNT(*) FROM autorizaciones"), 7);
    // Sign-ins keep their own keys.
    EXPECT_TRUE(iniciar_sesion(base(), mapa, sara, "2468", t0 + 10s));
    EXPECT_EQ(pedir("devolucion", "2468", ana, t0 + 30s), "Sara");
}

}  // namespace
}  // namespace pos
