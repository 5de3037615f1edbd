// libFuzzer target: the HTTP request reader of `pos-ipc --http` on any bytes a client may
// send. Whatever the bytes, reading never crashes, and a request read:
//   - takes exactly its head and its Content-Length of body, read again from those bytes
//     alone, and is still incomplete one byte short of them;
//   - has a method and a path without white space, and no query in the path;
//   - is served only under the front end's own Host, and at /ipc only from its own origin.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "comun.hpp"

#include "peticion_http.hpp"

namespace {

using fuzz::exigir;
using pos::EstadoHttp;

bool igual(const pos::PeticionHttp& a, const pos::PeticionHttp& b) {
    return a.metodo == b.metodo && a.ruta == b.ruta && a.host == b.host && a.origen == b.origen && a.cuerpo == b.cuerpo;
}

std::string minusculas(std::string s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
    const pos::LecturaHttp l = pos::leer_peticion_http(texto);
    if (l.estado == EstadoHttp::incompleta) {
        exigir(l.largo_total == 0 || l.largo_total > texto.size(), "incomplete with all its bytes there", texto);
        exigir(texto.size() < pos::kMaxCabeceraHttp || l.largo_total != 0, "head past its limit still awaited", texto);
        return 0;
    }
    if (l.estado != EstadoHttp::lista) return 0;

    const pos::PeticionHttp& p = l.peticion;
    exigir(l.largo_total <= texto.size(), "request longer than its bytes", texto);
    exigir(p.cuerpo.size() <= pos::kMaxCuerpoHttp, "body past its limit", texto);
    exigir(texto.substr(l.largo_total - p.cuerpo.size(), p.cuerpo.size()) == p.cuerpo, "body is not the last bytes", texto);
    exigir(texto.substr(0, l.largo_total - p.cuerpo.size()).ends_with("\r\n\r\n"), "head does not end the head", texto);
    const pos::LecturaHttp justa = pos::leer_peticion_http(texto.substr(0, l.largo_total));
    exigir(justa.estado == EstadoHttp::lista && igual(justa.peticion, p), "its own bytes read differently", texto);
    const pos::LecturaHttp corta = pos::leer_peticion_http(texto.substr(0, l.largo_total - 1));
    exigir(corta.estado == EstadoHttp::incompleta, "one byte short still reads", texto);
    exigir(!p.metodo.empty() && p.metodo.find_first_of(" \r\n\t") == std::string::npos, "method with blanks", p.metodo);
    exigir(p.ruta.find_first_of(" \r\n?") == std::string::npos, "path with blanks or a query", p.ruta);

    for (const unsigned short puerto : {static_cast<unsigned short>(8080), static_cast<unsigned short>(80)}) {
        const std::string sufijo = puerto == 80 ? "" : ":" + std::to_string(puerto);
        const auto permiso = pos::permiso_http(p, "127.0.0.1", puerto);
        if (permiso == pos::PermisoHttp::host_ajeno) continue;
        const std::string host = p.host ? minusculas(*p.host) : "";
        exigir(host == "127.0.0.1:" + std::to_string(puerto) || host == "localhost:" + std::to_string(puerto) ||
                   (puerto == 80 && (host == "127.0.0.1" || host == "localhost")),
               "served under another Host", host);
        if (permiso == pos::PermisoHttp::servida && p.ruta == "/ipc" && p.origen) {
            const std::string o = minusculas(*p.origen);
            exigir(o == "http://127.0.0.1" + sufijo || o == "http://localhost" + sufijo ||
                       o == "http://127.0.0.1:" + std::to_string(puerto) || o == "http://localhost:" + std::to_string(puerto),
                   "/ipc served to another origin", o);
        }
    }
    return 0;
}
