// Reading the serial scale, against a pseudo-terminal that plays the scale.

#include "ventas/balanza.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "apoyo/dispositivos.hpp"
#include "apoyo/temporal.hpp"

namespace pos {
namespace {

using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

using prueba::BalanzaPty;

// Leaves every other field at the default of ConfigSerial. The default command is the text "ESC
// P", which goes out as the three bytes 1B 50 0D, so tests that use it hand 3 to cuando_pida.
ConfigSerial serial(const std::string& puerto, std::string comando = "ESC P") {
    ConfigSerial s;
    s.puerto = puerto;
    s.comando = std::move(comando);
    return s;
}

TEST(Balanza, PedidoSegunComandoYRespuestaTalCual) {
    struct Caso {
        const char* comando;
        std::string pedido;
    };
    // Pairs the configured command with the bytes expected on the wire. Only the first row is
    // translated; the others go out as written, with no carriage return added.
    const Caso casos[] = {
        {"ESC P", "\x1B\x50\x0D"},
        {"esc p", "esc p"},  // only the exact text stands for ESC P
        {"W", "W"},
        {"", ""},  // sends nothing and listens
    };
    for (const Caso& c : casos) {
        BalanzaPty pty;
        // The count is the length of the expected request: 3 for "ESC P", 5 for "esc p", 1 for "W"
        // and 0 for the empty command.
        pty.cuando_pida(c.pedido.size(), [](BalanzaPty& b) { b.enviar("  1.234kg\r\n"); });
        auto r = leer_balanza(serial(pty.ruta(), c.comando));
        ASSERT_TRUE(r) << c.comando << ": " << r.error();
        // The leading blanks and the line ending must survive, since the reader hands back the
        // text untrimmed.
        EXPECT_EQ(*r, "  1.234kg\r\n") << c.comando;
        EXPECT_EQ(pty.pedido(), c.pedido) << c.comando;
    }
}

// Each pause of 60 ms is shorter than the 200 ms a single read waits, so the gaps must not end the
// answer. The three bursts come back as one text.
TEST(Balanza, TrozosSeUnenHastaElSaltoDeLinea) {
    BalanzaPty pty;
    pty.cuando_pida(3, [](BalanzaPty& b) {
        b.enviar("ST,GS,");
        std::this_thread::sleep_for(60ms);
        b.enviar("+0001.25");
        std::this_thread::sleep_for(60ms);
        // What follows the line feed in the same burst belongs to the answer.
        b.enviar("kg\r\nST,");
    });
    auto r = leer_balanza(serial(pty.ruta()));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "ST,GS,+0001.25kg\r\nST,");
}

// The range fits a reader that stops once it holds 256 bytes and takes up to 64 at a time: from
// 255 bytes, one more full read gives 319.
TEST(Balanza, FlujoSinSaltoSeCortaEntre256Y319Bytes) {
    BalanzaPty pty;
    pty.cuando_pida(3, [](BalanzaPty& b) {
        // Bounded, so the master's buffer never fills once nobody reads.
        for (int trozo = 0; trozo < 200 && !b.parado(); ++trozo) {
            // After 23 pieces there are 253 bytes and after 24 there are 264, so the size limit is
            // passed after some 50 ms of pauses, long before the deadline.
            b.enviar("0012.345kg ");  // 11 bytes, never a line feed
            std::this_thread::sleep_for(2ms);
        }
    });
    const auto inicio = Reloj::now();
    auto r = leer_balanza(serial(pty.ruta()));
    const auto duracion = Reloj::now() - inicio;
    ASSERT_TRUE(r) << r.error();
    EXPECT_GE(r->size(), 256u);
    EXPECT_LE(r->size(), 319u);
    // Two whole pieces of 11 bytes: cutting the flow must lose nothing from its beginning.
    EXPECT_EQ(r->substr(0, 22), "0012.345kg 0012.345kg ");
    EXPECT_LT(duracion, 1400ms);  // the size, not the deadline, ended it
}

TEST(Balanza, SilencioDaErrorDentroDelLimite) {
    BalanzaPty pty;
    // The request is taken but nothing is sent back, so the wait can end only by its deadline.
    pty.cuando_pida(3, [](BalanzaPty&) {});
    const auto inicio = Reloj::now();
    auto r = leer_balanza(serial(pty.ruta()));
    const auto duracion = Reloj::now() - inicio;
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "La balanza no respondió");
    EXPECT_GE(duracion, 1500ms);
    EXPECT_LT(duracion, 2200ms);  // one more 200 ms read at most, plus slack for a loaded machine
}

// Without a line feed the reader waits out the full 1500 ms, as with silence. Having received
// something turns the result into a success that carries the partial text.
TEST(Balanza, RespuestaIncompletaSeDevuelveAlVencer) {
    BalanzaPty pty;
    pty.cuando_pida(3, [](BalanzaPty& b) { b.enviar("0012.3"); });
    const auto inicio = Reloj::now();
    auto r = leer_balanza(serial(pty.ruta()));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "0012.3");
    EXPECT_GE(Reloj::now() - inicio, 1500ms);
}

TEST(Balanza, BytesNoUtf8ComoCaracterDeReemplazo) {
    BalanzaPty pty;
    // F8 can't begin a UTF-8 sequence. E9 would begin one of three bytes, but the carriage return
    // after it does not continue it. Each becomes one replacement character, and the line ending
    // is kept.
    pty.cuando_pida(3, [](BalanzaPty& b) { b.enviar("1,5\xF8kg\xE9\r\n"); });
    auto r = leer_balanza(serial(pty.ruta()));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "1,5\uFFFDkg\uFFFD\r\n");
}

TEST(Balanza, LineaColgadaEsComoSilencio) {
    struct Caso {
        const char* antes;
        bool ok;
        const char* texto;
    };
    const Caso casos[] = {
        {"", false, "La balanza no respondió"},
        {"0012", true, "0012"},
    };
    for (const Caso& c : casos) {
        BalanzaPty pty;
        const std::string antes = c.antes;
        // The text is captured by copy because it is declared after the pseudo-terminal and so
        // destroyed before it; a reference could dangle if the answer were still running then.
        pty.cuando_pida(3, [antes](BalanzaPty& b) {
            if (!antes.empty()) b.enviar(antes);
            // The pause gives the reader time to take what was sent before the line hangs up.
            std::this_thread::sleep_for(50ms);
            b.cerrar_maestro();
        });
        const auto inicio = Reloj::now();
        auto r = leer_balanza(serial(pty.ruta()));
        EXPECT_EQ(r.ok(), c.ok) << c.antes;
        EXPECT_EQ(r ? *r : r.error(), c.texto) << c.antes;
        // There is only an upper bound: the reader may return at the hang-up or wait for its
        // deadline, but it must not block on a dead line.
        EXPECT_LT(Reloj::now() - inicio, 2s) << c.antes;
    }
}

TEST(Balanza, PuertoQueNoSeAbre) {
    prueba::DirectorioTemporal dir;
    const std::string archivo = dir.archivo("no-es-un-puerto");
    // The temporary stream is destroyed at the end of the statement, so the file exists and is
    // closed before it is tried as a port. It can be opened, but terminal settings do not apply to
    // it, hence the second error.
    std::ofstream(archivo) << "x";
    struct Caso {
        std::string puerto;
        std::string error;
    };
    const Caso casos[] = {
        {"/dev/ttyNOEXISTE9", "No se pudo abrir la balanza en /dev/ttyNOEXISTE9: No such file or directory"},
        {archivo, "No se pudo abrir la balanza en " + archivo + ": Inappropriate ioctl for device"},
    };
    for (const Caso& c : casos) {
        auto r = leer_balanza(serial(c.puerto));
        ASSERT_FALSE(r) << c.puerto;
        EXPECT_EQ(r.error(), c.error);
    }
}

// A port that fails on demand: the real one cannot be made to.
class PuertoFalso final : public plataforma::PuertoSerie {
public:
    // The flag is held by reference and belongs to the opener, which must outlive the port. The
    // destructor sets it, so the test can see the release after the port is gone.
    PuertoFalso(bool falla_escritura, bool& cerrado) : falla_escritura_(falla_escritura), cerrado_(cerrado) {}
    ~PuertoFalso() override { cerrado_ = true; }
    Hecho escribir_todo(std::span<const std::uint8_t>) override {
        if (falla_escritura_) return fallo("Operation timed out");
        return {};
    }
    // Reading fails in both cases, so when writing is allowed to succeed the error can come only
    // from here.
    Resultado<std::size_t> leer(std::span<std::uint8_t>) override { return fallo("Input/output error"); }

private:
    bool falla_escritura_;
    bool& cerrado_;
};

class AbridorFalso final : public plataforma::AbridorSerie {
public:
    explicit AbridorFalso(bool falla_escritura) : falla_escritura_(falla_escritura) {}
    Resultado<std::unique_ptr<plataforma::PuertoSerie>> abrir(const plataforma::AjustesSerie& a) override {
        // Keeps a copy of the settings for the test to inspect once the reading has returned.
        ajustes = a;
        return std::unique_ptr<plataforma::PuertoSerie>(std::make_unique<PuertoFalso>(falla_escritura_, cerrado));
    }
    plataforma::AjustesSerie ajustes;
    bool cerrado = false;

private:
    bool falla_escritura_;
};

// Covers failures after a successful opening. The two messages tell a failed request from a failed
// read, and both paths must release the port.
TEST(Balanza, FallosDelPuertoAbierto) {
    struct Caso {
        bool falla_escritura;
        const char* error;
    };
    const Caso casos[] = {
        {true, "No se pudo hablar con la balanza: Operation timed out"},
        {false, "Error leyendo la balanza: Input/output error"},
    };
    for (const Caso& c : casos) {
        AbridorFalso abridor(c.falla_escritura);
        ConfigSerial s = serial("COM3");
        s.baudios = 4800;
        auto r = leer_balanza(s, abridor);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(abridor.ajustes.puerto, "COM3");
        EXPECT_EQ(abridor.ajustes.baudios, 4800u);
        // This is the wait of a single read; the whole answer has the longer limit of 1500 ms
        // timed above.
        EXPECT_EQ(abridor.ajustes.espera, 200ms);
        EXPECT_TRUE(abridor.cerrado);
    }
}

TEST(Utf8ConReemplazos, SubpartesMaximas) {
    struct Caso {
        std::string bytes;
        std::string texto;
    };
    // Literals are split before "A" because A is a hexadecimal digit and would be taken into the
    // preceding \x escape. The row with a NUL gives its length, 3, since a plain literal would end
    // at the NUL.
    const Caso casos[] = {
        {"peso 1.250 kg", "peso 1.250 kg"},
        {"Ñandú €", "Ñandú €"},
        {"\xF0\x90\x80" "A", "\uFFFD" "A"},      // a valid start cut short: one replacement
        {"\xE0\x80" "A", "\uFFFD\uFFFD" "A"},    // overlong: each byte on its own
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"\xC0\xAF", "\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"ab\xE2\x82", "ab\uFFFD"},              // cut at the end
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Caso& c : casos) EXPECT_EQ(utf8_con_reemplazos(c.bytes), c.texto);
}

}  // namespace
}  // namespace pos
