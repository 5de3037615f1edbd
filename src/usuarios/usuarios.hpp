#pragma once
// Users and their PINs, sign-in with its lock-out, the session that SQL sees, and
// supervisor authorisation. Every operation works on the connection its caller holds.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "estado/estado.hpp"
#include "registros/usuarios.hpp"
#include "resultado.hpp"

namespace pos {

using InstanteMonotono = std::chrono::steady_clock::time_point;

// Five failures in a row on one key block it for thirty seconds.
inline constexpr std::uint32_t kFallosParaBloquear = 5;
inline constexpr std::chrono::seconds kDuracionBloqueo{30};

// --- PINs.

// An Argon2id PHC string (v=19, m=19456, t=2, p=1) with a fresh 16-byte salt; "rng failure"
// when the random source fails.
Resultado<std::string> hashear_pin(std::string_view pin);
// Whether `pin` matches the stored PHC string; a string that does not parse matches nothing.
bool pin_coincide(std::string_view pin, std::string_view hash);

// --- Users.

Hecho validar_usuario(std::string_view nombre, std::string_view rol, const std::optional<std::string>& pin);
Resultado<bool> hay_usuarios(almacen::Base& base);
// Active users first, each group by name (byte order).
Resultado<std::vector<Usuario>> listar_usuarios(almacen::Base& base);
Resultado<Usuario> crear_usuario(almacen::Base& base, const NuevoUsuario& nuevo, std::string_view ahora);
Resultado<Usuario> modificar_usuario(almacen::Base& base, std::string_view id, const CambiosUsuario& cambios,
                                     std::string_view ahora);
// Whether an active user other than `excluir` already has this PIN.
Resultado<bool> pin_en_uso(almacen::Base& base, std::string_view pin, std::optional<std::string_view> excluir);
// A Usuario from the first four columns of the current row: id, nombre, rol, activo.
Resultado<Usuario> leer_usuario(const almacen::Sentencia& fila);

// A copy of the signed-in user; a broken session lock counts as nobody.
std::optional<Usuario> sesion_actual(Estado& estado);
// Passes for a signed-in user who is, as the database has it now, an active administrator,
// or while no user exists at all.
Hecho exigir_administrador(Estado& estado, almacen::Base& base);

// --- Lock-out.

ClaveIntento clave_sesion(std::string_view id);
ClaveIntento clave_autorizacion();
Hecho verificar_bloqueo(const MapaIntentos& mapa, const ClaveIntento& clave, InstanteMonotono ahora);
void registrar_intento(MapaIntentos& mapa, const ClaveIntento& clave, bool exito, InstanteMonotono ahora);

// --- Sign-in and authorisation.

// Checks only; the session is set by the caller.
Resultado<Usuario> iniciar_sesion(almacen::Base& base, MapaIntentos& mapa, std::string_view id,
                                  std::string_view pin, InstanteMonotono ahora);
// Replaces the row of temp.sesion (NULL for nobody).
Hecho fijar_sesion(almacen::Base& base, const std::optional<std::string>& usuario_id);

struct Candidato {
    Usuario usuario;
    std::string pin_hash;
};
std::optional<Usuario> buscar_autorizador(const std::vector<Candidato>& candidatos, std::string_view pin);

// The authorising user, or none; every attempt past the lock-out is recorded.
Resultado<std::optional<Usuario>> autorizar(almacen::Base& base, MapaIntentos& mapa, std::string_view accion,
                                            const std::optional<std::string>& solicitante, std::string_view pin,
                                            InstanteMonotono ahora_monotono, std::string_view ahora);

}  // namespace pos
