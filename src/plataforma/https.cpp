#include "plataforma/https.hpp"

#include <curl/curl.h>

#include <cctype>
#include <mutex>

namespace pos {
namespace {

class ClienteCurl final : public ClienteHttps {
public:
    ClienteCurl() {
        static std::once_flag una_vez;
        std::call_once(una_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    Resultado<RespuestaHttp> obtener(const std::string& url, const Progreso* progreso) override {
        if (!es_https(url)) return fallo("refused to fetch " + url + ": only `https` is allowed");
        CURL* h = curl_easy_init();
        if (!h) return fallo("could not start an HTTPS request");
        Descarga d{h, progreso, {}, false};
        char error[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
        // A transfer that stalls for a minute is given up.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(h, CURLOPT_USERAGENT, "mercavanti-pos");
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &ClienteCurl::al_recibir);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &d);
        const CURLcode rc = curl_easy_perform(h);
        long estado = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &estado);
        curl_easy_cleanup(h);
        if (rc != CURLE_OK) return fallo(std::string("request to ") + url + " failed: " + (*error ? error : curl_easy_strerror(rc)));
        return RespuestaHttp{estado, std::move(d.cuerpo)};
    }

private:
    struct Descarga {
        CURL* h;
        const Progreso* progreso;
        std::string cuerpo;
        bool empezada;
    };

    static std::size_t al_recibir(char* datos, std::size_t, std::size_t largo, void* usuario) {
        auto* d = static_cast<Descarga*>(usuario);
        try {
            if (d->progreso && !d->empezada) {
                d->empezada = true;
                curl_off_t total = -1;
                curl_easy_getinfo(d->h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
                if (d->progreso->inicio) {
                    d->progreso->inicio(total >= 0 ? std::optional<std::uint64_t>(total) : std::nullopt);
                }
            }
            d->cuerpo.append(datos, largo);
            if (d->progreso && d->progreso->trozo) d->progreso->trozo(largo);
            return largo;
        } catch (...) {
            return 0;  // ends the transfer with a write error
        }
    }
};

}  // namespace

bool es_https(std::string_view url) {
    if (url.size() < 8) return false;
    std::string esquema(url.substr(0, 8));
    for (auto& c : esquema) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return esquema == "https://";
}

std::unique_ptr<ClienteHttps> cliente_curl() { return std::make_unique<ClienteCurl>(); }

}  // namespace pos
