#include "texto.hpp"

#include <gtest/gtest.h>

#include "almacen/base.hpp"
#include "almacen/preparar.hpp"

namespace pos {
namespace {

TEST(SinTildes, PliegaMayusculasYTildesDeLaTablaSolamente) {
    const std::pair<const char*, const char*> casos[] = {
        {"ÁRBOL Ñandú", "arbol nandu"},
        {"Pingüino", "pinguino"},
        {"São", "são"},          // ã is not folded
        {"Ærø", "ærø"},
        {"", ""},
        {"COCA-COLA 1,5L", "coca-cola 1,5l"},
        {"àáâä èéêë ìíîï ñ òóôö ùúûü", "aaaa eeee iiii n oooo uuuu"},
        {"ÀÁÂÄ ÈÉÊË ÌÍÎÏ Ñ ÒÓÔÖ ÙÚÛÜ", "aaaa eeee iiii n oooo uuuu"},
        {"ç õ ø ý ÿ å æ", "ç õ ø ý ÿ å æ"},
        {"\xC4\xB0", "i\xCC\x87"},          // U+0130 becomes i + combining dot
        {"ΟΔΟΣ", "οδος"},                    // final sigma at the end of a word
        {"ΣΑΣ ΟΣ", "σας ος"},
    };
    for (const auto& [entrada, esperado] : casos) {
        auto r = sin_tildes(entrada);
        ASSERT_TRUE(r) << entrada;
        EXPECT_EQ(*r, esperado) << entrada;
    }
    EXPECT_FALSE(sin_tildes("\xC3\x28"));  // not UTF-8
}

std::string utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return s;
}

// Latin-1 text takes a path of its own; a letter from outside it (U+0100, folded to
// U+0101) sends the same text through ICU, and both must agree on every character.
TEST(SinTildes, ElCaminoLatino1CoincideConIcu) {
    for (char32_t cp = 1; cp <= 0xFF; ++cp) {
        const std::string c = utf8(cp);
        auto rapido = sin_tildes("x" + c + "Y");
        auto icu = sin_tildes("x" + c + "Y\xC4\x80");
        ASSERT_TRUE(rapido && icu) << static_cast<unsigned>(cp);
        EXPECT_EQ(*rapido + "\xC4\x81", *icu) << "U+" << std::hex << static_cast<unsigned>(cp);
    }
    EXPECT_FALSE(sin_tildes("\xC3"));  // a lead byte cut off at the end
}

TEST(SinTildes, FuncionSqlDeterministaYSusErrores) {
    auto base = almacen::Base::abrir(":memory:");
    ASSERT_TRUE(base);
    ASSERT_TRUE(almacen::registrar_sin_tildes(*base));
    auto r = base->valor<std::string>("SELECT sin_tildes(?1)", std::string("Ñoquis ÁRBOL"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "noquis arbol");

    const std::pair<const char*, const char*> errores[] = {
        {"SELECT sin_tildes(NULL)", "Invalid function parameter type Null at index 0"},
        {"SELECT sin_tildes(5)", "Invalid function parameter type Integer at index 0"},
        {"SELECT sin_tildes(1.5)", "Invalid function parameter type Real at index 0"},
        {"SELECT sin_tildes(x'00')", "Invalid function parameter type Blob at index 0"},
    };
    for (const auto& [sql, texto] : errores) {
        auto e = base->valor<std::string>(sql);
        ASSERT_FALSE(e) << sql;
        EXPECT_EQ(e.error(), texto);
        EXPECT_EQ(sqlite3_extended_errcode(base->crudo()), SQLITE_CONSTRAINT_FUNCTION);
    }
}

TEST(Palabras, CortaEnTramosDeEspaciosUnicode) {
    using V = std::vector<std::string_view>;
    const std::pair<std::string_view, V> casos[] = {
        {"", V{}},
        {" \t\r\n", V{}},
        {"  ClientID    REG_DWORD  0x10\r", V{"ClientID", "REG_DWORD", "0x10"}},
        {"pan\xC2\xA0" "amasado\xE2\x80\x83" "kilo", V{"pan", "amasado", "kilo"}},  // no-break and em spaces
        {"\xC3\xB1and\xC3\xBA", V{"\xC3\xB1and\xC3\xBA"}},
    };
    for (const auto& [texto, esperado] : casos) EXPECT_EQ(palabras(texto), esperado) << texto;
}

}  // namespace
}  // namespace pos
