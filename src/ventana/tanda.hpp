#pragma once
// The run of keys the window is receiving, told by the times at which the display server
// received them (the page never sees those): whether a click falls inside a scan still
// arriving, and until when it waits for the scan's next key. Only times and kinds of key: no
// display here.

#include <cstdint>
#include <optional>

namespace pos::ventana {

// A scanner's keys come this close together, by the display server's clock; no hand types two
// keys so fast.
inline constexpr std::uint32_t kPasoLectorMs = 40;
// After one key alone, a click that came within a scanner's step of it waits this long after
// the key for the scan's second key; a person's key and click then act within it.
inline constexpr std::uint32_t kEsperaUnaTeclaMs = 80;
// A scan whose keys stop coming (a scanner that sends no Enter) lets its click go this long
// after its last key; a key within it still is the scan's.
inline constexpr std::uint32_t kEsperaMaximaMs = 1500;

// Whether server time `a` is before `b` (the clock wraps after 49 days).
inline bool antes(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

class Tanda {
public:
    enum class Tecla { Caracter, Enter, Modificador, Otra };
    // What a key press did to the run: it goes on (a modifier too), it ended as a scan ends
    // (its Enter, part of it), or it cut the run (a key that is not the scan's).
    enum class Paso { Sigue, Termina, Corta };

    // A key press the display server stamped at `ms`.
    Paso tecla(Tecla t, std::uint32_t ms);

    // For a click stamped at `ms`: the server time until which it waits for the scan it fell
    // into, or none when no scan is arriving.
    std::optional<std::uint32_t> clic(std::uint32_t ms) const;

    // Until when the click that waits does, now: since the run's last key.
    std::uint32_t limite() const;

private:
    int teclas_ = 0;  // characters since the last Enter or other key
    std::uint32_t ultima_ = 0;
};

inline Tanda::Paso Tanda::tecla(Tecla t, std::uint32_t ms) {
    switch (t) {
        case Tecla::Modificador:
            // A scanner may press Shift for a letter: neither a character nor an end.
            return Paso::Sigue;
        case Tecla::Caracter: {
            // Once two keys came at a scanner's pace, a loaded machine may spread the rest.
            const bool sigue = teclas_ > 0 && antes(ms, ultima_ + (teclas_ >= 2 ? kEsperaMaximaMs : kPasoLectorMs));
            teclas_ = sigue ? teclas_ + 1 : 1;
            ultima_ = ms;
            return sigue ? Paso::Sigue : Paso::Corta;
        }
        case Tecla::Enter: {
            const bool suya = teclas_ > 0;
            teclas_ = 0;
            return suya ? Paso::Termina : Paso::Corta;
        }
        case Tecla::Otra:
            break;
    }
    teclas_ = 0;
    return Paso::Corta;
}

inline std::optional<std::uint32_t> Tanda::clic(std::uint32_t ms) const {
    // Two keys at a scanner's pace and no Enter yet: a scan, unless its keys stopped long ago.
    if (teclas_ >= 2 && antes(ms, ultima_ + kEsperaMaximaMs)) return limite();
    // One key alone: the scan's first, if the click came within a scanner's step of it.
    if (teclas_ == 1 && antes(ms, ultima_ + kPasoLectorMs)) return limite();
    return std::nullopt;
}

inline std::uint32_t Tanda::limite() const {
    if (teclas_ == 0) return ultima_;
    return ultima_ + (teclas_ >= 2 ? kEsperaMaximaMs : kEsperaUnaTeclaMs);
}

}  // namespace pos::ventana
