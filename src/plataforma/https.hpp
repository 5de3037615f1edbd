#pragma once
// The HTTPS client: one seam for every request the program makes over the network (the
// update feed today). The real client is libcurl's; tests use a fake.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

// The HTTPS seam: the real client is libcurl's; tests use a fake.
class ClienteHttps {
public:
    virtual ~ClienteHttps() = default;
    virtual Resultado<RespuestaHttp> obtener(const std::string& url, const Progreso* progreso) = 0;
};
// libcurl, HTTPS only (redirects included), with connection and stall time limits.
std::unique_ptr<ClienteHttps> cliente_curl();

// Whether `url` starts with "https://", in any case.
bool es_https(std::string_view url);

}  // namespace pos
