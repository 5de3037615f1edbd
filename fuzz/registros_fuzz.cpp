// libFuzzer target: the record reader on outside text (terminal.json, the cloud's replies,
// stored bodies). Whatever the text, reading never crashes, and a record that reads:
//   - writes back as valid UTF-8 JSON,
//   - reads again from its own reply and writes the same reply,
//   - reads the same from the parsed value as from the text,
//   - came from a text without a NUL byte (never white space, never raw in a string).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "comun.hpp"

#include "estado/config_terminal.hpp"
#include "json_texto.hpp"
#include "registros/marco.hpp"
#include "registros/soporte.hpp"
#include "registros/venta.hpp"

namespace {

using pos::registros::Json;

using fuzz::exigir;
using fuzz::profundidad;

// The reply of a record; checks it is JSON and reads back to itself.
template <class T>
std::string respuesta_estable(const T& registro) {
    std::string r = pos::registros::respuesta(registro);
    exigir(!Json::parse(r, nullptr, false).is_discarded(), "reply is not JSON", r);
    auto otra = pos::registros::leer_de_texto<T>(r);
    exigir(otra.ok(), "reply does not read back", r);
    exigir(pos::registros::respuesta(*otra) == r, "reply changes when read back", r);
    return r;
}

template <class T>
void probar(std::string_view texto, const Json* valor) {
    auto de_texto = pos::registros::leer_de_texto<T>(texto);
    std::optional<std::string> r_texto;
    if (de_texto) {
        exigir(texto.find('\0') == std::string_view::npos, "read a text holding a NUL byte", texto);
        r_texto = respuesta_estable(*de_texto);
    }
    if (valor == nullptr) return;
    auto de_valor = pos::registros::leer<T>(*valor);
    std::optional<std::string> r_valor;
    if (de_valor) r_valor = respuesta_estable(*de_valor);
    // The text reader is only stricter (repeated keys, trailing text); what it takes, the
    // value reader takes the same.
    if (r_texto) {
        exigir(r_valor.has_value(), "text reads, value does not", *r_texto);
        exigir(*r_valor == *r_texto, "text and value read differently", *r_texto);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
    // A deep nlohmann value is copied and compared recursively outside the reader: only
    // shallow texts are parsed here, the reader itself takes any depth.
    std::optional<Json> valor;
    if (profundidad(texto) <= 100) {
        // As the bridges read a request: integers past 64 bits keep their digits.
        try {
            valor = pos::leer_json(texto);
        } catch (const Json::exception&) {
        }
    }
    const Json* p = valor ? &*valor : nullptr;
    probar<pos::ConfigTerminal>(texto, p);  // nested optional records, u32 and u8
    probar<pos::Venta>(texto, p);           // lists of records, an optional left out when none
    probar<pos::RespuestaApi>(texto, p);    // lists of texts, optional id
    probar<pos::Evento>(texto, p);          // a whole JSON object kept
    return 0;
}
