/*
 * Keeps support requests in the local database and reads the cloud's list of them. crear_solicitud
 * writes a row and queues an outbox event; listar_solicitudes later finds that event through the
 * id in its body to tell whether the request was sent. pedir_solicitudes_nube works on its own,
 * without touching the database.
 */
#include "nube/soporte.hpp"

#include <string>

#include "almacen/bandeja.hpp"
#include "nube/subida.hpp"
#include "shell/solicitud.hpp"
#include "registros/marco.hpp"
#include "texto.hpp"

namespace pos {
namespace {

// As deep as the record reader reads.
constexpr std::size_t kProfundidadRespuesta = 128;

}  // namespace

Hecho crear_solicitud(almacen::Base& base, const Solicitud& solicitud) {
    const std::string asunto(recortar_espacios(solicitud.asunto));
    // Counted in code points after trimming: " año " has 3 characters, though 4 bytes, and is
    // refused.
    if (contar_caracteres(asunto) < 4) return fallo("Falta el asunto");
    const std::string detalle(recortar_espacios(solicitud.detalle));
    // Row and event are written in one transaction, so a failure to queue the event also undoes
    // the insert. The user is null when temp.sesion has no row.
    return almacen::transaccion(base, [&]() -> Hecho {
        POS_PROPAGAR(base.ejecutar("INSERT INTO solicitudes (id, tipo, asunto, detalle, tema, preferencia, creada_en,"
                                   " usuario_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, (SELECT usuario_id FROM temp.sesion))",
                                   solicitud.id, solicitud.tipo, asunto, detalle, solicitud.tema, solicitud.preferencia,
                                   solicitud.creadaEn));
        // The body is the record as the page sent it, untrimmed.
        return almacen::encolar_evento(base, "solicitud.creada", 1, solicitud.contexto.terminal, solicitud.creadaEn,
                                       registros::a_json(solicitud));
    });
}

Resultado<std::vector<ResumenSolicitud>> listar_solicitudes(almacen::Base& base, std::int64_t limite) {
    // Only an event in state 'enviado' counts as sent, so a rejected one still shows as
    // "por_enviar". The match needs the body to keep its "id" member.
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::string, std::string, std::string, bool>(
                                "SELECT s.id, s.tipo, s.asunto, s.creada_en, EXISTS (SELECT 1 FROM outbox o"
                                " WHERE o.tipo = 'solicitud.creada' AND o.estado = 'enviado'"
                                " AND json_extract(o.cuerpo, '$.id') = s.id)"
                                " FROM solicitudes s ORDER BY s.creada_en DESC LIMIT ?1",
                                limite)));
    std::vector<ResumenSolicitud> lista;
    lista.reserve(filas.size());
    for (auto& [id, tipo, asunto, creada_en, enviada] : filas) {
        lista.push_back(ResumenSolicitud{std::move(id), std::move(tipo), std::move(asunto), std::move(creada_en),
                                         enviada ? "enviada" : "por_enviar"});
    }
    return lista;
}

Resultado<nlohmann::json> pedir_solicitudes_nube(const ConexionNube& nube, ClienteHttps& cliente) {
    PeticionHttps p;
    p.url = url_nube(nube.apiUrl, "/v1/solicitudes");
    // Tested before the credential is put in a header, so a refused URL never receives it.
    if (!url_segura(p.url)) return fallo(kNubeSinHttps);
    p.cabeceras = {{"Authorization", "Bearer " + nube.credencial}};
    p.limite = kLimitePeticionNube;
    POS_ASIGNAR(const RespuestaHttp r, cliente.pedir(p));
    // Redirect statuses count as failures here too, since everything from 300 up is refused.
    if (r.estado >= 300) return fallo("http status: " + std::to_string(r.estado));
    // Outside text: nesting is bounded before anything recursive reads it.
    auto leido = shell::analizar_acotado(r.cuerpo, kProfundidadRespuesta);
    if (!leido) return fallo("json: " + leido.error());
    nlohmann::json valor = std::move(*leido);
    // A reply that is not an object, or lacks the member, gives JSON null and not an error, so
    // callers must expect null as well as a list.
    if (!valor.is_object()) return nlohmann::json(nullptr);
    auto miembro = valor.find("solicitudes");
    return miembro == valor.end() ? nlohmann::json(nullptr) : std::move(*miembro);
}

}  // namespace pos
