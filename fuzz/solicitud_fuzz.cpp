// libFuzzer target: the bridge's request reader on any line a client may send. Whatever the
// text, reading never crashes, the answer line is a JSON object whose id is the request's,
// and the bounded parser refuses exactly the texts nested past its limit.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "comun.hpp"

#include "json_texto.hpp"
#include "shell/solicitud.hpp"

namespace {

using Json = nlohmann::json;

using fuzz::exigir;
using fuzz::profundidad;

// Small enough that the fuzzer crosses it often.
constexpr std::size_t kLimitePrueba = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
    const std::size_t hondura = profundidad(texto);

    auto acotado = pos::shell::analizar_acotado(texto, kLimitePrueba);
    if (hondura > kLimitePrueba) {
        exigir(!acotado.ok(), "bounded parse took a text past its limit", texto);
    } else {
        // nlohmann stops at a NUL byte as if the text ended there; no JSON text holds one.
        const bool es_json = texto.find('\0') == std::string_view::npos &&
                             !Json::parse(texto, nullptr, false).is_discarded();
        exigir(acotado.ok() == es_json, "bounded parse disagrees with the parser", texto);
    }

    const pos::shell::Solicitud s = pos::shell::leer_solicitud(texto);
    const std::string linea = s.error ? pos::shell::linea_respuesta(s.id, false, *s.error)
                                      : pos::shell::linea_respuesta(s.id, true, "null");
    // A number id goes back as sent, also one the parser cannot hold (1e400): the rest of the
    // line is checked with 0 in its place, and the id by its characters.
    const bool id_numero = !s.id.empty() && (s.id[0] == '-' || (s.id[0] >= '0' && s.id[0] <= '9'));
    std::string comprobable = linea;
    if (id_numero) {
        exigir(s.id.find_first_not_of("-+.eE0123456789") == std::string::npos, "number id with other characters", s.id);
        comprobable.replace(6, s.id.size(), "0");
    }
    const Json respuesta = Json::parse(comprobable, nullptr, false);
    exigir(respuesta.is_object(), "answer line is not a JSON object", linea);
    exigir(respuesta.contains("id"), "answer line has no id", linea);
    const Json id = Json::parse(s.id, nullptr, false);
    if (!id_numero) {
        exigir(!id.is_discarded(), "id is not JSON", s.id);
        exigir(pos::json_compacto(respuesta.at("id")) == pos::json_compacto(id), "answer line changes the id", linea);
    }
    if (s.error) {
        exigir(respuesta.contains("err") && respuesta.at("err").is_string(), "refusal has no err text", linea);
        return 0;
    }

    // A request read: it went through the depth bound, and holds what the parser sees.
    exigir(hondura <= pos::shell::kProfundidadSolicitud, "request past the depth bound", texto);
    exigir(texto.find('\0') == std::string_view::npos, "request read from a text holding a NUL byte", texto);
    const Json v = Json::parse(texto, nullptr, false);
    exigir(v.is_object(), "request read from a text that is not an object", texto);
    exigir(pos::json_compacto(id) == pos::json_compacto(v.at("id")), "id is not the request's", texto);
    exigir(v.at("cmd").is_string() && s.cmd == v.at("cmd").get<std::string>(), "cmd is not the request's", texto);
    // An integer past 64 bits keeps its digits in the request; written, it is the parser's float.
    exigir(pos::json_compacto(s.args) == pos::json_compacto(v.contains("args") ? v.at("args") : Json::object()),
           "args are not the request's", texto);
    exigir(pos::con_flotantes(s.args) == (v.contains("args") ? v.at("args") : Json::object()),
           "args are not the request's", texto);
    return 0;
}
