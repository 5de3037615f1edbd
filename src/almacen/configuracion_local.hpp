#pragma once
// The terminal's local settings (configuracion_local): values that stay on this till and
// never travel in the outbox. Reads only; the caller already holds the connection.

#include <optional>
#include <string>
#include <string_view>

#include "almacen/base.hpp"
#include "resultado.hpp"

namespace pos::almacen {

// One value of configuracion_local; none when the key has no row.
Resultado<std::optional<std::string>> leer_configuracion_local(Base& base, std::string_view clave);

}  // namespace pos::almacen
