/*
 * Finds the requested command by name and runs it in one of two ways. An asynchronous command
 * receives the whole request and answers it later; a synchronous one runs to its end here and is
 * answered before returning.
 */
#include "comandos/despacho.hpp"

#include <exception>

namespace pos::comandos {
namespace {

// The pointer refers to the table's own entry, not to a copy.
const Comando* buscar(std::string_view nombre) {
    for (const Comando& c : tabla_comandos()) {
        if (c.nombre == nombre) return &c;
    }
    return nullptr;
}

}  // namespace

std::string texto_estado_no_registrado(std::string_view comando) {
    return "state not managed for argument `estado` of command `" + std::string(comando) +
           "`: it must be registered before the command is used";
}

Resultado<std::string> correr_sincrono(const Comando& comando, Estado& estado, const shell::Carga& carga) {
    const Argumentos args(comando.nombre, carga);
    try {
        return comando.sincrona(estado, args);
    } catch (const std::exception& e) {
        return fallo(std::string("error interno: ") + e.what());
    } catch (...) {
        return fallo("error interno");
    }
}

bool despachar_comando(shell::Aplicacion& app, shell::Peticion peticion) {
    const Comando* comando = buscar(peticion.nombre);
    if (!comando) return false;
    // Tested first because such commands look up Estado themselves. The request is moved away, so
    // nothing after this call may use it.
    if (comando->asincrona) {
        comando->asincrona(app, std::move(peticion));
        return true;
    }
    auto estado = app.estado();
    if (!estado) {
        peticion.respuesta->rechazar(texto_estado_no_registrado(comando->nombre));
        // True even though the command did not run: the request has been answered.
        return true;
    }
    auto r = correr_sincrono(*comando, *estado, peticion.argumentos);
    if (r) {
        peticion.respuesta->resolver(std::move(*r));
    } else {
        peticion.respuesta->rechazar(r.error());
    }
    return true;
}

}  // namespace pos::comandos
