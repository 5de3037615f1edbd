#pragma once
// White space at the ends of a text, as Unicode defines it (the White_Space property).

#include <cstddef>
#include <string_view>

#include <unicode/umachine.h>

namespace pos::lib {

// Whether the code point `c` is White_Space; false for the negative value of an ill-formed byte.
bool es_espacio(UChar32 c);

// `texto` without White_Space characters at either end. Ill-formed UTF-8 is kept as it is.
std::string_view recortar_espacios(std::string_view texto);

// Whether `texto` holds a White_Space character anywhere.
bool tiene_espacios(std::string_view texto);

// The number of code points of a UTF-8 text (an ill-formed byte counts as one).
std::size_t contar_caracteres(std::string_view texto);

// Whether `texto` is well-formed UTF-8.
bool es_utf8(std::string_view texto);

}  // namespace pos::lib
