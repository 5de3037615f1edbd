#pragma once
// Commands of synchronisation, support and usage: usage events, the synchronisation status,
// support requests and the cloud's replies to them, the remote-help identifiers and the
// first steps' figures.

#include <string>

#include "comandos/argumentos.hpp"
#include "estado/estado.hpp"

namespace pos::comandos {

Resultado<std::string> registrar_evento(Estado& estado, const Argumentos& args);
Resultado<std::string> estado_sincronizacion(Estado& estado, const Argumentos& args);
Resultado<std::string> crear_solicitud(Estado& estado, const Argumentos& args);
Resultado<std::string> listar_solicitudes(Estado& estado, const Argumentos& args);
Resultado<std::string> progreso_primeros_pasos(Estado& estado, const Argumentos& args);
Resultado<std::string> ocultar_primeros_pasos(Estado& estado, const Argumentos& args);

// Asynchronous: they answer from a task of the runtime.
void solicitudes_nube(shell::Aplicacion& app, shell::Peticion peticion);
void ayuda_remota(shell::Aplicacion& app, shell::Peticion peticion);

}  // namespace pos::comandos
