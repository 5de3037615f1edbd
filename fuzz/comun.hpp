#pragma once
// What the fuzz targets share: the check that stops the run with the input that broke it,
// and the bracket depth of a text.

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace fuzz {

// Stops the run (libFuzzer saves the input) when `cumple` is false.
inline void exigir(bool cumple, const char* que, std::string_view detalle) {
    if (cumple) return;
    std::fprintf(stderr, "%s: ", que);
    std::fwrite(detalle.data(), 1, detalle.size(), stderr);
    std::fputc('\n', stderr);
    __builtin_trap();
}

// Bracket depth of the text, strings skipped: exact for JSON, an estimate for the rest.
inline std::size_t profundidad(std::string_view t) {
    std::size_t actual = 0;
    std::size_t maxima = 0;
    bool en_texto = false;
    bool escape = false;
    for (char c : t) {
        if (en_texto) {
            if (escape) {
                escape = false;
            } else if (c == '\\') {
                escape = true;
            } else if (c == '"') {
                en_texto = false;
            }
        } else if (c == '"') {
            en_texto = true;
        } else if (c == '[' || c == '{') {
            if (++actual > maxima) maxima = actual;
        } else if ((c == ']' || c == '}') && actual > 0) {
            --actual;
        }
    }
    return maxima;
}

}  // namespace fuzz
