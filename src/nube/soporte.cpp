#include "nube/soporte.hpp"

#include <string>

#include "almacen/bandeja.hpp"
#include "registros/marco.hpp"
#include "texto.hpp"

namespace pos {

Hecho crear_solicitud(almacen::Base& base, const Solicitud& solicitud) {
    const std::string asunto(recortar_espacios(solicitud.asunto));
    if (contar_caracteres(asunto) < 4) return fallo("Falta el asunto");
    const std::string detalle(recortar_espacios(solicitud.detalle));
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

}  // namespace pos
