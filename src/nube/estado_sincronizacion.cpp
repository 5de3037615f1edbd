/*
 * Builds the status from a single SELECT of four subqueries, so its figures describe one state of
 * the outbox. On an empty outbox the counts are 0 and both texts are null.
 */
#include "nube/estado_sincronizacion.hpp"

#include <tuple>

namespace pos {

Resultado<EstadoSincronizacion> estado_sincronizacion(almacen::Base& base, bool configurada) {
    // The error is that of the pending event with the latest ocurrido_en; errors on rejected
    // events are left out.
    POS_ASIGNAR(auto fila, (base.fila<std::int64_t, std::int64_t, std::optional<std::string>, std::optional<std::string>>(
                               "SELECT (SELECT COUNT(*) FROM outbox WHERE estado = 'pendiente'),"
                               " (SELECT COUNT(*) FROM outbox WHERE estado = 'rechazado'),"
                               " (SELECT ultimo_error FROM outbox WHERE estado = 'pendiente' AND ultimo_error IS NOT NULL"
                               "  ORDER BY ocurrido_en DESC LIMIT 1),"
                               " (SELECT MAX(enviado_en) FROM outbox)")));
    auto& [pendientes, rechazados, ultimo_error, ultimo_envio] = fila;
    return EstadoSincronizacion{configurada, pendientes, rechazados, std::move(ultimo_error), std::move(ultimo_envio)};
}

}  // namespace pos
