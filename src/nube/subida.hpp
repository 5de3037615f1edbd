#pragma once
// The event upload: reading a batch of pending outbox rows, posting it to the cloud in one
// HTTPS request, and recording the cloud's verdict, or the failure of the whole request, on
// the rows. The posting never touches the database and the three database operations never
// touch the network, so the worker holds the database lock for the one and not the other.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "estado/estado.hpp"
#include "plataforma/https.hpp"
#include "registros/soporte.hpp"
#include "resultado.hpp"

namespace pos {

inline constexpr const char* kNubeSinHttps = "La dirección de la nube debe usar https";
inline constexpr std::chrono::seconds kLimitePeticionNube{20};

// The oldest `limite` pending events, by instant and then id. A stored body that is not one
// JSON value reads as null.
Resultado<std::vector<EventoOutbox>> leer_pendientes(almacen::Base& base, std::int64_t limite);

// The body posted to "/v1/eventos": {"eventos": [...]} in the indented form, every object's
// keys in byte order.
std::string cuerpo_subida(const std::vector<EventoOutbox>& lote);

// `apiUrl` without its trailing slashes, followed by `ruta` ("/v1/eventos").
std::string url_nube(std::string_view api_url, std::string_view ruta);

// POSTs the batch and decodes the reply. Failures: "La dirección de la nube debe usar https"
// (nothing sent), the client's transport texts, "http status: N" for any 3xx or a status of
// 400 or more, "json: <reason>" for a body that does not read as RespuestaApi.
Resultado<RespuestaApi> enviar_eventos(const ConexionNube& nube, const std::vector<EventoOutbox>& lote,
                                       ClienteHttps& cliente);

// Records the reply in one transaction: accepted and duplicate ids become 'enviado' at
// `instante`, refused ones 'rechazado' with their reason. Only ids of `lote_enviado` are
// marked: a cloud that names an event it was not sent cannot mark it, so it is never lost.
Hecho aplicar_respuesta(almacen::Base& base, const RespuestaApi& respuesta, std::string_view instante,
                        const std::vector<std::string>& lote_enviado);

// Adds one attempt and the failure text to each row of a failed batch; the first statement
// that fails stops the marking and nothing is reported.
void anotar_fallo_envio(almacen::Base& base, const std::vector<std::string>& ids, std::string_view texto);

}  // namespace pos
