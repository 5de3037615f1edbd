#pragma once
// The start-up hook: data directory, pos.db, terminal configuration, cloud connection,
// Estado, and the synchronisation worker when a credential is known.

#include <optional>

#include "almacen/base.hpp"
#include "lib/config_terminal.hpp"
#include "lib/estado.hpp"
#include "lib/shell.hpp"
#include "resultado.hpp"

namespace pos::lib {

// Called once by the shell, before any command is served; its error ends the program.
Hecho inicializar(Aplicacion& app);

// A connection exists exactly when a credential is known: the configuration's, or the one
// stored under "credencial" in configuracion_local (used as stored). Never fails.
std::optional<ConexionNube> resolver_conexion_nube(almacen::Base& base, const ConfigTerminal& config);

}  // namespace pos::lib
