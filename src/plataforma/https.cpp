/*
 * Runs blocking HTTP requests through libcurl, with a fresh easy handle for each call. One path
 * downloads over HTTPS, follows redirects and can report progress; the other sends a caller's
 * method, headers and body and hands back redirects unfollowed. Both check the URL before creating
 * a handle, share the same TLS set-up and collect the response body in memory through a write
 * callback. An HTTP error status is still a normal response: only a refused URL or a failure in
 * libcurl becomes an error.
 */
#include "plataforma/https.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace pos {
namespace {

std::string minusculas(std::string s) {
    // The cast matters for bytes above 127: where char is signed they would reach tolower as
    // negative values, which it does not accept.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Scheme and host of `url` as libcurl reads it; none when it does not parse.
std::optional<std::pair<std::string, std::string>> esquema_y_host(std::string_view url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<std::pair<std::string, std::string>> r;
    // Both start null so that the frees below do no harm when the chain of calls stops early.
    char* esquema = nullptr;
    char* host = nullptr;
    if (curl_url_set(u, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &esquema, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        r.emplace(minusculas(esquema), minusculas(host));
    }
    curl_free(esquema);
    curl_free(host);
    curl_url_cleanup(u);
    return r;
}

bool es_loopback(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    in_addr a{};
    return ::inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// Peer and host verification always on; the trust store is the system's unless
// SSL_CERT_FILE names another, as OpenSSL's own tools read it.
void configurar_tls(CURL* h) {
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // A variable set to an empty string counts as unset, so the default trust store stays in use.
    if (const char* archivo = std::getenv("SSL_CERT_FILE"); archivo && *archivo) {
        curl_easy_setopt(h, CURLOPT_CAINFO, archivo);
    }
}

// The unnamed argument is the item size, which libcurl passes as 1, so `largo` is already the byte
// count. Exceptions are caught here because they must not unwind through libcurl's C frames.
std::size_t al_recibir_cuerpo(char* datos, std::size_t, std::size_t largo, void* usuario) {
    try {
        static_cast<std::string*>(usuario)->append(datos, largo);
        return largo;
    } catch (...) {
        return 0;  // ends the transfer with a write error
    }
}

// The transport failures a shop user may meet read the same whatever the library says.
std::string texto_fallo(CURLcode rc, const char* detalle) {
    // An empty buffer means libcurl left no detail for this failure, so its general text for the
    // code is used.
    const std::string d = *detalle ? detalle : curl_easy_strerror(rc);
    switch (rc) {
        case CURLE_OPERATION_TIMEDOUT: return "timeout: " + d;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return "host not found";
        case CURLE_COULDNT_CONNECT: return "connection failed";
        default: return d;
    }
}

class ClienteCurl final : public ClienteHttps {
public:
    ClienteCurl() {
        // Global set-up has to come before the first handle; the flag keeps it to one run even
        // when several threads create clients.
        static std::once_flag una_vez;
        std::call_once(una_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    Resultado<RespuestaHttp> obtener(const std::string& url, const Progreso* progreso) override {
        if (!es_https(url)) return fallo("refused to fetch " + url + ": only `https` is allowed");
        CURL* h = curl_easy_init();
        if (!h) return fallo("could not start an HTTPS request");
        // The callback gets a pointer to this object, so it must stay in place until the transfer
        // ends.
        Descarga d{h, progreso, {}, false};
        char error[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
        // Redirect targets are limited too: a hop to plain http ends the request with an error.
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
        // Only connecting (20 s) and stalling are bounded here. There is no limit on the whole
        // transfer, so a large package on a slow but steady line can finish.
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
        // A transfer that stalls for a minute is given up.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(h, CURLOPT_USERAGENT, "mercavanti-pos");
        // Keeps libcurl from using signals for its time-outs, which would not work well in a
        // program with threads.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &ClienteCurl::al_recibir);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &d);
        configurar_tls(h);
        const CURLcode rc = curl_easy_perform(h);
        long estado = 0;
        // The status has to be read before the handle is cleaned up; it stays 0 when no response
        // arrived.
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &estado);
        curl_easy_cleanup(h);
        if (rc != CURLE_OK) return fallo(std::string("request to ") + url + " failed: " + (*error ? error : curl_easy_strerror(rc)));
        return RespuestaHttp{estado, std::move(d.cuerpo)};
    }

    Resultado<RespuestaHttp> pedir(const PeticionHttps& p) override {
        if (!url_segura(p.url)) return fallo("refused to send to " + p.url + ": only `https` is allowed");
        CURL* h = curl_easy_init();
        if (!h) return fallo("could not start an HTTPS request");
        curl_slist* cabeceras = nullptr;
        // libcurl keeps a pointer to this list and does not copy it, so it is freed only after the
        // transfer.
        for (const auto& [nombre, valor] : p.cabeceras) {
            cabeceras = curl_slist_append(cabeceras, (nombre + ": " + valor).c_str());
        }
        // No "Expect: 100-continue" round trip before a large body.
        cabeceras = curl_slist_append(cabeceras, "Expect:");
        std::string cuerpo;
        char error[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(h, CURLOPT_URL, p.url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, es_https(p.url) ? "https" : "http");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        // Covers name lookup, connection and transfer together. To libcurl a value of 0 means no
        // limit.
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(p.limite.count()));
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabeceras);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &al_recibir_cuerpo);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &cuerpo);
        if (p.cuerpo) {
            // The body is not copied: `p.cuerpo` must stay unchanged until the transfer ends. The
            // explicit size lets it hold NUL bytes. Setting it also turns the request into a POST.
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, p.cuerpo->data());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(p.cuerpo->size()));
        }
        // The verb is overridden only when it differs from what libcurl would send by itself. PUT
        // with a body goes out as a POST in all but the name; POST with a body needs nothing here.
        if (p.metodo != (p.cuerpo ? "POST" : "GET")) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, p.metodo.c_str());
        configurar_tls(h);
        const CURLcode rc = curl_easy_perform(h);
        long estado = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &estado);
        curl_easy_cleanup(h);
        curl_slist_free_all(cabeceras);
        if (rc != CURLE_OK) return fallo(texto_fallo(rc, error));
        return RespuestaHttp{estado, std::move(cuerpo)};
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
            // The length is announced with the first block, since by then the response headers
            // have been read. A total of -1 means the server gave no length, and `inicio` then
            // receives an empty optional.
            if (d->progreso && !d->empezada) {
                d->empezada = true;
                curl_off_t total = -1;
                curl_easy_getinfo(d->h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
                if (d->progreso->inicio) {
                    d->progreso->inicio(total >= 0 ? std::optional<std::uint64_t>(total) : std::nullopt);
                }
            }
            d->cuerpo.append(datos, largo);
            // Reported after the append, so the progress counts only bytes already kept. An
            // exception from either progress function also ends the transfer.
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

bool url_segura(std::string_view url) {
    if (es_https(url)) return true;
    if (minusculas(std::string(url.substr(0, 7))) != "http://") return false;
    const auto partes = esquema_y_host(url);
    return partes && partes->first == "http" && es_loopback(partes->second);
}

std::unique_ptr<ClienteHttps> cliente_curl() { return std::make_unique<ClienteCurl>(); }

}  // namespace pos
