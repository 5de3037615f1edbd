#pragma once
// The identifiers under which the two remote-desktop tools the support team uses know this
// PC: TeamViewer's client ID from the registry tool, RustDesk's from its own command line.
// Nothing here fails: a missing, slow or silent tool gives null for its identifier.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registros/soporte.hpp"

namespace pos {

// Runs `programa` (found through PATH, or a path) with `argumentos`, standard error
// discarded, and answers its whole standard output once it has ended; none when it cannot
// start, runs past `plazo` (it is killed) or prints bytes that are not UTF-8. The exit code
// is not looked at. The output is drained while waiting, so a chatty program never blocks.
std::optional<std::string> ejecutar_oculto(const std::string& programa, const std::vector<std::string>& argumentos,
                                           std::chrono::milliseconds plazo = std::chrono::seconds(5));

// The TeamViewer ID in the registry tool's output for value ClientID: the last word of the
// first line that starts with "ClientID", read as "0x" hexadecimal or as decimal (an
// optional "+"), written back in decimal; none when it does not read, overflows or is 0.
std::optional<std::string> id_teamviewer(std::string_view salida);

// The RustDesk ID in its output: the first word of more than 5 characters, all digits.
std::optional<std::string> id_rustdesk(std::string_view salida);

// Both identifiers: the registry keys in order, then the program-files folders in order.
AyudaRemota detectar_ayuda_remota();

}  // namespace pos
