#include "texto.hpp"

#include <cstdint>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

namespace pos {
namespace {

// Second byte of the two-byte UTF-8 forms of U+00E0..U+00FC (first byte 0xC3) and their
// replacement; zero means the character stays.
constexpr char kTablaC3[0x40] = {
    /* 0xA0 à á â ã ä å æ ç */ 'a', 'a', 'a', 0, 'a', 0, 0, 0,
    /* 0xA8 è é ê ë ì í î ï */ 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',
    /* 0xB0 ð ñ ò ó ô õ ö ÷ */ 0, 'n', 'o', 'o', 'o', 0, 'o', 0,
    /* 0xB8 ø ù ú û ü ý þ ÿ */ 0, 'u', 'u', 'u', 'u', 0, 0, 0,
};

char reemplazo(unsigned char segundo) {
    if (segundo < 0xA0 || segundo > 0xBF) return 0;
    return kTablaC3[segundo - 0xA0];
}

// Text made only of ASCII and U+0080..U+00FF (most shop names) is lower-cased here:
// in that range only A-Z and U+00C0..U+00DE but U+00D7 change, each by 0x20. Anything
// else (or malformed UTF-8) goes to ICU. Returns false when it did not apply.
bool plegar_latino1(std::string_view texto, std::string& destino) {
    // Folding in this range never lengthens the text: write in place, trim at the end.
    destino.resize(texto.size());
    char* out = destino.data();
    const auto* p = reinterpret_cast<const unsigned char*>(texto.data());
    const auto* fin = p + texto.size();
    while (p < fin) {
        const unsigned char c = *p;
        if (c < 0x80) {
            *out++ = static_cast<char>(static_cast<unsigned>(c - 'A') < 26u ? c + 0x20 : c);
            ++p;
            continue;
        }
        if ((c != 0xC2 && c != 0xC3) || p + 1 >= fin) return false;
        unsigned char segundo = p[1];
        if (segundo < 0x80 || segundo > 0xBF) return false;
        p += 2;
        if (c == 0xC3) {
            if (segundo <= 0x9E && segundo != 0x97) segundo = static_cast<unsigned char>(segundo + 0x20);
            if (char r = reemplazo(segundo)) {
                *out++ = r;
                continue;
            }
        }
        *out++ = static_cast<char>(c);
        *out++ = static_cast<char>(segundo);
    }
    destino.resize(static_cast<std::size_t>(out - destino.data()));
    return true;
}

}  // namespace

void quitar_tildes(std::string_view t, std::string& destino) {
    destino.reserve(destino.size() + t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c == 0xC3 && i + 1 < t.size()) {
            if (char r = reemplazo(static_cast<unsigned char>(t[i + 1]))) {
                destino.push_back(r);
                ++i;
                continue;
            }
        }
        destino.push_back(t[i]);
    }
}

Resultado<std::string> sin_tildes(std::string_view texto) {
    std::string out;
    POS_PROPAGAR(sin_tildes_en(texto, out));
    return out;
}

Resultado<std::string> minusculas(std::string_view texto) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t largo16 = 0;
    u_strFromUTF8(nullptr, 0, &largo16, texto.data(), static_cast<int32_t>(texto.size()), &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) {
        return fallo("invalid utf-8 sequence");
    }
    std::vector<UChar> u16(static_cast<std::size_t>(largo16) + 1);
    err = U_ZERO_ERROR;
    u_strFromUTF8(u16.data(), largo16 + 1, nullptr, texto.data(), static_cast<int32_t>(texto.size()), &err);
    if (U_FAILURE(err)) return fallo("invalid utf-8 sequence");

    // Lower-casing may lengthen the text (U+0130 becomes two code points).
    std::vector<UChar> bajo(u16.size() * 3 + 4);
    err = U_ZERO_ERROR;
    int32_t largo_bajo =
        u_strToLower(bajo.data(), static_cast<int32_t>(bajo.size()), u16.data(), largo16, "", &err);
    if (U_FAILURE(err)) return fallo(u_errorName(err));

    int32_t largo8 = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &largo8, bajo.data(), largo_bajo, &err);
    std::string u8(static_cast<std::size_t>(largo8), '\0');
    err = U_ZERO_ERROR;
    u_strToUTF8(u8.data(), largo8 + 1, nullptr, bajo.data(), largo_bajo, &err);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return fallo(u_errorName(err));
    return u8;
}

Hecho sin_tildes_en(std::string_view texto, std::string& destino) {
    if (plegar_latino1(texto, destino)) return {};
    POS_ASIGNAR(const std::string bajo, minusculas(texto));
    destino.clear();
    quitar_tildes(bajo, destino);
    return {};
}


bool es_espacio(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

std::string_view recortar_espacios(std::string_view texto) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
    const auto n = static_cast<std::int32_t>(texto.size());
    std::int32_t inicio = 0;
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
        U8_PREV(s, inicio, anterior, c);
        if (!es_espacio(c)) break;
        fin = anterior;
    }
    return texto.substr(static_cast<std::size_t>(inicio), static_cast<std::size_t>(fin - inicio));
}

std::vector<std::string_view> palabras(std::string_view texto) {
    std::vector<std::string_view> v;
    const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
    const auto n = static_cast<std::int32_t>(texto.size());
    std::int32_t inicio = -1;
    for (std::int32_t i = 0; i < n;) {
        const std::int32_t antes = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (es_espacio(c)) {
            if (inicio >= 0) v.push_back(texto.substr(inicio, antes - inicio));
            inicio = -1;
        } else if (inicio < 0) {
            inicio = antes;
        }
    }
    if (inicio >= 0) v.push_back(texto.substr(inicio));
    return v;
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
        if (c < 0) return false;
    }
    return true;
}

}  // namespace pos
