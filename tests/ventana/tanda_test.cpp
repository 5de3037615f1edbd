// The run of keys by the display server's times: which clicks fall inside a scan, until when
// they wait for its next key, and which keys are never a scan's (a person's overlapping keys, a
// key held down).

#include "ventana/tanda.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace pos::ventana {
namespace {

using T = Tanda::Tecla;
using P = Tanda::Paso;

// A press, or with `suelta` a release, of key `codigo` at server time `ms`.
struct Tecleo {
    T tecla;
    std::uint32_t ms;
    std::uint16_t codigo = 0;
    bool suelta = false;
};

// A scanner's keys: pressed and let go, `paso` ms apart, from `desde`.
std::vector<Tecleo> lector(int teclas, std::uint32_t desde, std::uint32_t paso) {
    std::vector<Tecleo> t;
    for (int i = 0; i < teclas; ++i) {
        const auto codigo = static_cast<std::uint16_t>(10 + i % 10);
        t.push_back({T::Caracter, desde + paso * i, codigo});
        t.push_back({T::Caracter, desde + paso * i + 1, codigo, true});
    }
    return t;
}

void teclear(Tanda& t, const std::vector<Tecleo>& teclas) {
    for (const auto& k : teclas) {
        if (k.suelta) {
            t.soltar(k.codigo, k.ms);
        } else {
            t.tecla(k.tecla, k.ms, k.codigo);
        }
    }
}

TEST(Tanda, UnClicEsperaSoloDentroDeUnEscaneoQueSigueLlegando) {
    struct Caso {
        const char* que;
        std::vector<Tecleo> teclas;
        std::uint32_t clic;
        std::optional<std::uint32_t> hasta;
    };
    const Caso casos[] = {
        {"no keys", {}, 1000, std::nullopt},
        {"a scan's first key, the click 3 ms after", lector(1, 1000, 5), 1003, 1000 + kPausaLectorMs},
        {"five keys 4 ms apart, the click after them", lector(5, 1000, 4), 1018, 1016 + kPausaLectorMs},
        {"five keys 30 ms apart, the click 20 ms after", lector(5, 1000, 30), 1140, 1120 + kPausaLectorMs},
        {"a scan with Shift among its keys",
         {{T::Caracter, 1000, 10}, {T::Caracter, 1001, 10, true}, {T::Modificador, 1003, 50}, {T::Caracter, 1005, 11}},
         1020,
         1005 + kPausaLectorMs},
        {"a scan whose keys stopped a scanner's pause ago", lector(6, 1000, 5), 1025 + kPausaLectorMs + 1, std::nullopt},
        {"a scan and its Enter", {{T::Caracter, 1000, 10}, {T::Caracter, 1005, 11}, {T::Enter, 1010, 36}}, 1015, std::nullopt},
        // A person's last two keys rolled over, 15 and 25 ms apart, then a click 300 ms later.
        {"a person's pair 15 ms apart, the second pressed before the first was let go",
         {{T::Caracter, 1000, 10}, {T::Caracter, 1015, 11}, {T::Caracter, 1030, 10, true}, {T::Caracter, 1040, 11, true}},
         1340,
         std::nullopt},
        {"a person's pair 25 ms apart, the click at once after",
         {{T::Caracter, 1000, 10}, {T::Caracter, 1025, 11}},
         1030,
         std::nullopt},
        {"a pair 35 ms apart, each let go, the click 300 ms after", lector(2, 1000, 35), 1335, std::nullopt},
        {"a key held down repeating 33 times a second, the click 10 ms after a repeat",
         {{T::Caracter, 1000, 10}, {T::Caracter, 1500, 10}, {T::Caracter, 1530, 10}, {T::Caracter, 1560, 10}},
         1570,
         std::nullopt},
        {"a key repeated as release and press with one time, the click 10 ms after",
         {{T::Caracter, 1000, 10}, {T::Caracter, 1500, 10, true}, {T::Caracter, 1500, 10}, {T::Caracter, 1540, 10, true},
          {T::Caracter, 1540, 10}},
         1550,
         std::nullopt},
        {"a scan, then an arrow key", {{T::Caracter, 1000, 10}, {T::Caracter, 1005, 11}, {T::Otra, 1010, 60}}, 1015, std::nullopt},
        {"the server's clock wrapping", lector(2, 0xFFFFFFF0u, 5), 3, 0xFFFFFFF5u + kPausaLectorMs},
    };
    for (const auto& c : casos) {
        Tanda t;
        teclear(t, c.teclas);
        EXPECT_EQ(t.clic(c.clic), c.hasta) << c.que;
    }
}

// While a click waits, each key says whether it is the scan's: the next at a scanner's pace goes
// on, the Enter ends the scan as its own, a key after a pause, a repeat, an overlapping key or
// another key cuts it.
TEST(Tanda, CadaTeclaSigueTerminaOCortaElEscaneo) {
    struct Caso {
        const char* que;
        std::vector<Tecleo> antes;
        Tecleo tecla;
        P paso;
    };
    const auto dos = lector(2, 1000, 5);  // the last key at 1005, let go
    const Caso casos[] = {
        {"a run's first key begins a new one", {}, {T::Caracter, 100, 10}, P::Corta},
        {"the next key 30 ms after", dos, {T::Caracter, 1035, 12}, P::Sigue},
        {"the next key a scanner's pause after", dos, {T::Caracter, 1005 + kPausaLectorMs, 12}, P::Sigue},
        {"the next key past a scanner's pause", dos, {T::Caracter, 1006 + kPausaLectorMs, 12}, P::Corta},
        {"a person's key 300 ms after", dos, {T::Caracter, 1305, 12}, P::Corta},
        {"Shift at the scan's pace", dos, {T::Modificador, 1008, 50}, P::Sigue},
        {"Shift a person presses 200 ms after", dos, {T::Modificador, 1205, 50}, P::Corta},
        {"the scan's Enter", dos, {T::Enter, 1010, 36}, P::Termina},
        {"an Enter 400 ms after", dos, {T::Enter, 1405, 36}, P::Corta},
        {"an Enter with no run", {}, {T::Enter, 1000, 36}, P::Corta},
        {"a key pressed again without its release",
         {{T::Caracter, 1000, 10}, {T::Caracter, 1001, 10, true}, {T::Caracter, 1005, 11}},
         {T::Caracter, 1010, 11},
         P::Corta},
        {"a key pressed while the last is still down",
         {{T::Caracter, 1000, 10}, {T::Caracter, 1001, 10, true}, {T::Caracter, 1005, 11}},
         {T::Caracter, 1020, 12},
         P::Corta},
        {"a key whose release was lost long ago, pressed again in a scan",
         {{T::Caracter, 1000, 12}, {T::Caracter, 5000, 10}, {T::Caracter, 5001, 10, true}},
         {T::Caracter, 5005, 12},
         P::Sigue},
        {"an arrow key", dos, {T::Otra, 1008, 60}, P::Corta},
    };
    for (const auto& c : casos) {
        Tanda t;
        teclear(t, c.antes);
        EXPECT_EQ(t.tecla(c.tecla.tecla, c.tecla.ms, c.tecla.codigo), c.paso) << c.que;
    }
}

// A scan that goes on keeps a click waiting a scanner's pause past each key; once the window
// loses the keyboard, no run goes on and what was down is forgotten.
TEST(Tanda, ElLimiteSigueAlUltimoTeclazoYLaFaltaDeFocoCortaLaTanda) {
    Tanda t;
    teclear(t, lector(3, 1000, 20));
    EXPECT_EQ(t.limite(), 1040 + kPausaLectorMs);
    EXPECT_EQ(t.clic(1050), 1040 + kPausaLectorMs);
    t.tecla(T::Caracter, 1100, 40);  // its release is lost: the window lost the keyboard
    t.cortar();
    EXPECT_EQ(t.clic(1110), std::nullopt);
    EXPECT_EQ(t.tecla(T::Caracter, 1200, 41), P::Corta);
    t.soltar(41, 1201);
    EXPECT_EQ(t.tecla(T::Caracter, 1205, 40), P::Sigue) << "a key down before the focus left is no repeat";
}

}  // namespace
}  // namespace pos::ventana
