/*
 * Shortens nlohmann's error texts, reads one local setting and appends events to the outbox. The
 * database functions work on the caller's connection, prepare their statement outside the cache
 * and return the first step that fails. Neither opens a transaction, so the event stands or falls
 * with the caller's.
 */
#include "nucleo.hpp"

#include <regex>

#include "json_texto.hpp"
#include "uuid.hpp"

namespace pos {

std::string texto_error_json(const nlohmann::json::exception& e) {
    std::string msg = e.what();
    // nlohmann writes "[json.exception.<kind>.<id>] "; the shop sees only the sentence.
    if (auto fin = msg.find("] "); msg.rfind("[json.exception.", 0) == 0 && fin != std::string::npos) {
        msg.erase(0, fin + 2);
    }
    static const std::regex lugar(R"(^parse error at line (\d+), column (\d+): (.*)$)");
    std::smatch m;
    if (std::regex_match(msg, m, lugar)) {
        return m[3].str() + " at line " + m[1].str() + " column " + m[2].str();
    }
    return msg;
}

Resultado<std::optional<std::string>> leer_configuracion_local(almacen::Base& base, std::string_view clave) {
    POS_ASIGNAR(auto st, base.preparar_sin_cache("SELECT valor FROM configuracion_local WHERE clave = ?1"));
    POS_PROPAGAR(st.ligar(1, clave));
    POS_ASIGNAR(bool hay, st.paso());
    if (!hay) return std::optional<std::string>{};
    POS_ASIGNAR(auto valor, st.columna<std::string>(0));
    return std::optional<std::string>(std::move(valor));
}

Hecho encolar_evento(almacen::Base& base, std::string_view tipo, std::int64_t version, std::string_view terminal,
                     std::string_view instante, const nlohmann::json& cuerpo) {
    // The id is made here, so calling twice with the same body queues two events.
    const std::string id = nuevo_uuid_v7();
    const std::string texto = json_compacto(cuerpo);
    POS_ASIGNAR(auto st, base.preparar_sin_cache("INSERT INTO outbox (id, tipo, version, terminal, ocurrido_en, cuerpo)\n"
                                                 "             VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    POS_PROPAGAR(st.ligar_todos(id, tipo, version, terminal, instante, texto));
    POS_PROPAGAR(st.ejecutar());
    return {};
}

}  // namespace pos
