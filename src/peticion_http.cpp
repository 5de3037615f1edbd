/*
 * Parses one HTTP/1.x request from the bytes received so far, then decides whether its Host and
 * Origin belong to this front end. The parser keeps nothing between calls: after an incomplete
 * reading the caller passes the longer buffer and parsing restarts at the first byte. The result
 * copies its text, so it does not depend on that buffer. permiso_http works on the host, path and
 * origin of a finished reading, so it comes second.
 */
#include "peticion_http.hpp"

#include <charconv>

namespace pos {
namespace {

char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iguales_sin_caja(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (minuscula(a[i]) != minuscula(b[i])) return false;
    }
    return true;
}

std::string_view sin_blancos(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Accepts the characters HTTP allows in a method or header name. Blanks fail too, so "Host : x",
// with a space before the colon, is refused.
bool es_token(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || c == ':' || c == '"' || c == '(' || c == ')' || c == ',' || c == '/' ||
            c == ';' || c == '<' || c == '=' || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' ||
            c == ']' || c == '{' || c == '}') {
            return false;
        }
    }
    return true;
}

// A request target is printable ASCII without blanks (anything else comes percent-encoded).
bool es_destino(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F) return false;
    }
    return true;
}

// A header's value once: a second one of the same name makes the request ambiguous.
bool poner_una_vez(std::optional<std::string>& destino, std::string_view valor) {
    if (destino) return false;
    destino = std::string(valor);
    return true;
}

LecturaHttp mala() { return LecturaHttp{EstadoHttp::mala, {}, 0}; }

}  // namespace

LecturaHttp leer_peticion_http(std::string_view datos) {
    // The blank line must lie wholly within the first 64 KiB. Until it is found, a shorter buffer
    // reads as incomplete with a total of 0, and one that has reached the limit is refused.
    const std::size_t fin_cabecera = datos.substr(0, kMaxCabeceraHttp).find("\r\n\r\n");
    if (fin_cabecera == std::string_view::npos) {
        return datos.size() >= kMaxCabeceraHttp ? mala() : LecturaHttp{};
    }
    const std::string_view cabecera = datos.substr(0, fin_cabecera);

    // The head was cut before its blank line, so its last line has no line break; the search then
    // gives npos, which ends the header loop, or skips it when there are no headers.
    std::size_t fin_linea = cabecera.find("\r\n");
    const std::string_view primera = cabecera.substr(0, fin_linea);
    const auto sp1 = primera.find(' ');
    const auto sp2 = sp1 == std::string_view::npos ? sp1 : primera.find(' ', sp1 + 1);
    // Exactly two spaces are required: in "GET /a HTTP/1.1" they stand at 3 and 6, which leaves
    // "/a" as the target.
    if (sp2 == std::string_view::npos || primera.find(' ', sp2 + 1) != std::string_view::npos) return mala();
    PeticionHttp p;
    p.metodo = std::string(primera.substr(0, sp1));
    std::string_view ruta = primera.substr(sp1 + 1, sp2 - sp1 - 1);
    if (!es_token(p.metodo) || !es_destino(ruta) || primera.substr(sp2 + 1).rfind("HTTP/1.", 0) != 0) return mala();
    // "/ipc?x=1" is kept as "/ipc", so a query cannot take a request past the path comparison in
    // permiso_http.
    p.ruta = std::string(ruta.substr(0, ruta.find('?')));

    std::optional<std::string> largo_texto;
    while (fin_linea != std::string_view::npos) {
        const std::size_t inicio = fin_linea + 2;
        fin_linea = cabecera.find("\r\n", inicio);
        const std::string_view linea = cabecera.substr(inicio, fin_linea == std::string_view::npos ? fin_linea : fin_linea - inicio);
        const auto dos = linea.find(':');
        // A line folded onto the next one starts with a blank, so it fails here instead of
        // extending the previous header.
        if (dos == std::string_view::npos || !es_token(linea.substr(0, dos))) return mala();
        const std::string_view nombre = linea.substr(0, dos);
        const std::string_view valor = sin_blancos(linea.substr(dos + 1));
        bool una_vez = true;
        if (iguales_sin_caja(nombre, "host")) {
            una_vez = poner_una_vez(p.host, valor);
        } else if (iguales_sin_caja(nombre, "origin")) {
            una_vez = poner_una_vez(p.origen, valor);
        } else if (iguales_sin_caja(nombre, "content-length")) {
            una_vez = poner_una_vez(largo_texto, valor);
        } else if (iguales_sin_caja(nombre, "transfer-encoding")) {
            // Chunked bodies are not read: refused rather than taken for an empty body.
            return mala();
        }
        if (!una_vez) return mala();
    }

    std::size_t largo = 0;
    if (largo_texto) {
        const std::string& t = *largo_texto;
        // Digits only: a sign, an inner blank or a list such as "5, 5" is refused before the
        // conversion.
        if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return mala();
        auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), largo);
        // A number too big for size_t leaves largo at 0, so the error code must be tested as well
        // as the limit.
        if (ec == std::errc::result_out_of_range || largo > kMaxCuerpoHttp) {
            return LecturaHttp{EstadoHttp::grande, {}, 0};
        }
        if (ec != std::errc() || fin != t.data() + t.size()) return mala();
    }
    // The 4 is the blank line's "\r\n\r\n". With the head ending at 40 and a length of 10 the
    // total is 54; if 50 bytes have come, the reading is incomplete but already tells the caller
    // that total. The two limits keep the sum from overflowing.
    const std::size_t total = fin_cabecera + 4 + largo;
    if (datos.size() < total) return LecturaHttp{EstadoHttp::incompleta, {}, total};
    p.cuerpo = std::string(datos.substr(fin_cabecera + 4, largo));
    return LecturaHttp{EstadoHttp::lista, std::move(p), total};
}

PermisoHttp permiso_http(const PeticionHttp& p, std::string_view ip, unsigned short puerto) {
    const std::string sufijo = ":" + std::to_string(puerto);
    const std::string propios[] = {std::string(ip) + sufijo, "localhost" + sufijo};
    auto propio = [&](std::string_view anfitrion) {
        for (const auto& a : propios) {
            if (iguales_sin_caja(anfitrion, a)) return true;
            // Browsers leave the default port out.
            if (puerto == 80 && iguales_sin_caja(anfitrion, std::string_view(a).substr(0, a.size() - sufijo.size()))) {
                return true;
            }
        }
        return false;
    };
    // A request without a Host is refused like one with a foreign Host.
    if (!p.host || !propio(*p.host)) return PermisoHttp::host_ajeno;
    if (p.ruta == "/ipc" && p.origen) {
        const std::string_view o = *p.origen;
        if (o.size() < 7 || !iguales_sin_caja(o.substr(0, 7), "http://") || !propio(o.substr(7))) {
            return PermisoHttp::origen_ajeno;
        }
    }
    return PermisoHttp::servida;
}

}  // namespace pos
