/*
 * Reads JSON without losing integers past 64 bits, writes it compact or indented, and rewords the
 * library's parse errors. On reading, such an integer becomes a binary value under a private
 * subtype that holds its digits as text; the helpers for big integers make and recognise that
 * form. The writers append to a string their caller owns and recurse through arrays and objects,
 * and both layouts share the same code for scalars. When written, a big integer goes through
 * double, so its digits stay exact only while the value is held in memory.
 */
#include "json_texto.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace pos {
namespace {

// The length of the well-formed UTF-8 sequence that starts at `t[i]` (a byte of 0x80 or more),
// or 0: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t largo_utf8(std::string_view t, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(t[i + k]); };
    const unsigned char c = b(0);
    std::size_t n = 0;
    unsigned char min = 0x80, max = 0xBF;  // bounds of the second byte
    // C0 and C1 are left out because they could only start overlong forms.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // Four lead bytes narrow the second byte: E0 and F0 raise its minimum against overlong
        // forms, ED lowers its maximum to keep surrogates out, and F4 does so to stop at U+10FFFF.
        if (c == 0xE0) min = 0xA0;
        if (c == 0xED) max = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) min = 0x90;
        if (c == 0xF4) max = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first, so a sequence cut off by the end of the text is refused before
    // its missing bytes are read.
    if (i + n > t.size() || b(1) < min || b(1) > max) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (b(k) < 0x80 || b(k) > 0xBF) return 0;
    }
    return n;
}

// Marks the binary values that hold an integer past 64 bits.
constexpr std::uint64_t kSubtipoEnteroGrande = 0x656e7465726fu;

// strtod needs a terminated string, hence the copy. Digits beyond the range of double give
// infinity, which escribir_float writes as null.
double valor_de_digitos(std::string_view digitos) { return std::strtod(std::string(digitos).c_str(), nullptr); }

// nlohmann's own builder of the value, but for an integer that it can only read as a float.
class ConstructorValor {
public:
    // The `true` makes a parse error throw, and leer_json depends on that.
    explicit ConstructorValor(Json& raiz) : dom_(raiz, true) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    // Called for real floats and also for integers that fit neither 64-bit type; the raw text
    // tells them apart. 18446744073709551616 is all digits and is kept as such, while 1e20 stays a
    // float.
    bool number_float(Json::number_float_t v, const std::string& crudo) {
        if (!es_entero_json(crudo)) return dom_.number_float(v, crudo);
        Json::binary_t b(std::vector<std::uint8_t>(crudo.begin(), crudo.end()), kSubtipoEnteroGrande);
        return dom_.binary(b);
    }
    bool string(std::string& v) { return dom_.string(v); }
    bool binary(Json::binary_t& v) { return dom_.binary(v); }
    bool start_object(std::size_t n) { return dom_.start_object(n); }
    bool key(std::string& k) { return dom_.key(k); }
    bool end_object() { return dom_.end_object(); }
    bool start_array(std::size_t n) { return dom_.start_array(n); }
    bool end_array() { return dom_.end_array(); }
    template <class Excepcion>
    bool parse_error(std::size_t lugar, const std::string& ultimo, const Excepcion& ex) {
        return dom_.parse_error(lugar, ultimo, ex);
    }

private:
    nlohmann::detail::json_sax_dom_parser<Json> dom_;
};

}  // namespace

// One leading minus is allowed, but it needs digits after it: "-12" passes, while "", "-", "+5",
// "1.0" and "1e3" do not. Leading zeros are not refused.
bool es_entero_json(std::string_view t) {
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
}

// The result of sax_parse can be ignored because malformed text throws an nlohmann exception,
// which texto_error_json can put into words.
Json leer_json(std::string_view texto) {
    Json raiz;
    ConstructorValor constructor(raiz);
    Json::sax_parse(texto.begin(), texto.end(), &constructor);
    return raiz;
}

// The digits are copied without a check, so the caller must pass text that es_entero_json accepts.
Json entero_grande(std::string_view digitos) {
    return Json::binary(std::vector<std::uint8_t>(digitos.begin(), digitos.end()), kSubtipoEnteroGrande);
}

// The view points into `v` and is valid only while `v` lives unchanged. Binary values with another
// subtype, or none, are not taken for integers.
std::optional<std::string_view> digitos_entero_grande(const Json& v) {
    if (!v.is_binary()) return std::nullopt;
    const auto& b = v.get_binary();
    if (!b.has_subtype() || b.subtype() != kSubtipoEnteroGrande) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

// Builds a copy in which each big integer, at whatever depth, is the nearest double; digits past
// its precision are lost. Other values are copied as they are.
Json con_flotantes(const Json& v) {
    if (auto d = digitos_entero_grande(v)) return Json(valor_de_digitos(*d));
    if (v.is_array()) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(con_flotantes(e));
        return a;
    }
    if (v.is_object()) {
        Json o = Json::object();
        for (const auto& [k, e] : v.items()) o[k] = con_flotantes(e);
        return o;
    }
    return v;
}

void escribir_texto_json(std::string& d, std::string_view t) {
    d.push_back('"');
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        switch (c) {
            case '"': d += "\\\""; break;
            case '\\': d += "\\\\"; break;
            case '\b': d += "\\b"; break;
            case '\t': d += "\\t"; break;
            case '\n': d += "\\n"; break;
            case '\f': d += "\\f"; break;
            case '\r': d += "\\r"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    d += buf;
                } else if (c < 0x80) {
                    d.push_back(static_cast<char>(c));
                } else if (const std::size_t n = largo_utf8(t, i)) {
                    d.append(t.substr(i, n));
                    // The loop adds the last step itself: for a two-byte character `i` moves 1
                    // here and 1 there.
                    i += n - 1;
                } else {
                    // A byte that is not UTF-8 (an error text quoting raw input) is shown, never copied.
                    char buf[8];
                    // The backslash is itself escaped, so byte FF is written \\xFF and reads back
                    // as the four characters \xFF, which keeps the output valid JSON.
                    std::snprintf(buf, sizeof buf, "\\\\x%02X", c);
                    d += buf;
                }
        }
    }
    d.push_back('"');
}

void escribir_float(std::string& d, double v) {
    // JSON has no way to write infinity or NaN.
    if (!std::isfinite(v)) {
        d += "null";
        return;
    }
    // Shortest round-trip digits and their exponent, laid out as Ryu's printer does:
    // plain for decimal exponents in [-5, 16), scientific otherwise.
    char buf[64];
    // For 123.45 this gives 1.2345e+02, which is split below into the digits 12345 and the
    // exponent 2.
    auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(fin - buf));
    std::string signo;
    if (!s.empty() && s.front() == '-') {
        signo = "-";
        s.remove_prefix(1);
    }
    const auto pos_e = s.find('e');
    std::string digitos;
    for (char c : s.substr(0, pos_e)) {
        if (c != '.') digitos.push_back(c);
    }
    const int exp10 = std::atoi(std::string(s.substr(pos_e + 1)).c_str());
    const int n = static_cast<int>(digitos.size());
    const int kk = exp10 + 1;  // position of the decimal point after the first digit
    d += signo;
    // The sign is already out, so negative zero reads -0.0.
    if (digitos == "0") {
        d += "0.0";
        return;
    }
    // No digit falls after the point: 1500 has digits 15 and kk 4, so two zeros are added. The
    // closing .0 makes it read back as a float and not as an integer.
    if (kk >= n && kk <= 16) {
        d += digitos;
        d.append(static_cast<std::size_t>(kk - n), '0');
        d += ".0";
    } else if (kk > 0 && kk <= 16) {
        // The point falls among the digits: 12345 with kk 3 gives 123.45.
        d += digitos.substr(0, static_cast<std::size_t>(kk));
        d.push_back('.');
        d += digitos.substr(static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        // Small values get -kk zeros after the point: 0.00012 has digits 12 and kk -3, so three
        // zeros go in. The smallest exponent laid out this way is -5, as in 0.00001.
        d += "0.";
        d.append(static_cast<std::size_t>(-kk), '0');
        d += digitos;
    } else {
        // The exponent has no plus sign and no padding: 1.5e20, 1e-6. A single digit takes no
        // point.
        d.push_back(digitos[0]);
        if (n > 1) {
            d.push_back('.');
            d += digitos.substr(1);
        }
        d.push_back('e');
        d += std::to_string(kk - 1);
    }
}

std::string formatear_float(double v) {
    std::string s;
    escribir_float(s, v);
    return s;
}

// Adds no spaces or line breaks, and takes object members in the order `v` iterates them. Integers
// of up to 64 bits are written exactly.
void escribir_json(std::string& d, const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: d += "null"; break;
        case Json::value_t::boolean: d += v.get<bool>() ? "true" : "false"; break;
        case Json::value_t::number_integer: d += std::to_string(v.get<std::int64_t>()); break;
        case Json::value_t::number_unsigned: d += std::to_string(v.get<std::uint64_t>()); break;
        case Json::value_t::number_float: escribir_float(d, v.get<double>()); break;
        case Json::value_t::string: escribir_texto_json(d, v.get_ref<const std::string&>()); break;
        case Json::value_t::array: {
            d.push_back('[');
            bool primero = true;
            for (const auto& e : v) {
                if (!primero) d.push_back(',');
                primero = false;
                escribir_json(d, e);
            }
            d.push_back(']');
            break;
        }
        case Json::value_t::object: {
            d.push_back('{');
            bool primero = true;
            for (const auto& [k, e] : v.items()) {
                if (!primero) d.push_back(',');
                primero = false;
                escribir_texto_json(d, k);
                d.push_back(':');
                escribir_json(d, e);
            }
            d.push_back('}');
            break;
        }
        // A big integer comes out as a float: 18446744073709551616 is written
        // 1.8446744073709552e19. Other binary values have no JSON form and become null.
        case Json::value_t::binary:
            if (auto digitos = digitos_entero_grande(v)) {
                escribir_float(d, valor_de_digitos(*digitos));
            } else {
                d += "null";
            }
            break;
        case Json::value_t::discarded: d += "null"; break;
    }
}

std::string json_compacto(const Json& v) {
    std::string s;
    escribir_json(s, v);
    return s;
}

// `nivel` is the depth of `v` itself. The caller has already indented the line where it starts, so
// only its members, one level deeper, and its closing bracket are indented here, by two spaces a
// level.
void escribir_json_indentado(std::string& d, const Json& v, std::size_t nivel) {
    const auto sangria = [&d](std::size_t n) { d.append(2 * n, ' '); };
    if (v.is_array() && !v.empty()) {
        d += "[\n";
        bool primero = true;
        for (const auto& e : v) {
            if (!primero) d += ",\n";
            primero = false;
            sangria(nivel + 1);
            escribir_json_indentado(d, e, nivel + 1);
        }
        d.push_back('\n');
        sangria(nivel);
        d.push_back(']');
        return;
    }
    if (v.is_object() && !v.empty()) {
        d += "{\n";
        bool primero = true;
        for (const auto& [k, e] : v.items()) {
            if (!primero) d += ",\n";
            primero = false;
            sangria(nivel + 1);
            escribir_texto_json(d, k);
            d += ": ";
            escribir_json_indentado(d, e, nivel + 1);
        }
        d.push_back('\n');
        sangria(nivel);
        d.push_back('}');
        return;
    }
    // Scalars and empty containers read as in the compact form.
    escribir_json(d, v);
}

std::string json_indentado(const Json& v) {
    std::string s;
    escribir_json_indentado(s, v, 0);
    return s;
}

std::string ubicacion_json(std::string_view texto, std::size_t fin) {
    if (fin > texto.size()) fin = texto.size();
    std::size_t linea = 1;
    std::size_t columna = 0;
    // The place is the last byte taken (`fin` - 1), counted from 1 on its line.
    for (std::size_t i = 0; i < fin; ++i) {
        if (i > 0 && texto[i - 1] == '\n') {
            ++linea;
            columna = 0;
        }
        ++columna;
    }
    // Nothing taken yet (an empty text) is still the first column.
    if (columna == 0) columna = 1;
    return " at line " + std::to_string(linea) + " column " + std::to_string(columna);
}

std::string texto_error_json(const nlohmann::json::exception& e) {
    std::string msg = e.what();
    // nlohmann writes "[json.exception.<kind>.<id>] "; the shop sees only the sentence.
    if (auto fin = msg.find("] "); msg.rfind("[json.exception.", 0) == 0 && fin != std::string::npos) {
        msg.erase(0, fin + 2);
    }
    // Static, so the pattern is compiled once, on the first call.
    static const std::regex lugar(R"(^parse error at line (\d+), column (\d+): (.*)$)");
    std::smatch m;
    if (std::regex_match(msg, m, lugar)) {
        return m[3].str() + " at line " + m[1].str() + " column " + m[2].str();
    }
    return msg;
}

}  // namespace pos
