#pragma once
// The command dispatcher: one table of the commands the page may call, each bound to its
// command function and its way of running.

#include <span>
#include <string>
#include <string_view>

#include "comandos/argumentos.hpp"
#include "estado/estado.hpp"
#include "shell/shell.hpp"

namespace pos::comandos {

// Runs wholly inside the dispatcher's call, on the main thread; answers the reply's JSON
// text or an error text.
using FuncionSincrona = Resultado<std::string> (*)(Estado& estado, const Argumentos& args);
// Starts its own task on the runtime and answers through the request's channel later.
using FuncionAsincrona = void (*)(shell::Aplicacion& app, shell::Peticion peticion);

struct Comando {
    std::string_view nombre;
    FuncionSincrona sincrona = nullptr;
    FuncionAsincrona asincrona = nullptr;
};

// Every command, by name.
std::span<const Comando> tabla_comandos();

// False when the name is not in the table (nothing ran and nothing was answered).
bool despachar_comando(shell::Aplicacion& app, shell::Peticion peticion);

// The text a request gets when Estado is not registered yet.
std::string texto_estado_no_registrado(std::string_view comando);

// Runs one synchronous command against `estado`; an exception that escapes the command is
// answered as a text (the locks it held are broken by then).
Resultado<std::string> correr_sincrono(const Comando& comando, Estado& estado, const shell::Carga& carga);

}  // namespace pos::comandos
