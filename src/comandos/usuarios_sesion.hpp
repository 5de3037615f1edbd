/*
 * Declares the commands that manage users and the session; signing in and out change the signed-in
 * user held in `Estado`, so the outcome of later commands can depend on which of these ran before.
 */
#pragma once
// Commands of users, sign-in and authorisation.

#include <string>

#include "comandos/argumentos.hpp"
#include "estado/estado.hpp"

namespace pos::comandos {

Resultado<std::string> hay_usuarios(Estado& estado, const Argumentos& args);
Resultado<std::string> listar_usuarios(Estado& estado, const Argumentos& args);
Resultado<std::string> crear_usuario(Estado& estado, const Argumentos& args);
Resultado<std::string> modificar_usuario(Estado& estado, const Argumentos& args);
Resultado<std::string> iniciar_sesion(Estado& estado, const Argumentos& args);
Resultado<std::string> cerrar_sesion(Estado& estado, const Argumentos& args);
Resultado<std::string> autorizar(Estado& estado, const Argumentos& args);

}  // namespace pos::comandos
