#pragma once
// Start-up: the wiring of the program and its hook: data directory, pos.db, terminal configuration, cloud connection,
// Estado, and the synchronisation worker when a credential is known.

#include <optional>
#include <string>

#include "almacen/base.hpp"
#include "estado/config_terminal.hpp"
#include "estado/estado.hpp"
#include "resultado.hpp"
#include "shell/shell.hpp"

namespace pos {

// The run function: configures the shell with this hook and the command dispatcher, builds
// the application context and runs the front end. Answers the exit code.
int ejecutar(shell::Frente& frente);

// Called once by the shell, before any command is served; its error ends the program.
Hecho inicializar(shell::Aplicacion& app);

// A connection exists exactly when a credential is known: the configuration's, or the one
// stored under "credencial" in configuracion_local (used as stored). Never fails.
std::optional<ConexionNube> resolver_conexion_nube(almacen::Base& base, const ConfigTerminal& config);

// Starts the upkeep of the estado's connection to the file `ruta`: what it keeps in memory
// read at once on a connection of its own, and the WAL checkpointed while the till is idle.
// Before the connection is shared with any other thread.
void iniciar_mantenimiento(Estado& estado, const std::string& ruta);
// The same on the upkeep's two connections, opened by the caller.
void iniciar_mantenimiento(Estado& estado, almacen::Base copiador, almacen::Base lector);

}  // namespace pos
