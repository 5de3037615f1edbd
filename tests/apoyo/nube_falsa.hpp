#pragma once
// A stand-in for the maker's cloud: an HTTPS server on 127.0.0.1, with a certificate signed by
// a CA the test makes with the `openssl` command, that records every request and answers each
// from a script. Its default answer behaves as the real service does: it stores the events it
// has not seen (aceptados) and names the ones it already had (duplicados), so its log shows
// each event accepted exactly once however often it is sent.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <openssl/ssl.h>

namespace pos::prueba {

// A CA and a server certificate for 127.0.0.1 and localhost, made once per process.
struct CertificadosPrueba {
    std::string ca;           // PEM file of the CA: what SSL_CERT_FILE names
    std::string certificado;  // the server's PEM chain
    std::string clave;        // the server's key
};
const CertificadosPrueba& certificados_prueba();

struct PeticionNube {
    std::string metodo;
    std::string ruta;
    std::vector<std::pair<std::string, std::string>> cabeceras;  // as received, in order
    std::string cuerpo;
    std::chrono::steady_clock::time_point llegada;

    // The value of a header, its name in any case; none when absent.
    std::optional<std::string> cabecera(std::string_view nombre) const;
    // The ids of the uploaded events, in body order (empty when the body is not an upload).
    std::vector<std::string> ids() const;
};

struct RespuestaNube {
    int estado = 200;
    std::string cuerpo;
    std::vector<std::pair<std::string, std::string>> cabeceras;
    // Between the headers and the body: a reply that starts at once and ends late.
    std::chrono::milliseconds demora{0};
    // Drops the connection with a reset instead of answering.
    bool cortar = false;
};

class NubeFalsa;
using Guion = std::function<RespuestaNube(NubeFalsa& nube, const PeticionNube& peticion)>;

class NubeFalsa {
public:
    // `tls` false: plain HTTP. `direccion`: any loopback address.
    explicit NubeFalsa(bool tls = true, std::string direccion = "127.0.0.1");
    ~NubeFalsa();
    NubeFalsa(const NubeFalsa&) = delete;
    NubeFalsa& operator=(const NubeFalsa&) = delete;

    // "https://127.0.0.1:PORT" (or "http://" without TLS).
    std::string url() const;

    // The next requests are answered by these, one each, in order; then by the default.
    void programar(std::vector<Guion> guiones);
    void por_defecto(Guion guion);

    std::vector<PeticionNube> peticiones() const;
    // The cloud's log: every id it stored, in the order stored.
    std::vector<std::string> aceptados() const;
    // Waits (at most `espera`) until `n` requests have arrived.
    bool esperar_peticiones(std::size_t n, std::chrono::milliseconds espera) const;

    // Scripts.
    static Guion aceptar();  // the real service's answer (see above)
    static Guion responder(int estado, std::string cuerpo, std::chrono::milliseconds demora = {});
    static Guion cortar();
    // Names every event of the batch as a duplicate / refuses each with `motivo`.
    static Guion duplicados();
    static Guion rechazar(std::string motivo);

    // For scripts: stores the ids not yet stored; answers which were new and which known.
    std::pair<std::vector<std::string>, std::vector<std::string>> guardar(const std::vector<std::string>& ids);

private:
    void escuchar();
    void atender(int fd);

    bool tls_;
    std::string direccion_;
    SSL_CTX* ctx_ = nullptr;
    int fd_ = -1;
    unsigned short puerto_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable cambio_;
    bool parar_ = false;
    std::deque<Guion> guiones_;
    Guion defecto_;
    std::vector<PeticionNube> peticiones_;
    std::vector<std::string> aceptados_;
    std::set<std::string> guardados_;

    std::thread escucha_;
    std::mutex mutex_hilos_;
    std::vector<std::thread> conexiones_;
};

// For the life of the object this process trusts the test CA (SSL_CERT_FILE) and sends
// nothing for loopback through a proxy (no_proxy); the earlier values come back afterwards.
class EntornoNube {
public:
    EntornoNube();
    ~EntornoNube();
    EntornoNube(const EntornoNube&) = delete;
    EntornoNube& operator=(const EntornoNube&) = delete;
    // The variables for a child process.
    static std::map<std::string, std::string> variables();

private:
    std::map<std::string, std::optional<std::string>> antes_;
};

// Polls `condicion` every 20 ms until it holds or `espera` passes.
bool esperar_que(const std::function<bool()>& condicion, std::chrono::milliseconds espera);

}  // namespace pos::prueba
