#pragma once
// Accent folding used by the product and customer searches.

#include <string>
#include <string_view>

#include "resultado.hpp"

namespace pos {

// Full Unicode lower-casing, then quitar_tildes. Fails only on text that is not UTF-8.
Resultado<std::string> sin_tildes(std::string_view texto);
// The same into `destino` (replaced), so a caller folding row after row reuses one buffer.
Hecho sin_tildes_en(std::string_view texto, std::string& destino);

// Appends `texto` to `destino`, replacing à á â ä è é ê ë ì í î ï ñ ò ó ô ö ù ú û ü
// by the plain vowel or n; every other character is copied as it is.
void quitar_tildes(std::string_view texto, std::string& destino);

}  // namespace pos
