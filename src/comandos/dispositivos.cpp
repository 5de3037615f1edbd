/*
 * Prints tickets and reads the serial scale without holding up the calling thread. Each command
 * starts a task that checks the state and the settings, then passes the slow device work to the
 * blocking pool. Each path answers the channel once: a refusal in the task, or the job's outcome.
 */
#include "comandos/dispositivos.hpp"

#include <string>
#include <vector>

#include "comandos/argumentos.hpp"
#include "comandos/asincronos.hpp"
#include "comandos/despacho.hpp"
#include "estado/estado.hpp"
#include "ventas/balanza.hpp"
#include "ventas/impresora.hpp"

namespace pos::comandos {

void imprimir_ticket(shell::Aplicacion& app, shell::Peticion peticion) {
    auto canal = peticion.respuesta;
    // The payload moves into the closure because args only refers to it and the request is gone
    // when the task runs.
    en_tarea(app, canal, [&app, canal, carga = std::move(peticion.argumentos)] {
        constexpr std::string_view kNombre = "imprimir_ticket";
        auto estado = app.estado();
        if (!estado) return canal->rechazar(texto_estado_no_registrado(kNombre));
        const Argumentos args(kNombre, carga);
        auto lineas = args.leer<std::vector<std::string>>("lineas");
        if (!lineas) return canal->rechazar(lineas.error());
        auto abrir_cajon = args.leer<bool>("abrirCajon");
        if (!abrir_cajon) return canal->rechazar(abrir_cajon.error());
        // Having no printer is a normal answer, "false", not an error. It comes after the
        // arguments, so bad ones are refused even then.
        if (!estado->impresora) return canal->resolver("false");

        // The job owns copies of all it needs, since it may outlive this task.
        en_bloqueante(app, canal,
                      [direccion = *estado->impresora, lineas = std::move(*lineas),
                       abrir_cajon = *abrir_cajon]() -> Resultado<std::string> {
                          const auto trabajo = armar_ticket_escpos(lineas, abrir_cajon);
                          POS_PROPAGAR(enviar_a_impresora(direccion, trabajo));
                          return std::string("true");
                      });
    });
}

void leer_peso_balanza(shell::Aplicacion& app, shell::Peticion peticion) {
    auto canal = peticion.respuesta;
    en_tarea(app, canal, [&app, canal] {
        auto estado = app.estado();
        if (!estado) return canal->rechazar(texto_estado_no_registrado("leer_peso_balanza"));
        // The outer test must come first: serial can only be looked at when a scale is configured.
        if (!estado->balanza || !estado->balanza->serial) {
            return canal->rechazar("Esta caja no tiene balanza serial configurada");
        }
        en_bloqueante(app, canal, [serial = *estado->balanza->serial]() -> Resultado<std::string> {
            POS_ASIGNAR(std::string texto, leer_balanza(serial));
            // Encodes the reading as a quoted JSON string, since the channel expects JSON text.
            return registros::respuesta(texto);
        });
    });
}

}  // namespace pos::comandos
