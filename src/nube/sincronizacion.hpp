#pragma once
// Cloud synchronisation: the background worker that uploads the outbox.

#include <memory>

#include "estado/estado.hpp"
#include "shell/shell.hpp"

namespace pos {

// Starts the worker, which owns `app` and `nube` from then on. Called by the start-up
// hook, after Estado is registered, only when a cloud connection is known.
void iniciar_sincronizacion(std::shared_ptr<shell::Aplicacion> app, ConexionNube nube);

// How many times the worker was started in this process.
int arranques_sincronizacion();

}  // namespace pos
