/*
 * Declares the synchronous stock commands that the command table points to; they share one
 * signature, the shared state and the call's arguments in, a text or a failure out, because the
 * table stores them as one pointer type.
 */
#pragma once
// Commands of stock: inventory counts, shrinkage and the kardex.

#include <string>

#include "comandos/argumentos.hpp"
#include "estado/estado.hpp"

namespace pos::comandos {

Resultado<std::string> iniciar_inventario(Estado& estado, const Argumentos& args);
Resultado<std::string> inventario_abierto(Estado& estado, const Argumentos& args);
Resultado<std::string> contar_inventario(Estado& estado, const Argumentos& args);
Resultado<std::string> cerrar_inventario(Estado& estado, const Argumentos& args);
Resultado<std::string> registrar_merma(Estado& estado, const Argumentos& args);
Resultado<std::string> mermas_recientes(Estado& estado, const Argumentos& args);
Resultado<std::string> kardex(Estado& estado, const Argumentos& args);

}  // namespace pos::comandos
