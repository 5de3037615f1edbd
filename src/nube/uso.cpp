/*
 * Stores each usage event as a row of eventos_uso and later folds a batch of unsent rows into one
 * outbox event. The enviado column links the two steps: the summary reads rows where it is 0 and
 * sets them to 1 in the transaction that also queues the event. A batch is fixed by its highest
 * id, which the counting and the marking both use, so they cover the same rows.
 */
#include "nube/uso.hpp"

#include <vector>

#include <nlohmann/json.hpp>

#include "almacen/bandeja.hpp"
#include "json_texto.hpp"

namespace pos {

Hecho registrar_evento(almacen::Base& base, const Evento& evento) {
    POS_PROPAGAR(base.ejecutar("INSERT INTO eventos_uso (nombre, ocurrido_en, propiedades) VALUES (?1, ?2, ?3)",
                               evento.nombre, evento.ocurridoEn, json_compacto(evento.propiedades)));
    return {};
}

Resultado<std::optional<std::string>> leer_terminal_local(almacen::Base& base) {
    POS_ASIGNAR(auto fila, base.fila_opcional<std::string>("SELECT valor FROM configuracion_local WHERE clave = 'terminal'"));
    if (!fila) return std::optional<std::string>{};
    return std::optional<std::string>(std::move(std::get<0>(*fila)));
}

std::string terminal_por_defecto() { return "CAJA01"; }

// The condition on enviado keeps rows marked earlier out of the number returned.
Resultado<std::int64_t> marcar_uso_enviado(almacen::Base& base, std::int64_t hasta_id) {
    return base.ejecutar("UPDATE eventos_uso SET enviado = 1 WHERE enviado = 0 AND id <= ?1", hasta_id);
}

Resultado<std::int64_t> resumir_uso(almacen::Base& base) {
    return almacen::transaccion(base, [&]() -> Resultado<std::int64_t> {
        // The summary's instant is the latest readable one it covers, compared as text.
        POS_ASIGNAR(const auto ventana, (base.fila<std::optional<std::int64_t>, std::optional<std::string>, std::int64_t>(
                                            "SELECT MAX(id),"
                                            " MAX(CASE WHEN date(ocurrido_en, 'localtime') IS NOT NULL THEN ocurrido_en END),"
                                            " COUNT(*)"
                                            " FROM (SELECT id, ocurrido_en FROM eventos_uso WHERE enviado = 0"
                                            "       ORDER BY id LIMIT ?1)",
                                            kMaxEventosPorResumen)));
        const auto& [hasta_id, instante, cantidad] = ventana;
        // An aggregate without GROUP BY answers one row even when nothing is unsent, so an empty
        // batch shows as a null MAX(id).
        if (!hasta_id) return std::int64_t{0};

        // Without a readable instant there is nothing to count by day, so no event is queued; the
        // rows are still marked below, or the next call would pick them again.
        if (instante) {
            // Groups form on the stored text: three events of one day with the same name and
            // properties give one element with cantidad 3, and a fourth from the next day gives a
            // second element.
            POS_ASIGNAR(const auto grupos, (base.filas<std::string, std::string, std::string, std::int64_t>(
                                               "SELECT date(ocurrido_en, 'localtime') AS dia, nombre, propiedades, COUNT(*)"
                                               " FROM eventos_uso WHERE enviado = 0 AND id <= ?1 AND date(ocurrido_en, 'localtime') IS NOT NULL"
                                               " GROUP BY dia, nombre, propiedades ORDER BY dia, nombre, propiedades",
                                               *hasta_id)));
            nlohmann::json conteos = nlohmann::json::array();
            for (const auto& [dia, nombre, propiedades, n] : grupos) {
                auto props = nlohmann::json::parse(propiedades, nullptr, false);
                // Unreadable properties become an empty object, so the events still count.
                if (props.is_discarded()) props = nlohmann::json::object();
                conteos.push_back(registros::a_json(ConteoUso{dia, nombre, std::move(props), n}));
            }
            POS_ASIGNAR(const auto guardado, leer_terminal_local(base));
            const std::string terminal = guardado ? *guardado : terminal_por_defecto();
            POS_PROPAGAR(almacen::encolar_evento(base, "uso.resumen", 1, terminal, *instante,
                                                 nlohmann::json{{"conteos", std::move(conteos)}}));
        }
        POS_PROPAGAR(marcar_uso_enviado(base, *hasta_id));
        // Counts the whole batch, including rows left out of the day counts.
        return cantidad;
    });
}

}  // namespace pos
