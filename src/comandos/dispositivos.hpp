#pragma once
// The receipt printer and the serial scale: asynchronous commands, their device work on
// the runtime's blocking pool. Neither touches the database or any lock.

#include "shell/shell.hpp"

namespace pos::comandos {

// `lineas`, `abrirCajon`: true once printed; false when the terminal has no printer.
void imprimir_ticket(shell::Aplicacion& app, shell::Peticion peticion);
// The raw text the scale answered.
void leer_peso_balanza(shell::Aplicacion& app, shell::Peticion peticion);

}  // namespace pos::comandos
