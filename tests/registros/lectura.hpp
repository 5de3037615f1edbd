#pragma once
// Test helpers: read a record and answer "ok" or the failure text, so that tables of
// cases can compare one string.

#include <functional>
#include <string>
#include <string_view>

#include "registros/marco.hpp"

namespace pos::prueba {

using registros::Json;

template <class T>
std::string lectura(const Json& valor) {
    auto r = registros::leer<T>(valor);
    return r ? std::string("ok") : r.error();
}

// `json` is parsed as a JSON value first (value mode), as the bridges read a request.
template <class T>
std::string lectura_de(std::string_view json) {
    return lectura<T>(leer_json(json));
}

// Text mode: the record is read from the text itself.
template <class T>
std::string lectura_de_texto(std::string_view texto) {
    auto r = registros::leer_de_texto<T>(texto);
    return r ? std::string("ok") : r.error();
}

// A case that changes a valid record and expects "ok" or a failure text.
struct CasoCambio {
    const char* nombre;
    std::function<void(Json&)> cambio;
    std::string esperado;
};

using Lector = std::string (*)(std::string_view);

struct Caso {
    const char* nombre;
    Lector leer;
    const char* json;
    std::string esperado;
};

}  // namespace pos::prueba
