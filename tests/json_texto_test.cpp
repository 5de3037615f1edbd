/*
 * Checks the text the JSON writers produce, byte for byte: numbers, whole documents, raw strings
 * and parse errors. Number and document cases compare against literals, so a change of key order,
 * spacing or exponent style fails here. The string cases also parse their own output again, which
 * shows that it is valid JSON whatever bytes went in.
 */
#include "json_texto.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace pos {
namespace {

TEST(EscribirFloat, FormaMasCortaConLaDisposicionDeRyu) {
    // The switch to an exponent is pinned from both sides: 1e15 is still written out in full and
    // 1e16 is not, 0.00001 is written out and 1e-6 is not. Whole values keep ".0", negative zero
    // keeps its sign, and infinity and NaN become null because JSON has no number for them.
    const std::pair<double, const char*> casos[] = {
        {2.0, "2.0"},       {0.25, "0.25"},     {1e16, "1e16"},    {1e-6, "1e-6"},
        {1e15, "1000000000000000.0"},            {1e-5, "0.00001"}, {0.0, "0.0"},
        {-0.0, "-0.0"},     {-1.5, "-1.5"},     {5.0, "5.0"},      {1.5e300, "1.5e300"},
        {123.456, "123.456"}, {0.1 + 0.2, "0.30000000000000004"}, {2.5e-7, "2.5e-7"},
        {1234567.0, "1234567.0"}, {1.7976931348623157e308, "1.7976931348623157e308"},
        {std::numeric_limits<double>::infinity(), "null"}, {std::nan(""), "null"},
    };
    for (const auto& [v, esperado] : casos) EXPECT_EQ(formatear_float(v), esperado) << v;
}

TEST(JsonCompacto, EscapesOrdenDeClavesYSinEspacios) {
    // The value of "m" is the largest unsigned 64-bit integer; passing through a double would
    // change its last digits.
    Json v = Json::parse(R"({"z":{"b":1,"a":[true,null,-3]},"A":"l\u00ednea\n\ttab \"q\" \\ / \u0001\u001f\b\f\r","m":18446744073709551615})");
    EXPECT_EQ(json_compacto(v),
              "{\"A\":\"l\xC3\xADnea\\n\\ttab \\\"q\\\" \\\\ / \\u0001\\u001f\\b\\f\\r\","
              "\"m\":18446744073709551615,\"z\":{\"a\":[true,null,-3],\"b\":1}}");
    EXPECT_EQ(json_compacto(Json::parse("[1e16, 0.25, {}, []]")), "[1e16,0.25,{},[]]");
}

// Bytes that are not UTF-8 (an error text quoting raw input) are shown, never copied, so the
// text stays valid JSON; well-formed UTF-8 of every length is kept.
TEST(EscribirTextoJson, BytesQueNoSonUtf8SeMuestranEscapados) {
    const std::pair<std::string_view, std::string_view> casos[] = {
        {"\xFF", R"("\\xFF")"},
        {"a\xC3", R"("a\\xC3")"},                         // cut short
        {"\xC3\x28", R"("\\xC3(")"},                       // bad continuation
        {"\xC0\xAF", R"("\\xC0\\xAF")"},                  // overlong "/"
        {"\xED\xA0\x80", R"("\\xED\\xA0\\x80")"},         // a surrogate
        {"\xF4\x90\x80\x80", R"("\\xF4\\x90\\x80\\x80")"},  // above U+10FFFF
        {"\xC3\xB1 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xC3\xB1 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
    };
    for (const auto& [texto, esperado] : casos) {
        std::string s;
        escribir_texto_json(s, texto);
        EXPECT_EQ(s, esperado);
        EXPECT_NO_THROW((void)Json::parse(s)) << s;
    }
}

TEST(TextoErrorJson, LugarDelErrorAlFinal) {
    try {
        // The bad token sits on the second line, so the expected place differs from the start of
        // the text.
        const Json j = Json::parse("{\"a\":\n  tru}");
        (void)j;
        FAIL();
    } catch (const nlohmann::json::exception& e) {
        const std::string t = texto_error_json(e);
        // The library's messages open with a "[json.exception..." tag, which must be gone from the
        // result.
        EXPECT_EQ(t.rfind("[json", 0), std::string::npos) << t;
        EXPECT_NE(t.find(" at line 2 column "), std::string::npos) << t;
    }
}

}  // namespace
}  // namespace pos
