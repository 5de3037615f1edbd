#pragma once
// Commands of synchronisation and usage: storing a usage event and the synchronisation status.

#include <string>

#include "comandos/argumentos.hpp"
#include "estado/estado.hpp"

namespace pos::comandos {

Resultado<std::string> registrar_evento(Estado& estado, const Argumentos& args);
Resultado<std::string> estado_sincronizacion(Estado& estado, const Argumentos& args);

}  // namespace pos::comandos
