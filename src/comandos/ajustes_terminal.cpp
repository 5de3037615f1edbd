/*
 * Answers with the scale settings held in Estado, as JSON text.
 */
#include "comandos/ajustes_terminal.hpp"

namespace pos::comandos {

Resultado<std::string> configuracion_balanza(Estado& estado, const Argumentos&) {
    return registros::respuesta(estado.balanza);
}

}  // namespace pos::comandos
