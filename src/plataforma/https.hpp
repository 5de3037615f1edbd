#pragma once
// The HTTPS client: one seam for every request the program makes over the network (the
// update feed, the cloud upload, the support replies). The real client is libcurl's; tests
// use a fake or a loopback server of their own.
//
// Both kinds of request verify the peer and its host name against the system's trust store,
// or against the file named by SSL_CERT_FILE when that is set, and honour the usual proxy
// variables (http_proxy, https_proxy, no_proxy).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "resultado.hpp"

namespace pos {

struct Progreso {
    std::function<void(std::optional<std::uint64_t> largo)> inicio;
    std::function<void(std::size_t largo_trozo)> trozo;
};

struct RespuestaHttp {
    long estado = 0;
    std::string cuerpo;
};

// One request to the cloud: no redirect is followed (a 3xx comes back as it is, so that the
// credential never goes to another host) and one time limit covers the whole exchange.
struct PeticionHttps {
    std::string metodo = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> cabeceras;  // name, value
    std::optional<std::string> cuerpo;
    std::chrono::milliseconds limite{20000};
};

class ClienteHttps {
public:
    virtual ~ClienteHttps() = default;
    // The update feed and its packages: HTTPS only, redirects followed.
    virtual Resultado<RespuestaHttp> obtener(const std::string& url, const Progreso* progreso) = 0;
    // A cloud request. Refuses a URL that `url_segura` refuses, without sending anything.
    // Transport failures: "timeout: <detail>", "host not found", "connection failed", or
    // libcurl's own description.
    virtual Resultado<RespuestaHttp> pedir(const PeticionHttps& peticion) = 0;
};
// libcurl's.
std::unique_ptr<ClienteHttps> cliente_curl();

// Whether `url` starts with "https://", in any case.
bool es_https(std::string_view url);
// "https://", or "http://" to a loopback host (127.0.0.0/8, ::1, localhost): plain text that
// never leaves the machine.
bool url_segura(std::string_view url);

}  // namespace pos
