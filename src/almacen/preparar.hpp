#pragma once
// Opening pos.db and bringing it to the current schema.

#include <span>
#include <string>
#include <string_view>

#include "almacen/base.hpp"

namespace pos::almacen {

// The schema version that this program writes.
inline constexpr int kVersionEsquema = 24;

// The 24 migrations, in order; entry i - 1 is migration i.
std::span<const std::string_view> migraciones();

// Pragmas, temp.sesion, sin_tildes, suma_stock, then every pending migration of `lista`
// (entry i - 1 is migration i), each in its own transaction.
Hecho preparar_base(Base& base, std::span<const std::string_view> lista);
inline Hecho preparar_base(Base& base) { return preparar_base(base, migraciones()); }

// Registers the SQL function sin_tildes(text) on the connection.
Hecho registrar_sin_tildes(Base& base);

}  // namespace pos::almacen
