#pragma once
// Helpers every area shares: local settings and the outbox writer.
// None takes a lock: the caller already holds the connection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "almacen/base.hpp"
#include "reloj.hpp"
#include "resultado.hpp"

namespace pos {

// The description of a JSON reader or writer failure; a failure at a place in a
// text ends with " at line L column C".
std::string texto_error_json(const nlohmann::json::exception& e);

// One value of configuracion_local; none when the key has no row.
Resultado<std::optional<std::string>> leer_configuracion_local(almacen::Base& base, std::string_view clave);

// Appends one pending event to the outbox inside the caller's transaction.
Hecho encolar_evento(almacen::Base& base, std::string_view tipo, std::int64_t version,
                     std::string_view terminal, std::string_view instante, const nlohmann::json& cuerpo);

}  // namespace pos
