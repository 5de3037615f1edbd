#pragma once
// The outbox writer: every business event is appended here, inside the transaction of the
// operation it records, and later uploaded. The caller already holds the connection.

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "almacen/base.hpp"
#include "resultado.hpp"

namespace pos::almacen {

// Appends one pending event to the outbox inside the caller's transaction.
Hecho encolar_evento(Base& base, std::string_view tipo, std::int64_t version, std::string_view terminal,
                     std::string_view instante, const nlohmann::json& cuerpo);

}  // namespace pos::almacen
