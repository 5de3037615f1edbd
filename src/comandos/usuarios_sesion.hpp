#pragma once
// Commands of users, sign-in and authorisation.

#include <string>

#include "comandos/argumentos.hpp"
#include "lib/estado.hpp"

namespace pos::comandos {

Resultado<std::string> hay_usuarios(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> listar_usuarios(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> crear_usuario(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> modificar_usuario(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> iniciar_sesion(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> cerrar_sesion(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> autorizar(lib::Estado& estado, const Argumentos& args);

}  // namespace pos::comandos
