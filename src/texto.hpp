#pragma once
// Text as the shop types it: white space at the ends (the White_Space property), code-point
// counts, lower-casing and the accent folding of the product and customer searches.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/umachine.h>

#include "resultado.hpp"

namespace pos {


// Whether the code point `c` is White_Space; false for the negative value of an ill-formed byte.
bool es_espacio(UChar32 c);

// `texto` without White_Space characters at either end. Ill-formed UTF-8 is kept as it is.
std::string_view recortar_espacios(std::string_view texto);

// The words of `texto`: the runs between runs of White_Space characters.
std::vector<std::string_view> palabras(std::string_view texto);

// Whether `texto` holds a White_Space character anywhere.
bool tiene_espacios(std::string_view texto);

// The number of code points of a UTF-8 text (an ill-formed byte counts as one).
std::size_t contar_caracteres(std::string_view texto);

// Whether `texto` is well-formed UTF-8.
bool es_utf8(std::string_view texto);

// Full Unicode lower-casing (ICU, root locale) without folding accents; fails only on text
// that is not UTF-8.
Resultado<std::string> minusculas(std::string_view texto);

// Full Unicode lower-casing, then quitar_tildes. Fails only on text that is not UTF-8.
Resultado<std::string> sin_tildes(std::string_view texto);
// The same into `destino` (replaced), so a caller folding row after row reuses one buffer.
Hecho sin_tildes_en(std::string_view texto, std::string& destino);

// Appends `texto` to `destino`, replacing à á â ä è é ê ë ì í î ï ñ ò ó ô ö ù ú û ü
// by the plain vowel or n; every other character is copied as it is.
void quitar_tildes(std::string_view texto, std::string& destino);

}  // namespace pos
