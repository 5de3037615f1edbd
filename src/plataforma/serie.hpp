#pragma once
// Serial ports: open by name with the line settings and a time-out, write a whole buffer,
// read what has arrived. The scale talks to its port only through this.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "resultado.hpp"

namespace pos::plataforma {

// 8 data bits, no parity, 1 stop bit, no flow control.
struct AjustesSerie {
    std::string puerto;
    std::uint32_t baudios = 9600;
    std::chrono::milliseconds espera{200};  // for each read and each write
};

// An open port; closed when destroyed.
class PuertoSerie {
public:
    virtual ~PuertoSerie() = default;
    // The whole buffer, or the error text (a write that takes longer than the time-out too).
    virtual Hecho escribir_todo(std::span<const std::uint8_t> datos) = 0;
    // Up to `destino.size()` bytes: 0 when the time-out passed with nothing; the error text
    // for any other failure.
    virtual Resultado<std::size_t> leer(std::span<std::uint8_t> destino) = 0;
};

class AbridorSerie {
public:
    virtual ~AbridorSerie() = default;
    // The error is the system's text.
    virtual Resultado<std::unique_ptr<PuertoSerie>> abrir(const AjustesSerie& ajustes) = 0;
};

// termios.
AbridorSerie& abridor_serie_sistema();

}  // namespace pos::plataforma
