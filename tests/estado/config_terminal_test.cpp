/*
 * Checks how the terminal's settings are put together from terminal.json, three environment
 * variables and built-in defaults. A variable with text in it wins over the file, and the file
 * over the default. A missing file gives the defaults, and so does one that cannot be taken as
 * text, while a readable file with wrong JSON is an error that names the path and the position.
 * Each test writes its file in a temporary directory and loads it through the fixture.
 */
#include "estado/config_terminal.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "apoyo/temporal.hpp"

namespace pos {
namespace {

// Clears the variables before and after each test, so neither the developer's environment nor an
// earlier test decides a result. Earlier values are not put back.
class Entorno {
public:
    Entorno() {
        for (const char* v : kVariables) unsetenv(v);
    }
    ~Entorno() {
        for (const char* v : kVariables) unsetenv(v);
    }
    void poner(const char* v, const std::string& valor) { setenv(v, valor.c_str(), 1); }

private:
    // A variable missing from this list would be neither cleared beforehand nor removed
    // afterwards.
    static constexpr const char* kVariables[] = {"MERCAVANTI_API_URL", "MERCAVANTI_CREDENCIAL",
                                                  "MERCAVANTI_IMPRESORA"};
};

class ConfigTerminalTest : public ::testing::Test {
protected:
    // Replaces the whole file. The stream is a temporary, so it is flushed and closed before the
    // statement ends and a following cargar() sees all the text.
    void archivo(const std::string& texto) { std::ofstream(dir.ruta() / "terminal.json", std::ios::binary) << texto; }
    Resultado<ConfigTerminal> cargar() { return cargar_config_terminal(dir.ruta()); }
    std::string prefijo() const { return (dir.ruta() / "terminal.json").string() + " no es válido: "; }

    prueba::DirectorioTemporal dir;
    Entorno entorno;
};

TEST_F(ConfigTerminalTest, SinArchivoNiVariables) {
    // The case without a file has to come first, since the later ones leave theirs behind. The
    // cast gives the list a single element type, which a bare nullptr would prevent. The last text
    // is not valid UTF-8 and counts as no settings instead of an error.
    for (const char* texto : {static_cast<const char*>(nullptr), "{}", "{\"apiUrl\": \"   \"}", "\xff\xfe{}"}) {
        if (texto) archivo(texto);
        auto c = cargar();
        ASSERT_TRUE(c) << c.error();
        EXPECT_EQ(c->apiUrl, "https://api.mercavanti.cl");
        EXPECT_EQ(c->credencial, std::nullopt);
        EXPECT_EQ(c->impresora, std::nullopt);
        EXPECT_FALSE(c->balanza.has_value());
    }
}

TEST_F(ConfigTerminalTest, PrecedenciaDelEntorno) {
    // The unknown key "extra" is ignored, whatever its value holds.
    archivo(R"({"apiUrl": "https://archivo", "credencial": " del archivo ", "impresora": "Otra", "extra": [1, {"a": null}]})");
    entorno.poner("MERCAVANTI_IMPRESORA", "  Caja 1  ");
    // An empty variable does not blank the setting: the file's value is used, trimmed as well.
    entorno.poner("MERCAVANTI_CREDENCIAL", "");
    entorno.poner("MERCAVANTI_API_URL", "\xe2\x80\x83https://entorno\xc2\xa0");  // em space, no-break space
    auto c = cargar();
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->impresora, "Caja 1");
    EXPECT_EQ(c->credencial, "del archivo");
    EXPECT_EQ(c->apiUrl, "https://entorno");

    entorno.poner("MERCAVANTI_CREDENCIAL", "\xff");  // not valid Unicode: as if unset
    c = cargar();
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->credencial, "del archivo");
}

TEST_F(ConfigTerminalTest, Balanza) {
    // A record may also be written as an array, its values taken in field order: 13 is largo, and
    // the two 5s are largoCodigo and largoCantidad. Fields left out at the end get 0 or empty
    // text, and a serial section with only its port gets the other defaults.
    archivo(R"({"balanza": {"serial": {"puerto": "COM3"},
                "etiquetas": ["BAL", 13, "2", 5, 5]}})");
    auto c = cargar();
    ASSERT_TRUE(c) << c.error();
    ASSERT_TRUE(c->balanza && c->balanza->serial && c->balanza->etiquetas);
    EXPECT_EQ(c->balanza->serial->puerto, "COM3");
    EXPECT_EQ(c->balanza->serial->baudios, 9600u);
    EXPECT_EQ(c->balanza->serial->comando, "ESC P");
    EXPECT_EQ(c->balanza->serial->estilo, 1u);
    EXPECT_EQ(registros::respuesta(c->balanza),
              R"({"etiquetas":{"formato":"BAL","largo":13,"prefijo":"2","largoCodigo":5,"largoCantidad":5,)"
              R"("largoValor":0,"largoTotal":0,"largoVendedor":0,"codigoProductoMonto":""},)"
              R"("serial":{"puerto":"COM3","baudios":9600,"comando":"ESC P","estilo":1}})");

    // An empty section is not the same as none: balanza is present, with both its parts null.
    archivo(R"({"balanza": {}})");
    c = cargar();
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(registros::respuesta(c->balanza), R"({"etiquetas":null,"serial":null})");
}

TEST_F(ConfigTerminalTest, ArchivosInvalidos) {
    // The column is that of the last character read when the error is found. In {"apiUrl": 1} the
    // 1 is character 12; a repeated key is reported at its closing quote (24), and a missing field
    // at the brace that closes its object (91). A default does not make null acceptable: baudios
    // may be left out but not be null. A byte order mark is an error, unlike the invalid UTF-8
    // that counts as no file.
    const std::pair<const char*, const char*> casos[] = {
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
        // Columns count from 1, also for a file with nothing in it.
        {"", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {R"({"apiUrl": 1})", "invalid type: integer `1`, expected a string at line 1 column 12"},
        {R"({"apiUrl": "a", "apiUrl": null})", "duplicate field `apiUrl` at line 1 column 24"},
        {R"({"balanza": {"serial": {"puerto": "COM3", "baudios": null}}})",
         "invalid type: null, expected u32 at line 1 column 57"},
        {R"({"balanza": {"serial": {"puerto": "COM3", "estilo": 256}}})",
         "invalid value: integer `256`, expected u8 at line 1 column 55"},
        {R"({"balanza": {"serial": {"puerto": "COM3", "baudios": -1}}})",
         "invalid value: integer `-1`, expected u32 at line 1 column 55"},
        {R"({"balanza": {"etiquetas": {"formato": "BAL", "largo": 12.0, "prefijo": "2", "largoCodigo": 5, "largoCantidad": 5}}})",
         "invalid type: floating point `12.0`, expected u32 at line 1 column 58"},
        {R"({"balanza": {"etiquetas": {"formato": "BAL", "largo": 12, "prefijo": "2", "largoCodigo": 5}}})",
         "missing field `largoCantidad` at line 1 column 91"},
        {R"({"balanza": [null]})", "invalid length 1, expected struct ConfigBalanza with 2 elements at line 1 column 18"},
    };
    for (const auto& [texto, razon] : casos) {
        archivo(texto);
        auto c = cargar();
        ASSERT_FALSE(c) << texto;
        EXPECT_EQ(c.error(), prefijo() + razon) << texto;
    }
    // More elements than the record has: refused too (the reason is the reader's).
    archivo(R"({"balanza": {"serial": ["COM3", 9600, "ESC P", 1, 0]}})");
    auto c = cargar();
    ASSERT_FALSE(c);
    // rfind from position 0 can only match at the start, so this checks the prefix and leaves the
    // reason free.
    EXPECT_EQ(c.error().rfind(prefijo(), 0), 0u) << c.error();
}

// Only a regular file within the size limit is read; anything else counts as no file, at
// once: a device never ends, a FIFO never opens, a huge file would fill memory.
TEST_F(ConfigTerminalTest, LoQueNoEsUnArchivoComunCuentaComoAusente) {
    namespace fs = std::filesystem;
    const fs::path ruta = dir.ruta() / "terminal.json";
    const std::string con_impresora = R"({"impresora": "Caja"})";
    // Trailing spaces are valid JSON whitespace, so the size alone decides whether the file is
    // read. `largo` must not be less than the text's own length, or the unsigned subtraction wraps
    // round.
    auto relleno = [&](std::size_t largo) { return con_impresora + std::string(largo - con_impresora.size(), ' '); };
    struct Caso {
        const char* nombre;
        std::function<void()> preparar;
        std::optional<std::string> impresora;
    };
    // The limit is inclusive: a file of exactly kLimiteConfigTerminal bytes is read, and one byte
    // more makes it count as absent.
    const Caso casos[] = {
        {"enlace a /dev/zero", [&] { fs::create_symlink("/dev/zero", ruta); }, std::nullopt},
        {"enlace a /dev/urandom", [&] { fs::create_symlink("/dev/urandom", ruta); }, std::nullopt},
        {"fifo sin escritor", [&] { ASSERT_EQ(::mkfifo(ruta.c_str(), 0600), 0); }, std::nullopt},
        {"directorio", [&] { fs::create_directory(ruta); }, std::nullopt},
        {"archivo disperso de 1 GiB", [&] { archivo(con_impresora); fs::resize_file(ruta, 1u << 30); }, std::nullopt},
        {"un byte sobre el limite", [&] { archivo(relleno(kLimiteConfigTerminal + 1)); }, std::nullopt},
        {"justo en el limite", [&] { archivo(relleno(kLimiteConfigTerminal)); }, "Caja"},
        {"enlace a un archivo comun", [&] {
             // The real file moves aside and a link takes its place: links are followed, and what
             // counts is the kind of file they lead to.
             archivo(con_impresora);
             fs::rename(ruta, dir.ruta() / "otro.json");
             fs::create_symlink(dir.ruta() / "otro.json", ruta);
         }, "Caja"},
    };
    for (const auto& c : casos) {
        // The previous case may have left a link, a FIFO or a directory under this name, which
        // would block the next one or receive its text. For a link, remove_all deletes the link
        // and not its target.
        fs::remove_all(ruta);
        c.preparar();
        auto r = cargar();
        // Being ignored is not a failure: loading succeeds and the defaults stand.
        ASSERT_TRUE(r) << c.nombre << ": " << r.error();
        EXPECT_EQ(r->impresora, c.impresora) << c.nombre;
        EXPECT_EQ(r->apiUrl, "https://api.mercavanti.cl") << c.nombre;
        EXPECT_FALSE(r->balanza.has_value()) << c.nombre;
    }
}

// Blank text becomes no value, so callers have a single case for "not set"; spaces inside the text
// are kept.
TEST_F(ConfigTerminalTest, RecortarOpcional) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> casos[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \t\n\u3000", std::nullopt},
        {"  Caja 1  ", "Caja 1"},
        {"a b", "a b"},
    };
    for (const auto& [entrada, salida] : casos) EXPECT_EQ(recortar_opcional(entrada), salida);
}

}  // namespace
}  // namespace pos
