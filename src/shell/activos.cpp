/*
 * Turns a requested path into an asset, its decompressed body and its headers. servir_activo
 * drives the rest: the path is normalized, resolved against the set with the start document as
 * last resort, and the entry found is decompressed. Media type and content policy follow the entry
 * that answered, not the path asked for. Nothing is cached, so each request decompresses again.
 */
#include "shell/activos.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

namespace pos::shell {
namespace {

constexpr std::string_view kPaginaInicio = "/index.html";

// A dot before the last slash belongs to a directory: "/v1.2/app" has no extension, while
// "/app.min.js" gives "js".
std::string_view extension(std::string_view ruta) {
    const auto barra = ruta.rfind('/');
    const auto punto = ruta.rfind('.');
    if (punto == std::string_view::npos || (barra != std::string_view::npos && punto < barra)) return {};
    return ruta.substr(punto + 1);
}

int valor_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" becomes its byte; a "%" not followed by two hex digits stays as it is.
std::string decodificar_porcentajes(std::string_view texto) {
    std::string s;
    s.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '%' && i + 2 < texto.size()) {
            const int alto = valor_hex(texto[i + 1]);
            const int bajo = valor_hex(texto[i + 2]);
            if (alto >= 0 && bajo >= 0) {
                s += static_cast<char>(alto * 16 + bajo);
                // Skips the two digits, so decoding happens once: "%2541" becomes "%41", not "A".
                i += 2;
                continue;
            }
        }
        s += texto[i];
    }
    return s;
}

// The request path as a key without its leading "/": "" for the start document.
std::string ruta_normalizada(std::string_view pedida) {
    // The cut comes before decoding, so an encoded "%3F" stays part of the path instead of
    // starting a query. "/guia/?x=1" ends up as "guia".
    const auto corte = pedida.find_first_of("?#");
    if (corte != std::string_view::npos) pedida = pedida.substr(0, corte);
    if (!pedida.empty() && pedida.back() == '/') pedida.remove_suffix(1);
    std::string ruta = decodificar_porcentajes(pedida);
    if (!ruta.empty() && ruta.front() == '/') ruta.erase(0, 1);
    return ruta;
}

// The first match wins: "ventas" tries "/ventas", "/ventas.html" and "/ventas/index.html", then
// the start document. The result is null only when that document is missing too.
const EntradaActivo* resolver(const ConjuntoActivos& activos, const std::string& ruta) {
    if (ruta.empty()) return activos.buscar(kPaginaInicio);
    const std::array<std::string, 3> candidatos = {"/" + ruta, "/" + ruta + ".html", "/" + ruta + "/index.html"};
    for (const auto& c : candidatos) {
        if (const auto* e = activos.buscar(c)) return e;
    }
    return activos.buscar(kPaginaInicio);
}

}  // namespace

// The pointer refers into `entradas`, so it is valid only while that vector is unchanged.
const EntradaActivo* ConjuntoActivos::buscar(std::string_view ruta) const {
    auto it = std::find_if(entradas.begin(), entradas.end(), [&](const EntradaActivo& e) { return e.ruta == ruta; });
    return it == entradas.end() ? nullptr : &*it;
}

// The comparison is case-sensitive: "png" is known, but "PNG" gets the generic type, as does a
// path without extension.
std::string_view tipo_de_contenido(std::string_view ruta) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTipos = {{
        {"html", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"svg", "image/svg+xml"},
        {"ico", "image/vnd.microsoft.icon"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ttf", "font/ttf"},
        {"txt", "text/plain"},
        {"wasm", "application/wasm"},
    }};
    const auto ext = extension(ruta);
    for (const auto& [e, tipo] : kTipos) {
        if (e == ext) return tipo;
    }
    return "application/octet-stream";
}

std::string politica_de_pagina(std::string_view politica, const ConjuntoActivos& activos, std::string_view pagina) {
    std::string hashes;
    // Each hash brings its own leading space, so the list can be appended straight after a
    // directive.
    for (const auto& h : activos.hashes_scripts) hashes += " " + h;
    if (auto it = activos.hashes_por_pagina.find(pagina); it != activos.hashes_por_pagina.end()) {
        for (const auto& h : it->second) hashes += " " + h;
    }

    // The hashes join an existing script-src; otherwise the directive is added.
    std::string resultado;
    bool hubo_script_src = false;
    std::size_t inicio = 0;
    while (inicio <= politica.size()) {
        auto fin = politica.find(';', inicio);
        // The last directive has no ";" after it; taking the size as its end puts `inicio` past
        // the limit and finishes the loop.
        if (fin == std::string_view::npos) fin = politica.size();
        std::string_view directiva = politica.substr(inicio, fin - inicio);
        while (!directiva.empty() && directiva.front() == ' ') directiva.remove_prefix(1);
        while (!directiva.empty() && directiva.back() == ' ') directiva.remove_suffix(1);
        inicio = fin + 1;
        if (directiva.empty()) continue;
        if (!resultado.empty()) resultado += "; ";
        resultado += directiva;
        // The space in the prefix keeps longer names such as "script-src-elem" from matching.
        if (directiva == "script-src" || directiva.rfind("script-src ", 0) == 0) {
            hubo_script_src = true;
            resultado += hashes;
        }
    }
    if (!hubo_script_src) {
        if (!resultado.empty()) resultado += "; ";
        resultado += "script-src 'self'" + hashes;
    }
    return resultado;
}

// Decompresses one whole stream held in memory; truncated input and leftover bytes are both
// failures.
Resultado<std::string> descomprimir_brotli(std::string_view comprimido) {
    BrotliDecoderState* estado = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!estado) return fallo("brotli: out of memory");
    std::string salida;
    const auto* entrada = reinterpret_cast<const std::uint8_t*>(comprimido.data());
    std::size_t disponible = comprimido.size();
    BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t libre = 0;
        // With no output space offered, the decoder keeps the output in its own buffer and asks to
        // be drained. It advances `entrada` and `disponible` itself, so each turn continues where
        // the last stopped.
        r = BrotliDecoderDecompressStream(estado, &disponible, &entrada, &libre, nullptr, nullptr);
        std::size_t largo = 0;
        const std::uint8_t* trozo = BrotliDecoderTakeOutput(estado, &largo);
        // Copied at once, because the decoder's next call may invalidate `trozo`.
        salida.append(reinterpret_cast<const char*>(trozo), largo);
    }
    std::string error;
    if (r == BROTLI_DECODER_RESULT_ERROR) error = BrotliDecoderErrorString(BrotliDecoderGetErrorCode(estado));
    else if (r != BROTLI_DECODER_RESULT_SUCCESS) error = "truncated input";
    else if (disponible != 0) error = "data after the end of the stream";
    // The error code is read from the state, so it is destroyed only afterwards, on success and
    // failure alike.
    BrotliDecoderDestroyInstance(estado);
    if (!error.empty()) return fallo("brotli: " + error);
    return salida;
}

Resultado<RespuestaActivo> servir_activo(const ConjuntoActivos& activos, std::string_view politica,
                                         std::string_view ruta_pedida, std::string_view origen) {
    const EntradaActivo* entrada = resolver(activos, ruta_normalizada(ruta_pedida));
    if (!entrada) return fallo("the asset set has no " + std::string(kPaginaInicio));
    POS_ASIGNAR(std::string cuerpo, descomprimir_brotli(entrada->comprimido));

    RespuestaActivo r;
    r.ruta = std::string(entrada->ruta);
    r.tipo = std::string(tipo_de_contenido(entrada->ruta));
    r.cuerpo = std::move(cuerpo);
    r.cabeceras.push_back({"Access-Control-Allow-Origin", std::string(origen)});
    // Only HTML carries the policy; the entry's own path selects the hashes specific to that page.
    if (r.tipo == "text/html") {
        r.cabeceras.push_back({"Content-Security-Policy", politica_de_pagina(politica, activos, entrada->ruta)});
    }
    return r;
}

}  // namespace pos::shell
