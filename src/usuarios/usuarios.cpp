/*
 * Creates, changes and authenticates users who identify themselves with a short PIN. PINs are kept
 * as salted Argon2id strings, so finding whose PIN was typed means verifying it against one stored
 * hash after another. iniciar_sesion tests the PIN of one user, while autorizar accepts that of
 * any active user whose role permits the action; both call verificar_bloqueo before looking at the
 * PIN and registrar_intento after, on a map the caller owns. Changes to users go through
 * validar_usuario first, and failures travel back as results with a readable text.
 */
#include "usuarios/usuarios.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <span>

#include <sodium.h>

#include "plataforma/aleatorio.hpp"
#include "texto.hpp"
#include "uuid.hpp"

namespace pos {
namespace {

// Cost of each hash: passes over the memory, and the memory in KiB. Both are written into the
// stored string, so changing them affects new hashes while old ones still verify with their own
// values.
constexpr std::uint64_t kIteraciones = 2;
constexpr std::size_t kMemoriaKib = 19456;
// crypto_pwhash reads exactly crypto_pwhash_SALTBYTES (16) bytes of salt, so this length cannot be
// changed freely.
constexpr std::size_t kLargoSal = 16;
constexpr std::size_t kLargoHash = 32;
constexpr std::string_view kAccionUsuarios = "administrar_usuarios";
constexpr std::string_view kClaveAutorizacion = "autorizacion";

// The length libsodium gives includes the closing NUL, which the resize cuts off. PHC strings use
// base64 without padding: the 16-byte salt becomes 22 characters and the 32-byte hash 43.
std::string base64(const unsigned char* datos, std::size_t n) {
    std::string s(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL_NO_PADDING), '\0');
    sodium_bin2base64(s.data(), s.size(), datos, n, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    s.resize(std::strlen(s.c_str()));
    return s;
}

// True when every digit differs from the one before by the same step of -1, 0 or 1: "4321", "0000"
// and "1234" are easy, while "1235" breaks the step at its last digit and passes. It reads pin[1]
// unconditionally, so the caller must have checked the length.
bool es_pin_facil(std::string_view pin) {
    const int paso = pin[1] - pin[0];
    if (paso < -1 || paso > 1) return false;
    for (std::size_t i = 1; i < pin.size(); ++i) {
        if (pin[i] - pin[i - 1] != paso) return false;
    }
    return true;
}

// Users whose rows are read with their hashes (sign-in and authorisation).
Resultado<std::vector<Candidato>> leer_candidatos(almacen::Base& base, std::string_view sql,
                                                  std::optional<std::string_view> id) {
    // The statement must select id, nombre, rol, activo and pin_hash in this order, since the
    // columns are read by position, and hold a ?1 when `id` is given.
    POS_ASIGNAR(auto st, base.preparar(sql));
    if (id) POS_PROPAGAR(st.ligar(1, *id));
    std::vector<Candidato> candidatos;
    for (;;) {
        POS_ASIGNAR(const bool hay, st.paso());
        if (!hay) break;
        POS_ASIGNAR(Usuario u, leer_usuario(st));
        POS_ASIGNAR(std::string hash, st.columna<std::string>(4));
        candidatos.push_back(Candidato{std::move(u), std::move(hash)});
    }
    return candidatos;
}

}  // namespace

// ---------------------------------------------------------------------------------
// PINs.

Resultado<std::string> hashear_pin(std::string_view pin) {
    // sodium_init returns 1 when the library is already initialised, so only a negative value is a
    // failure and calling it each time is harmless.
    if (sodium_init() < 0) return fallo("libsodium could not be initialised");
    // A fresh random salt makes two hashes of the same PIN differ, which is why equality cannot be
    // tested in SQL.
    std::array<unsigned char, kLargoSal> sal{};
    if (!aleatorio().llenar(std::as_writable_bytes(std::span(sal)))) return fallo("rng failure");
    std::array<unsigned char, kLargoHash> hash{};
    // crypto_pwhash takes the memory in bytes, whereas the m= field below is in KiB: 19456 * 1024
    // = 19922944 bytes.
    if (crypto_pwhash(hash.data(), hash.size(), pin.data(), pin.size(), sal.data(), kIteraciones,
                      kMemoriaKib * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return fallo(std::string("Argon2id: ") + std::strerror(errno));
    }
    // Builds the PHC form that crypto_pwhash_str_verify parses. v=19 is Argon2 version 1.3, and
    // p=1 because libsodium computes with a single lane; the m and t written here must be those
    // used above or no PIN would verify.
    return "$argon2id$v=19$m=" + std::to_string(kMemoriaKib) + ",t=" + std::to_string(kIteraciones) + ",p=1$" +
           base64(sal.data(), sal.size()) + "$" + base64(hash.data(), hash.size());
}

bool pin_coincide(std::string_view pin, std::string_view hash) {
    // libsodium reads a C string: a stored text with a NUL inside, or longer than any PHC
    // string it writes, is no hash of ours.
    if (hash.size() >= crypto_pwhash_STRBYTES || hash.find('\0') != std::string_view::npos) return false;
    if (sodium_init() < 0) return false;
    const std::string texto(hash);
    // Salt and costs come from the stored text itself. A malformed hash simply fails to match,
    // with no separate error.
    return crypto_pwhash_str_verify(texto.c_str(), pin.data(), pin.size()) == 0;
}

// ---------------------------------------------------------------------------------
// Users.

Hecho validar_usuario(std::string_view nombre, std::string_view rol, const std::optional<std::string>& pin) {
    // Measured in code points after trimming, so "  José  " counts as 4 although it takes 5 bytes
    // without the spaces.
    const std::size_t largo = contar_caracteres(recortar_espacios(nombre));
    if (largo < 2 || largo > 40) return fallo("El nombre debe tener entre 2 y 40 caracteres.");
    if (rol != "cajero" && rol != "supervisor" && rol != "administrador") {
        return fallo("Rol desconocido: " + std::string(rol));
    }
    // No PIN means the change leaves the stored one alone.
    if (!pin) return {};
    const bool digitos = !pin->empty() && pin->find_first_not_of("0123456789") == std::string::npos;
    if (!digitos || pin->size() < 4 || pin->size() > 6) return fallo("El PIN debe tener entre 4 y 6 números.");
    // Must follow the length check, because es_pin_facil needs at least two digits.
    if (es_pin_facil(*pin)) return fallo("Ese PIN es muy fácil de adivinar. Elige otro.");
    return {};
}

// Inactive users count too, so deactivating users does not bring back the first-user rules.
Resultado<bool> hay_usuarios(almacen::Base& base) {
    return base.valor<bool>("SELECT EXISTS (SELECT 1 FROM usuarios)");
}

// Reads by position: each query that uses it must start with id, nombre, rol, activo.
Resultado<Usuario> leer_usuario(const almacen::Sentencia& fila) {
    Usuario u;
    POS_ASIGNAR(u.id, fila.columna<std::string>(0));
    POS_ASIGNAR(u.nombre, fila.columna<std::string>(1));
    POS_ASIGNAR(u.rol, fila.columna<std::string>(2));
    POS_ASIGNAR(u.activo, fila.columna<bool>(3));
    return u;
}

Resultado<std::vector<Usuario>> listar_usuarios(almacen::Base& base) {
    POS_ASIGNAR(auto st, base.preparar("SELECT id, nombre, rol, activo FROM usuarios ORDER BY activo DESC, nombre"));
    std::vector<Usuario> usuarios;
    for (;;) {
        POS_ASIGNAR(const bool hay, st.paso());
        if (!hay) break;
        POS_ASIGNAR(Usuario u, leer_usuario(st));
        usuarios.push_back(std::move(u));
    }
    return usuarios;
}

// Verifies the PIN against each active user's hash until one matches, so the cost is up to one
// Argon2id computation per active user. `excluir` skips the user being edited, who may choose the
// same PIN again.
Resultado<bool> pin_en_uso(almacen::Base& base, std::string_view pin, std::optional<std::string_view> excluir) {
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::string>("SELECT id, pin_hash FROM usuarios WHERE activo = 1")));
    for (const auto& [id, hash] : filas) {
        if (excluir && id == *excluir) continue;
        if (pin_coincide(pin, hash)) return true;
    }
    return false;
}

Resultado<Usuario> crear_usuario(almacen::Base& base, const NuevoUsuario& nuevo, std::string_view ahora) {
    POS_PROPAGAR(validar_usuario(nuevo.nombre, nuevo.rol, nuevo.pin));
    POS_ASIGNAR(const bool hay, hay_usuarios(base));
    // Without this the table could hold users but no administrator, and exigir_administrador would
    // then refuse everybody.
    if (!hay && nuevo.rol != "administrador") return fallo("El primer usuario debe ser administrador.");
    // autorizar recognises a person by PIN alone; with two equal PINs the first row read would be
    // credited.
    POS_ASIGNAR(const bool en_uso, pin_en_uso(base, nuevo.pin, std::nullopt));
    if (en_uso) return fallo("Ese PIN no está disponible. Elige otro.");

    Usuario u{nuevo_uuid_v7(), std::string(recortar_espacios(nuevo.nombre)), nuevo.rol, true};
    POS_ASIGNAR(const std::string hash, hashear_pin(nuevo.pin));
    POS_PROPAGAR(base.ejecutar("INSERT INTO usuarios (id, nombre, rol, pin_hash, creado_en, modificado_en) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?5)",
                               u.id, u.nombre, u.rol, hash, ahora));
    return u;
}

Resultado<Usuario> modificar_usuario(almacen::Base& base, std::string_view id, const CambiosUsuario& cambios,
                                     std::string_view ahora) {
    POS_PROPAGAR(validar_usuario(cambios.nombre, cambios.rol, cambios.pin));

    POS_ASIGNAR(auto st, base.preparar("SELECT id, nombre, rol, activo FROM usuarios WHERE id = ?1"));
    POS_PROPAGAR(st.ligar(1, id));
    POS_ASIGNAR(const bool existe, st.paso());
    if (!existe) return fallo("El usuario no existe");
    POS_ASIGNAR(const Usuario actual, leer_usuario(st));
    // The lookup stopped at its first row; replacing the statement lets go of it before the
    // queries and the transaction below.
    st = almacen::Sentencia{};

    // Losing the role and being deactivated both count as ceasing to be an active administrator.
    // With a single active one, either change finds otros == 0 and is refused; with two, one of
    // them may go.
    const bool era_admin_activo = actual.rol == "administrador" && actual.activo;
    const bool deja_de_serlo = cambios.rol != "administrador" || !cambios.activo;
    if (era_admin_activo && deja_de_serlo) {
        POS_ASIGNAR(const std::int64_t otros,
                    base.valor<std::int64_t>("SELECT COUNT(*) FROM usuarios WHERE rol = 'administrador' AND "
                                             "activo = 1 AND id <> ?1",
                                             id));
        if (otros == 0) return fallo("Debe quedar al menos un administrador activo.");
    }

    // Stays empty when no PIN was given, which skips the first UPDATE. The slow hashing is done
    // here, before the transaction opens.
    std::optional<std::string> hash;
    if (cambios.pin) {
        POS_ASIGNAR(const bool en_uso, pin_en_uso(base, *cambios.pin, id));
        if (en_uso) return fallo("Ese PIN no está disponible. Elige otro.");
        POS_ASIGNAR(hash, hashear_pin(*cambios.pin));
    }

    Usuario u{std::string(id), std::string(recortar_espacios(cambios.nombre)), cambios.rol, cambios.activo};
    // The new PIN and the other fields stand or fall together.
    POS_PROPAGAR(almacen::transaccion(base, [&]() -> Hecho {
        if (hash) POS_PROPAGAR(base.ejecutar("UPDATE usuarios SET pin_hash = ?2 WHERE id = ?1", id, *hash));
        POS_PROPAGAR(base.ejecutar(
            "UPDATE usuarios SET nombre = ?2, rol = ?3, activo = ?4, modificado_en = ?5 WHERE id = ?1", id, u.nombre,
            u.rol, std::int64_t{u.activo ? 1 : 0}, ahora));
        return {};
    }));
    return u;
}

// Returns a copy, so the guard is released on return. A broken guard is treated as nobody being
// signed in.
std::optional<Usuario> sesion_actual(Estado& estado) {
    auto guardia = estado.usuario_sesion.tomar();
    if (guardia.roto()) return std::nullopt;
    return *guardia;
}

Hecho exigir_administrador(Estado& estado, almacen::Base& base) {
    if (const auto sesion = sesion_actual(estado)) {
        // The role as it stands now, not as it was copied at sign-in.
        POS_ASIGNAR(const auto fila, (base.fila_opcional<std::string, bool>(
                                         "SELECT rol, activo FROM usuarios WHERE id = ?1", sesion->id)));
        // A session whose user is gone, inactive or no longer an administrator falls through to
        // the check below, as if there were none.
        if (fila && std::get<0>(*fila) == "administrador" && std::get<1>(*fila)) return {};
    }
    // With an empty table the call is allowed, since otherwise nobody could create the first
    // administrator.
    POS_ASIGNAR(const bool hay, hay_usuarios(base));
    if (hay) return fallo("Solo un administrador puede administrar usuarios");
    return {};
}

// ---------------------------------------------------------------------------------
// Lock-out.

ClaveIntento clave_sesion(std::string_view id) { return {TipoIntento::sesion, std::string(id)}; }
// One key shared by all requesters: failed authorisations add up together, whoever asked, and one
// success clears them.
ClaveIntento clave_autorizacion() {
    return {TipoIntento::autorizacion, std::string(kClaveAutorizacion)};
}

Hecho verificar_bloqueo(const MapaIntentos& mapa, const ClaveIntento& clave, InstanteMonotono ahora) {
    const auto it = mapa.find(clave);
    if (it == mapa.end() || !it->second.bloqueado_hasta) return {};
    const auto hasta = *it->second.bloqueado_hasta;
    if (hasta <= ahora) return {};
    // Adds one because the cast drops the fraction: 4.2 seconds left is shown as 5, and 0.3 as 1
    // instead of 0.
    const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(hasta - ahora).count() + 1;
    return fallo("Demasiados intentos. Espera " + std::to_string(segundos) + " segundos.");
}

// Success forgets the key entirely. Failures accumulate until then or until a lock expires, with
// no time limit between them; the one that reaches kFallosParaBloquear sets the lock.
void registrar_intento(MapaIntentos& mapa, const ClaveIntento& clave, bool exito, InstanteMonotono ahora) {
    if (exito) {
        mapa.erase(clave);
        return;
    }
    IntentosPin& intento = mapa[clave];
    // After an expired lock the count restarts, so this failure becomes number 1. Without the
    // reset, a single mistake would lock the key again at once.
    if (intento.bloqueado_hasta && ahora >= *intento.bloqueado_hasta) {
        intento.fallos = 0;
        intento.bloqueado_hasta.reset();
    }
    ++intento.fallos;
    if (intento.fallos >= kFallosParaBloquear) intento.bloqueado_hasta = ahora + kDuracionBloqueo;
}

// ---------------------------------------------------------------------------------
// Sign-in and authorisation.

Resultado<Usuario> iniciar_sesion(almacen::Base& base, MapaIntentos& mapa, std::string_view id,
                                  std::string_view pin, InstanteMonotono ahora) {
    const ClaveIntento clave = clave_sesion(id);
    // While locked, even the right PIN is refused, and the attempt is not counted, so retrying
    // does not extend the lock.
    POS_PROPAGAR(verificar_bloqueo(mapa, clave, ahora));
    POS_ASIGNAR(auto candidatos,
                leer_candidatos(base, "SELECT id, nombre, rol, activo, pin_hash FROM usuarios WHERE id = ?1 AND activo = 1",
                                id));
    // An unknown or inactive id yields no candidate and is counted and answered just like a wrong
    // PIN.
    const bool exito = !candidatos.empty() && pin_coincide(pin, candidatos.front().pin_hash);
    registrar_intento(mapa, clave, exito, ahora);
    if (!exito) return fallo("PIN incorrecto");
    return std::move(candidatos.front().usuario);
}

// Replaces the row instead of adding one, so a single row remains after both statements, also when
// `usuario_id` is empty.
Hecho fijar_sesion(almacen::Base& base, const std::optional<std::string>& usuario_id) {
    POS_PROPAGAR(base.ejecutar("DELETE FROM temp.sesion"));
    POS_PROPAGAR(base.ejecutar("INSERT INTO temp.sesion (usuario_id) VALUES (?1)", usuario_id));
    return {};
}

std::optional<Usuario> buscar_autorizador(const std::vector<Candidato>& candidatos, std::string_view pin) {
    for (const auto& c : candidatos) {
        if (pin_coincide(pin, c.pin_hash)) return c.usuario;
    }
    return std::nullopt;
}

Resultado<std::optional<Usuario>> autorizar(almacen::Base& base, MapaIntentos& mapa, std::string_view accion,
                                            const std::optional<std::string>& solicitante, std::string_view pin,
                                            InstanteMonotono ahora_monotono, std::string_view ahora) {
    const ClaveIntento clave = clave_autorizacion();
    POS_PROPAGAR(verificar_bloqueo(mapa, clave, ahora_monotono));
    // Only these two fixed lists are ever part of the statement; the action is bound.
    const std::string_view sql = accion == kAccionUsuarios
                                     ? "SELECT id, nombre, rol, activo, pin_hash FROM usuarios\n"
                                       "             WHERE activo = 1 AND rol IN ('administrador')"
                                     : "SELECT id, nombre, rol, activo, pin_hash FROM usuarios\n"
                                       "             WHERE activo = 1 AND rol IN ('administrador', 'supervisor')";
    POS_ASIGNAR(const auto candidatos, leer_candidatos(base, sql, std::nullopt));
    std::optional<Usuario> autorizador = buscar_autorizador(candidatos, pin);
    // Recorded before the insert below, so the attempt counts even if writing the row fails.
    registrar_intento(mapa, clave, autorizador.has_value(), ahora_monotono);

    // Refused attempts are written as well, with autorizado_por left empty; those stopped by the
    // lock return earlier and leave no row.
    std::optional<std::string> autorizado_por;
    if (autorizador) autorizado_por = autorizador->id;
    POS_PROPAGAR(base.ejecutar("INSERT INTO autorizaciones (id, accion, solicitante_id, autorizado_por, ocurrido_en)\n"
                               "             VALUES (?1, ?2, ?3, ?4, ?5)",
                               nuevo_uuid_v7(), accion, solicitante, autorizado_por, ahora));
    // An empty optional means that no candidate's PIN matched; an error result means a lock or a
    // database failure.
    return autorizador;
}

}  // namespace pos
