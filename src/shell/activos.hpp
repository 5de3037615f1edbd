#pragma once
// The asset set of the page (its build output, each file Brotli-compressed under its path)
// and how the shell serves it: the same answers in the window and in `pos-ipc --http`.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "resultado.hpp"

namespace pos::shell {

struct EntradaActivo {
    std::string_view ruta;        // with its leading "/": "/index.html"
    std::string_view comprimido;  // Brotli (RFC 7932)
};

struct ConjuntoActivos {
    std::vector<EntradaActivo> entradas;
    // CSP sources for every page: "'sha256-<base64>'" of each script asset.
    std::vector<std::string> hashes_scripts;
    // CSP sources of one page, by its path.
    std::map<std::string, std::vector<std::string>, std::less<>> hashes_por_pagina;

    // Exact lookup, byte for byte.
    const EntradaActivo* buscar(std::string_view ruta) const;
};

struct Cabecera {
    std::string nombre;
    std::string valor;
};

struct RespuestaActivo {
    std::string ruta;  // the entry that answered
    std::string tipo;  // media type
    std::string cuerpo;
    std::vector<Cabecera> cabeceras;
};

// The media type for a path's extension.
std::string_view tipo_de_contenido(std::string_view ruta);

// `politica` with a script-src holding 'self' and the page's script hashes.
std::string politica_de_pagina(std::string_view politica, const ConjuntoActivos& activos, std::string_view pagina);

// The answer to a request for `ruta_pedida` (the request's path, query and fragment
// included) of a page of the origin `origen`. A path not in the set answers the start
// document; fails only when the set has no start document or an entry does not decompress.
Resultado<RespuestaActivo> servir_activo(const ConjuntoActivos& activos, std::string_view politica,
                                         std::string_view ruta_pedida, std::string_view origen);

Resultado<std::string> descomprimir_brotli(std::string_view comprimido);

}  // namespace pos::shell
