/*
 * Stores an event as one row of the outbox table, under a new id and with its body as compact JSON
 * text, through a statement used once and finalized.
 */
#include "almacen/bandeja.hpp"

#include "json_texto.hpp"
#include "uuid.hpp"

namespace pos::almacen {

Hecho encolar_evento(Base& base, std::string_view tipo, std::int64_t version, std::string_view terminal,
                     std::string_view instante, const nlohmann::json& cuerpo) {
    const std::string id = nuevo_uuid_v7();
    const std::string texto = json_compacto(cuerpo);
    POS_ASIGNAR(auto st, base.preparar_sin_cache("INSERT INTO outbox (id, tipo, version, terminal, ocurrido_en, cuerpo)\n"
                                                 "             VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    // Argument order must follow ?1 to ?6.
    POS_PROPAGAR(st.ligar_todos(id, tipo, version, terminal, instante, texto));
    POS_PROPAGAR(st.ejecutar());
    return {};
}

}  // namespace pos::almacen
