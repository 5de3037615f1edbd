#pragma once
// The HTTP requests of `pos-ipc --http`: one request read out of the bytes a connection has
// sent so far, and whether it is one the front end serves (its own Host and, for POST /ipc,
// its own Origin or none). The bytes are outside input: nothing here may crash on them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pos {

inline constexpr std::size_t kMaxCabeceraHttp = 64u * 1024u;
inline constexpr std::size_t kMaxCuerpoHttp = 16u * 1024u * 1024u;

struct PeticionHttp {
    std::string metodo;
    std::string ruta;  // without the query
    std::optional<std::string> host;
    std::optional<std::string> origen;
    std::string cuerpo;
};

enum class EstadoHttp {
    incompleta,  // more bytes are needed
    lista,       // one whole request
    mala,        // not a request this front end reads (400)
    grande,      // a body past kMaxCuerpoHttp (413)
};

struct LecturaHttp {
    EstadoHttp estado = EstadoHttp::incompleta;
    PeticionHttp peticion;  // when `lista`
    // Bytes of the whole request (head and body) once the head is read; 0 before.
    std::size_t largo_total = 0;
};

// Reads the request at the start of `datos`. Content-Length gives the body (none without
// it); a repeated Host, Origin or Content-Length, a Transfer-Encoding, or a head past
// kMaxCabeceraHttp is `mala`. Bytes after the body are not looked at.
LecturaHttp leer_peticion_http(std::string_view datos);

enum class PermisoHttp { servida, host_ajeno, origen_ajeno };

// The front end listens on `ip`:`puerto` (a loopback address). It serves a request whose
// Host is "ip:puerto" or "localhost:puerto" (the port left out when it is 80), which a page
// of another site, also one of a name rebound to loopback, cannot send; a request to /ipc
// must also carry no Origin or the origin of one of those two.
PermisoHttp permiso_http(const PeticionHttp& p, std::string_view ip, unsigned short puerto);

}  // namespace pos
