// The run of keys by the display server's times: which clicks fall inside a scan, and until
// when they wait for its next key.

#include "ventana/tanda.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace pos::ventana {
namespace {

using T = Tanda::Tecla;
using P = Tanda::Paso;

struct Tecleo {
    T tecla;
    std::uint32_t ms;
};

TEST(Tanda, UnClicEsperaSoloDentroDeUnEscaneo) {
    struct Caso {
        const char* que;
        std::vector<Tecleo> teclas;
        std::uint32_t clic;
        std::optional<std::uint32_t> hasta;
    };
    const Caso casos[] = {
        {"no keys", {}, 1000, std::nullopt},
        {"a scan's first key, the click 10 ms after", {{T::Caracter, 1000}}, 1010, 1080},
        {"a person's key, the click 60 ms after", {{T::Caracter, 1000}}, 1060, std::nullopt},
        {"three keys 5 ms apart", {{T::Caracter, 1000}, {T::Caracter, 1005}, {T::Caracter, 1010}}, 1030, 2510},
        {"a scan with Shift among its keys", {{T::Caracter, 1000}, {T::Modificador, 1003}, {T::Caracter, 1005}}, 1020, 2505},
        {"a scan that stopped long ago", {{T::Caracter, 1000}, {T::Caracter, 1005}}, 2600, std::nullopt},
        {"a scan and its Enter", {{T::Caracter, 1000}, {T::Caracter, 1005}, {T::Enter, 1010}}, 1015, std::nullopt},
        {"two keys a hand's pace apart, the click 50 ms after", {{T::Caracter, 1000}, {T::Caracter, 1100}}, 1150, std::nullopt},
        {"a scan, then an arrow key", {{T::Caracter, 1000}, {T::Caracter, 1005}, {T::Otra, 1010}}, 1015, std::nullopt},
        {"the server's clock wrapping", {{T::Caracter, 0xFFFFFFF0u}, {T::Caracter, 0xFFFFFFF5u}}, 3, 0xFFFFFFF5u + 1500},
    };
    for (const auto& c : casos) {
        Tanda t;
        for (const auto& k : c.teclas) t.tecla(k.tecla, k.ms);
        EXPECT_EQ(t.clic(c.clic), c.hasta) << c.que;
    }
}

// While a click waits, each key says whether it is the scan's: the next at a scanner's step
// goes on, the Enter ends the scan as its own, a key after a pause or another key cuts it.
TEST(Tanda, CadaTeclaSigueTerminaOCortaElEscaneo) {
    Tanda t;
    EXPECT_EQ(t.tecla(T::Caracter, 100), P::Corta);  // a run's first key begins a new one
    EXPECT_EQ(t.tecla(T::Caracter, 139), P::Sigue);
    EXPECT_EQ(t.limite(), 139u + kEsperaMaximaMs);
    EXPECT_EQ(t.tecla(T::Modificador, 150), P::Sigue);
    EXPECT_EQ(t.tecla(T::Caracter, 160), P::Sigue);
    EXPECT_EQ(t.tecla(T::Enter, 165), P::Termina);
    EXPECT_EQ(t.tecla(T::Enter, 170), P::Corta);
    EXPECT_EQ(t.tecla(T::Caracter, 200), P::Corta);
    EXPECT_EQ(t.limite(), 200u + kEsperaUnaTeclaMs);
    EXPECT_EQ(t.tecla(T::Caracter, 240), P::Corta);  // a scanner's step is under 40 ms
    EXPECT_EQ(t.tecla(T::Caracter, 250), P::Sigue);
    EXPECT_EQ(t.tecla(T::Caracter, 900), P::Sigue);  // a scan a loaded machine held up
    EXPECT_EQ(t.tecla(T::Caracter, 900 + kEsperaMaximaMs), P::Corta);
    EXPECT_EQ(t.tecla(T::Otra, 245), P::Corta);
}

}  // namespace
}  // namespace pos::ventana
