/*
 * Walks UTF-8 text one code point at a time with ICU's macros, which give a negative value for an
 * ill-formed sequence. es_espacio answers false for that value, so trimming stops at such bytes
 * and keeps them. Offsets are 32-bit, so a text must be shorter than 2 GiB.
 */
#include "lib/recorte.hpp"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace pos::lib {

bool es_espacio(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

std::string_view recortar_espacios(std::string_view texto) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
    const auto n = static_cast<std::int32_t>(texto.size());
    std::int32_t inicio = 0;
    // For "  ab " this loop leaves inicio at 2 and the next one leaves fin at 4.
    while (inicio < n) {
        std::int32_t siguiente = inicio;
        UChar32 c;
        U8_NEXT(s, siguiente, n, c);
        if (!es_espacio(c)) break;
        inicio = siguiente;
    }
    std::int32_t fin = n;
    while (fin > inicio) {
        std::int32_t anterior = fin;
        UChar32 c;
        // Bounded by inicio, so the backward scan never enters the trimmed front; an all-space
        // text skips this loop and gives an empty view.
        U8_PREV(s, inicio, anterior, c);
        if (!es_espacio(c)) break;
        fin = anterior;
    }
    return texto.substr(static_cast<std::size_t>(inicio), static_cast<std::size_t>(fin - inicio));
}

bool tiene_espacios(std::string_view texto) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
    const auto n = static_cast<std::int32_t>(texto.size());
    for (std::int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (es_espacio(c)) return true;
    }
    return false;
}

std::size_t contar_caracteres(std::string_view texto) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
    const auto n = static_cast<std::int32_t>(texto.size());
    std::size_t cuenta = 0;
    for (std::int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        ++cuenta;
    }
    return cuenta;
}

bool es_utf8(std::string_view texto) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
    const auto n = static_cast<std::int32_t>(texto.size());
    for (std::int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        // An empty text never gets here and counts as well-formed.
        if (c < 0) return false;
    }
    return true;
}

}  // namespace pos::lib
