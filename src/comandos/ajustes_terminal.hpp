#pragma once
// The scale settings the terminal loaded at start-up.

#include <string>

#include "comandos/argumentos.hpp"
#include "estado/estado.hpp"

namespace pos::comandos {

// Takes no lock: the settings never change after start-up.
Resultado<std::string> configuracion_balanza(Estado& estado, const Argumentos& args);

}  // namespace pos::comandos
