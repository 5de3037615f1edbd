#pragma once
// The one application state, built by the start-up hook and handed to every command and
// to the synchronisation worker.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "almacen/base.hpp"
#include "almacen/mantenimiento.hpp"
#include "estado/cerrojo.hpp"
#include "estado/config_terminal.hpp"
#include "registros/usuarios.hpp"
#include "resultado.hpp"

namespace pos {

inline constexpr const char* kBaseBloqueada = "La base local quedó bloqueada";
inline constexpr const char* kCerrojoRoto = "poisoned lock: another task failed inside";

struct ConexionNube {
    std::string apiUrl;
    std::string credencial;
};

// The PIN lock-out of one key.
struct IntentosPin {
    std::uint32_t fallos = 0;
    std::optional<std::chrono::steady_clock::time_point> bloqueado_hasta;
};

// Sign-in keys (a user identifier as typed) and the authorisation key are kept apart, so
// that an identifier spelled like the authorisation key never shares its count.
enum class TipoIntento : std::uint8_t { sesion, autorizacion };

struct ClaveIntento {
    TipoIntento tipo;
    std::string texto;
    bool operator==(const ClaveIntento&) const = default;
};

struct HashClaveIntento {
    std::size_t operator()(const ClaveIntento& c) const {
        return std::hash<std::string>{}(c.texto) ^ (static_cast<std::size_t>(c.tipo) * 0x9e3779b97f4a7c15ull);
    }
};

using MapaIntentos = std::unordered_map<ClaveIntento, IntentosPin, HashClaveIntento>;

struct Estado {
    Estado(almacen::Base conexion, std::optional<ConexionNube> conexion_nube, std::optional<std::string> api_url,
           std::optional<std::string> impresora_, std::optional<ConfigBalanza> balanza_)
        : base(std::move(conexion)), nube(std::move(conexion_nube)), apiUrl(std::move(api_url)),
          impresora(std::move(impresora_)), balanza(std::move(balanza_)) {}

    Cerrojo<almacen::Base> base;
    Cerrojo<std::optional<ConexionNube>> nube;
    // Set at start-up and never changed: read without a lock.
    const std::optional<std::string> apiUrl;
    const std::optional<std::string> impresora;
    const std::optional<ConfigBalanza> balanza;
    Cerrojo<MapaIntentos> intentos;
    Cerrojo<std::optional<Usuario>> usuario_sesion;
    // The connection's upkeep (memory filled at start, checkpoints while idle), when started;
    // last, so that its thread stops before the connection goes.
    std::unique_ptr<almacen::Mantenimiento> mantenimiento;
};

using GuardiaBase = Cerrojo<almacen::Base>::Guardia;

// The held connection, or "La base local quedó bloqueada" when an earlier holder broke it
// (the lock is then released at once).
Resultado<GuardiaBase> bloquear_base(Estado& estado);

}  // namespace pos
