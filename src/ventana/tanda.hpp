#pragma once
// The run of keys the window is receiving, told by the times at which the display server
// received them (the page never sees those): whether a click falls inside a scan still
// arriving, and until when it waits for the scan's next key. Only times, key codes and kinds of
// key: no display here.
//
// A scanner types a code as one run, 2 to 30 ms a key, each key let go before the next. A run
// with no key for longer than kPausaLectorMs is over, with or without its Enter, so a click waits
// at most that long past the run's last key. What no scanner does is never a scan's key: a key
// pressed again without its release (held down, repeating), or one pressed while another is
// still down (a person's overlapping keys).

#include <array>
#include <cstdint>
#include <optional>

namespace pos::ventana {

// The longest a scanner pauses inside a code: twice the slowest one's step (30 ms), and under the
// 100 ms a click may wait past a person's key.
inline constexpr std::uint32_t kPausaLectorMs = 60;
// A key held down longer than this is not one a person is rolling over onto the next.
inline constexpr std::uint32_t kTeclaSostenidaMs = 500;
// A key repeats within this of its press or last repeat (a keyboard's first repeat comes after
// 250 to 1000 ms); pressed later without a release seen, the release was lost elsewhere.
inline constexpr std::uint32_t kRepeticionMs = 1000;

// Whether server time `a` is before `b` (the clock wraps after 49 days).
inline bool antes(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

class Tanda {
public:
    enum class Tecla { Caracter, Enter, Modificador, Otra };
    // What a key press did to the run: it goes on (a modifier too), it ended as a scan ends
    // (its Enter, part of it), or it cut the run (a key that is not the scan's).
    enum class Paso { Sigue, Termina, Corta };

    // A key press the display server stamped at `ms`, of the physical key `codigo`.
    Paso tecla(Tecla t, std::uint32_t ms, std::uint16_t codigo = 0);
    // The release of key `codigo`, stamped at `ms`.
    void soltar(std::uint16_t codigo, std::uint32_t ms);
    // The window lost the keyboard: what was down was let go elsewhere, and no run goes on.
    void cortar();

    // For a click stamped at `ms`: the server time until which it waits for the scan it fell
    // into, or none when no scan is arriving.
    std::optional<std::uint32_t> clic(std::uint32_t ms) const;

    // Until when the click that waits does, now: a scanner's pause past the run's last key.
    std::uint32_t limite() const { return ultima_ + kPausaLectorMs; }

private:
    struct Abajo {
        std::uint16_t codigo = 0;
        std::uint32_t desde = 0;  // its press, or its last repeat
    };
    // Whether key `codigo` is down; whether another key went down lately and is still down.
    bool esta_abajo(std::uint16_t codigo, std::uint32_t ms) const;
    bool otra_abajo(std::uint16_t codigo, std::uint32_t ms) const;
    void bajar(std::uint16_t codigo, std::uint32_t ms);
    Paso cortar_en(std::uint32_t ms);

    int teclas_ = 0;  // characters of the run since its last Enter or other key
    std::uint32_t ultima_ = 0;
    std::array<Abajo, 8> abajo_{};  // the keys down, as far as a few fingers go
    // The last release: a server that repeats a key as release and press stamps both alike.
    Abajo soltada_{};
};

inline bool Tanda::esta_abajo(std::uint16_t codigo, std::uint32_t ms) const {
    for (const auto& a : abajo_) {
        if (a.codigo != 0 && a.codigo == codigo && antes(ms, a.desde + kRepeticionMs)) return true;
    }
    return false;
}

inline bool Tanda::otra_abajo(std::uint16_t codigo, std::uint32_t ms) const {
    for (const auto& a : abajo_) {
        if (a.codigo != 0 && a.codigo != codigo && antes(ms, a.desde + kTeclaSostenidaMs)) return true;
    }
    return false;
}

inline void Tanda::bajar(std::uint16_t codigo, std::uint32_t ms) {
    if (codigo == 0) return;
    Abajo* libre = nullptr;
    Abajo* vieja = &abajo_[0];
    for (auto& a : abajo_) {
        if (a.codigo == codigo) {
            a.desde = ms;
            return;
        }
        if (a.codigo == 0 && !libre) libre = &a;
        if (antes(a.desde, vieja->desde)) vieja = &a;
    }
    // A release lost elsewhere frees no room: the oldest goes.
    *(libre ? libre : vieja) = {codigo, ms};
}

inline void Tanda::soltar(std::uint16_t codigo, std::uint32_t ms) {
    for (auto& a : abajo_) {
        if (a.codigo == codigo) a = {};
    }
    soltada_ = {codigo, ms};
}

inline void Tanda::cortar() {
    abajo_ = {};
    soltada_ = {};
    teclas_ = 0;
}

inline Tanda::Paso Tanda::cortar_en(std::uint32_t ms) {
    teclas_ = 0;
    ultima_ = ms;
    return Paso::Corta;
}

inline Tanda::Paso Tanda::tecla(Tecla t, std::uint32_t ms, std::uint16_t codigo) {
    const bool repetida =
        codigo != 0 && (esta_abajo(codigo, ms) || (soltada_.codigo == codigo && soltada_.desde == ms));
    const bool encima = codigo != 0 && t != Tecla::Modificador && otra_abajo(codigo, ms);
    if (t != Tecla::Modificador) bajar(codigo, ms);
    // A run whose keys stopped coming is over.
    const bool a_su_paso = teclas_ > 0 && antes(ms, ultima_ + kPausaLectorMs + 1);
    switch (t) {
        case Tecla::Modificador:
            // A scanner may press Shift for a letter: neither a character nor an end.
            if (a_su_paso) return Paso::Sigue;
            teclas_ = 0;
            return Paso::Corta;
        case Tecla::Caracter:
            if (repetida || encima) return cortar_en(ms);
            teclas_ = a_su_paso ? teclas_ + 1 : 1;
            ultima_ = ms;
            return a_su_paso ? Paso::Sigue : Paso::Corta;
        case Tecla::Enter:
            if (a_su_paso && !repetida && !encima) {
                teclas_ = 0;
                ultima_ = ms;
                return Paso::Termina;
            }
            return cortar_en(ms);
        case Tecla::Otra:
            break;
    }
    return cortar_en(ms);
}

inline std::optional<std::uint32_t> Tanda::clic(std::uint32_t ms) const {
    if (teclas_ > 0 && antes(ms, limite() + 1)) return limite();
    return std::nullopt;
}

}  // namespace pos::ventana
