#pragma once
// Support and training requests: stored on the terminal, sent to the maker's cloud as
// "solicitud.creada" through the outbox, and listed with whether each has reached it.

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "almacen/base.hpp"
#include "estado/estado.hpp"
#include "plataforma/https.hpp"
#include "registros/soporte.hpp"
#include "resultado.hpp"

namespace pos {

// Stores the request (subject and detail trimmed) and queues its event with the record as
// received, in one transaction.
Hecho crear_solicitud(almacen::Base& base, const Solicitud& solicitud);

// The newest `limite` requests (a negative one is no limit), each "enviada" once the cloud
// has its event, else "por_enviar".
Resultado<std::vector<ResumenSolicitud>> listar_solicitudes(almacen::Base& base, std::int64_t limite);

// The cloud's view of this terminal's requests: GET {apiUrl}/v1/solicitudes with the
// credential, 20 s at most; its member "solicitudes" as received, null when it has none.
Resultado<nlohmann::json> pedir_solicitudes_nube(const ConexionNube& nube, ClienteHttps& cliente);

}  // namespace pos
