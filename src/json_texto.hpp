#pragma once
// Compact JSON text exactly as replies and outbox bodies are stored: no white space,
// objects in the order the value holds them, our string escapes and float layout; and the
// indented form of the same text that the cloud upload sends.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pos {

using Json = nlohmann::json;

// JSON text read into the value model as nlohmann reads it (its parse_error is thrown for a
// fault), except that an integer that neither 64-bit kind holds keeps its digits: nlohmann
// would make it a float and lose them, and a refusal must quote the integer as it was sent.
// Such an integer is held as a tagged binary value, which only these functions, the record
// reader and the writers below know; written, it is the float nlohmann would have read.
Json leer_json(std::string_view texto);
Json entero_grande(std::string_view digitos);
// The digits of an integer held by `entero_grande` ("18446744073709551616", "-9223372036854775809");
// none for any other value.
std::optional<std::string_view> digitos_entero_grande(const Json& v);
// `v` with each such integer turned into the float nlohmann reads, as a value kept whole is stored.
Json con_flotantes(const Json& v);
// Whether `t` is written as a JSON integer: -?[0-9]+, no fraction and no exponent.
bool es_entero_json(std::string_view t);

// Appends `v` as compact JSON text.
void escribir_json(std::string& destino, const Json& v);
std::string json_compacto(const Json& v);

// The indented form of the same text: a line break after each opening bracket and after
// each member or element, two spaces per level, ": " between a key and its value; empty
// containers stay "[]" and "{}".
void escribir_json_indentado(std::string& destino, const Json& v, std::size_t nivel = 0);
std::string json_indentado(const Json& v);

// Appends a JSON string literal: \" \\ \b \t \n \f \r, other controls as \u00xx
// (lower-case hex), everything else as UTF-8 (the solidus is not escaped). A byte that is
// not part of well-formed UTF-8 is shown as the text \xHH (written "\\xHH"), so the text
// stays valid JSON.
void escribir_texto_json(std::string& destino, std::string_view texto);

// Shortest round-trip decimal: "2.0", "0.25", "1e16", "1e-6"; null when not finite.
void escribir_float(std::string& destino, double v);
std::string formatear_float(double v);

// " at line L column C": the place of the last byte taken of `texto`'s first `fin` bytes,
// lines and columns counted from 1.
std::string ubicacion_json(std::string_view texto, std::size_t fin);

// The description of a JSON reader or writer failure; a failure at a place in a
// text ends with " at line L column C".
std::string texto_error_json(const nlohmann::json::exception& e);

}  // namespace pos
