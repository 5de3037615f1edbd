#pragma once
// Reading the serial scale: send its request, collect the answer up to the first line and
// hand the raw text back. Reading the weight out of it is the page's work.

#include <string>

#include "estado/config_terminal.hpp"
#include "plataforma/serie.hpp"
#include "resultado.hpp"

namespace pos {

// Opens the port, writes the request ("ESC P" is ESC "P" CR; any other text goes as its
// bytes), reads for at most 1.5 s until a line feed or 256 bytes, and closes the port.
Resultado<std::string> leer_balanza(const ConfigSerial& serial);

// The same over the given ports (tests).
Resultado<std::string> leer_balanza(const ConfigSerial& serial, plataforma::AbridorSerie& puertos);

// The bytes as UTF-8 text, each invalid sequence (its longest valid-looking start) replaced
// by U+FFFD.
std::string utf8_con_reemplazos(std::string_view bytes);

}  // namespace pos
