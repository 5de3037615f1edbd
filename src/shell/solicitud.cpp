#include "shell/solicitud.hpp"

#include "json_texto.hpp"

namespace pos::shell {
namespace {

using Json = nlohmann::json;

bool es_blanco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view recortar(std::string_view s) {
    while (!s.empty() && es_blanco(s.front())) s.remove_prefix(1);
    while (!s.empty() && es_blanco(s.back())) s.remove_suffix(1);
    return s;
}

// One pass over the raw text, before any parser: where it first nests one level too deep,
// and the raw text of the top-level object's "id" member (the last one, as the parser keeps).
// It follows only brackets, strings and the top level's punctuation, so it reads any text,
// well-formed or not, in constant stack.
struct Exploracion {
    std::optional<std::size_t> exceso;
    std::optional<std::string_view> id;
};

Exploracion explorar(std::string_view t, std::size_t limite) {
    enum class Espera { clave, dos_puntos, valor, nada };
    Exploracion e;
    std::size_t profundidad = 0;
    bool raiz_objeto = false;
    Espera espera = Espera::nada;
    bool clave_es_id = false;
    std::size_t inicio_valor = std::string_view::npos;
    auto miembro = [&] { return profundidad == 1 && raiz_objeto; };
    auto empieza_valor = [&](std::size_t i) {
        if (miembro() && espera == Espera::valor) {
            inicio_valor = i;
            espera = Espera::nada;
        }
    };
    auto termina_valor = [&](std::size_t fin) {
        if (inicio_valor != std::string_view::npos && clave_es_id) {
            e.id = recortar(t.substr(inicio_valor, fin - inicio_valor));
        }
        inicio_valor = std::string_view::npos;
    };
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '"') {
            std::size_t j = i + 1;
            while (j < t.size() && t[j] != '"') j += t[j] == '\\' ? 2 : 1;
            if (miembro() && espera == Espera::clave) {
                clave_es_id = t.substr(i + 1, std::min(j, t.size()) - i - 1) == "id";
                espera = Espera::dos_puntos;
            } else {
                empieza_valor(i);
            }
            i = j;
            continue;
        }
        switch (c) {
            case '{':
            case '[':
                empieza_valor(i);
                if (++profundidad > limite) {
                    e.exceso = i;
                    return e;
                }
                if (profundidad == 1) {
                    raiz_objeto = c == '{';
                    espera = Espera::clave;
                }
                break;
            case '}':
            case ']':
                if (miembro()) termina_valor(i);
                // What follows the top-level value is the parser's to refuse.
                if (profundidad <= 1) return e;
                --profundidad;
                break;
            case ',':
                if (miembro()) {
                    termina_valor(i);
                    espera = Espera::clave;
                }
                break;
            case ':':
                if (miembro() && espera == Espera::dos_puntos) espera = Espera::valor;
                break;
            default:
                if (!es_blanco(c)) empieza_valor(i);
        }
    }
    return e;
}

// Whether `t` is exactly one JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool es_numero_json(std::string_view t) {
    std::size_t i = 0;
    auto digitos = [&] {
        const std::size_t desde = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i > desde;
    };
    if (i < t.size() && t[i] == '-') ++i;
    if (i < t.size() && t[i] == '0') {
        ++i;
    } else if (!digitos()) {
        return false;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digitos()) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digitos()) return false;
    }
    return i == t.size();
}

// The id as it goes back: a number exactly as sent (an integer beyond 64 bits keeps its
// digits), anything else as compact JSON; null when it is not a JSON value.
std::string texto_id(std::string_view crudo) {
    if (es_numero_json(crudo)) return std::string(crudo);
    // The parser would stop at a NUL byte, or skip a byte-order mark, and read another id.
    if (crudo.find('\0') != std::string_view::npos || crudo.substr(0, 3) == "\xEF\xBB\xBF") return "null";
    const Json v = Json::parse(crudo, nullptr, false);
    if (v.is_discarded()) return "null";
    return json_compacto(v);
}

Resultado<Json> analizar(std::string_view texto, const Exploracion& e) {
    if (e.exceso) return fallo("recursion limit exceeded" + ubicacion_json(texto, *e.exceso + 1));
    // The parser takes a NUL byte for the end of the text and would accept what stands before it.
    if (const auto nul = texto.find('\0'); nul != std::string_view::npos) {
        return fallo("unexpected NUL byte" + ubicacion_json(texto, nul + 1));
    }
    try {
        return leer_json(texto);
    } catch (const Json::exception& ex) {
        return fallo(texto_error_json(ex));
    }
}

}  // namespace

Resultado<Json> analizar_acotado(std::string_view texto, std::size_t limite) {
    return analizar(texto, explorar(texto, limite));
}

Solicitud leer_solicitud(std::string_view texto) {
    Solicitud s;
    const Exploracion e = explorar(texto, kProfundidadSolicitud);
    auto valor = analizar(texto, e);
    if (!valor) {
        if (e.id) s.id = texto_id(*e.id);
        s.error = "request is not valid JSON: " + valor.error();
        return s;
    }
    Json& v = *valor;
    if (!v.is_object()) {
        s.error = "request must be a JSON object with \"id\", \"cmd\" and \"args\"";
        return s;
    }
    auto id = v.find("id");
    if (id == v.end()) {
        s.error = "request has no \"id\"";
        return s;
    }
    // The raw text only when it is this same id (a later key may spell "id" with escapes).
    const bool numero = id->is_number() || digitos_entero_grande(*id);
    const bool crudo = e.id && numero && es_numero_json(*e.id) && leer_json(*e.id) == *id;
    s.id = crudo ? std::string(*e.id) : json_compacto(*id);
    auto cmd = v.find("cmd");
    if (cmd == v.end() || !cmd->is_string()) {
        s.error = "request has no \"cmd\" string";
        return s;
    }
    s.cmd = cmd->get<std::string>();
    auto args = v.find("args");
    s.args = args == v.end() ? Json::object() : std::move(*args);
    return s;
}

std::string linea_respuesta(std::string_view id, bool ok, std::string_view cuerpo) {
    std::string s = "{\"id\":";
    s += id;
    if (ok) {
        s += ",\"ok\":";
        s += cuerpo;
    } else {
        s += ",\"err\":";
        escribir_texto_json(s, cuerpo);
    }
    s += '}';
    return s;
}

}  // namespace pos::shell
