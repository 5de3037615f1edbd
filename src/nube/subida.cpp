#include "nube/subida.hpp"

#include <unordered_set>

#include <nlohmann/json.hpp>

#include "json_texto.hpp"

namespace pos {
namespace {

using Json = nlohmann::json;

// One JSON value with only white space around it; null for anything else.
Json cuerpo_guardado(const std::string& texto) {
    Json v = Json::parse(texto, nullptr, false);
    return v.is_discarded() ? Json(nullptr) : v;
}

}  // namespace

Resultado<std::vector<EventoOutbox>> leer_pendientes(almacen::Base& base, std::int64_t limite) {
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::string, std::int64_t, std::string, std::string, std::string>(
                                "SELECT id, tipo, version, terminal, ocurrido_en, cuerpo FROM outbox"
                                " WHERE estado = 'pendiente' ORDER BY ocurrido_en, id LIMIT ?1",
                                limite)));
    std::vector<EventoOutbox> lote;
    lote.reserve(filas.size());
    for (auto& [id, tipo, version, terminal, ocurrido_en, cuerpo] : filas) {
        lote.push_back(EventoOutbox{std::move(id), std::move(tipo), version, std::move(terminal), std::move(ocurrido_en),
                                    cuerpo_guardado(cuerpo)});
    }
    return lote;
}

std::string cuerpo_subida(const std::vector<EventoOutbox>& lote) {
    Json eventos = Json::array();
    for (const auto& e : lote) eventos.push_back(registros::a_json(e));
    return json_indentado(Json{{"eventos", std::move(eventos)}});
}

std::string url_nube(std::string_view api_url, std::string_view ruta) {
    while (!api_url.empty() && api_url.back() == '/') api_url.remove_suffix(1);
    return std::string(api_url) + std::string(ruta);
}

Resultado<RespuestaApi> enviar_eventos(const ConexionNube& nube, const std::vector<EventoOutbox>& lote,
                                       ClienteHttps& cliente) {
    PeticionHttps p;
    p.metodo = "POST";
    p.url = url_nube(nube.apiUrl, "/v1/eventos");
    if (!url_segura(p.url)) return fallo(kNubeSinHttps);
    p.cabeceras = {{"Authorization", "Bearer " + nube.credencial},
                   {"Content-Type", "application/json; charset=utf-8"}};
    p.cuerpo = cuerpo_subida(lote);
    p.limite = kLimitePeticionNube;
    POS_ASIGNAR(const RespuestaHttp r, cliente.pedir(p));
    // Redirects are not followed, so a 3xx is as much a failure as a refusal.
    if (r.estado >= 300) return fallo("http status: " + std::to_string(r.estado));
    auto respuesta = registros::leer_de_texto<RespuestaApi>(r.cuerpo);
    if (!respuesta) return fallo("json: " + respuesta.error());
    return respuesta;
}

Hecho aplicar_respuesta(almacen::Base& base, const RespuestaApi& respuesta, std::string_view instante,
                        const std::vector<std::string>& lote_enviado) {
    const std::unordered_set<std::string> enviados(lote_enviado.begin(), lote_enviado.end());
    return almacen::transaccion(base, [&]() -> Hecho {
        for (const auto* ids : {&respuesta.aceptados, &respuesta.duplicados}) {
            for (const auto& id : *ids) {
                if (!enviados.contains(id)) continue;
                POS_PROPAGAR(base.ejecutar("UPDATE outbox SET estado = 'enviado', enviado_en = ?2, ultimo_error = NULL"
                                           " WHERE id = ?1",
                                           id, instante));
            }
        }
        // Refusals go last: an id both accepted and refused ends refused.
        for (const auto& r : respuesta.rechazados) {
            if (!r.id || !enviados.contains(*r.id)) continue;
            POS_PROPAGAR(base.ejecutar("UPDATE outbox SET estado = 'rechazado', intentos = intentos + 1,"
                                       " ultimo_error = ?2 WHERE id = ?1",
                                       *r.id, r.motivo));
        }
        return {};
    });
}

void anotar_fallo_envio(almacen::Base& base, const std::vector<std::string>& ids, std::string_view texto) {
    // One commit for the whole batch: a statement per row, each its own transaction, would
    // keep the till waiting for a hundred disk syncs after every failed upload. The rows marked
    // before a failing statement still keep their change.
    if (!base.ejecutar_lote("BEGIN DEFERRED")) return;
    for (const auto& id : ids) {
        auto r = base.ejecutar("UPDATE outbox SET intentos = intentos + 1, ultimo_error = ?2 WHERE id = ?1", id, texto);
        if (!r) break;
    }
    if (!base.ejecutar_lote("COMMIT") && base.en_transaccion()) (void)base.ejecutar_lote("ROLLBACK");
}

}  // namespace pos
