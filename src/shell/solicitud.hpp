#pragma once
// Reading the requests of a bridge (the window's messages, pos-ipc's lines and POST /ipc) and
// writing its answer lines. A request is outside input: nothing here may crash on it, every
// refusal is one readable text, and every answer is valid UTF-8 JSON.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "resultado.hpp"

namespace pos::shell {

// A request's value (its `args` or `id`) nests as deep as the record reader reads, 128
// levels; the request object adds one.
inline constexpr std::size_t kProfundidadSolicitud = 129;

struct Solicitud {
    std::string id = "null";  // the id as JSON text: a number exactly as sent, "null" when unreadable
    std::string cmd;
    nlohmann::json args;
    std::optional<std::string> error;  // why the text is not a request
};

// One request object {"id": any, "cmd": "name", "args": value}; `args` may be left out ({}).
// On a refusal `error` holds why, and `id` the request's id whenever it could be read.
Solicitud leer_solicitud(std::string_view texto);

// The JSON value of `texto`, refused with "recursion limit exceeded at line L column C" when it
// nests deeper than `limite`, before anything recursive reads it; otherwise the parser's text.
Resultado<nlohmann::json> analizar_acotado(std::string_view texto, std::size_t limite);

// {"id":<id>,"ok":<cuerpo>} or {"id":<id>,"err":"<cuerpo as a JSON string>"}.
std::string linea_respuesta(std::string_view id, bool ok, std::string_view cuerpo);

}  // namespace pos::shell
