/*
 * Runs a scripted HTTP or HTTPS server inside the test process. The constructor listens on a port
 * the kernel picks and starts a thread that accepts connections. Each connection gets a thread
 * that reads one request, records it, takes the next queued script or the default one, and sends
 * what it returns. Those threads share the queue, the records and the stored ids with the test
 * under one mutex, and one condition variable announces both new requests and the stop.
 * EntornoNube supplies the environment through which clients come to trust the certificates made
 * here.
 */
#include "apoyo/nube_falsa.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "apoyo/temporal.hpp"

namespace pos::prueba {
namespace {

using Json = nlohmann::json;

std::string minusculas(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The command goes through the shell, so arguments with spaces need their own quotes. Its output
// is thrown away, which is why the exception carries the whole command.
void correr(const std::string& orden) {
    if (std::system((orden + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + orden);
}

// One connection, through TLS or not.
class Enlace {
public:
    // Owns neither the descriptor nor the TLS session: `atender` releases both. A null `ssl`
    // selects plain socket calls.
    Enlace(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
    long leer(char* buf, int n) { return ssl_ ? SSL_read(ssl_, buf, n) : ::recv(fd_, buf, static_cast<std::size_t>(n), 0); }
    bool escribir(std::string_view datos) {
        // A single call may take only part of the data, so the view shrinks by what was accepted
        // until nothing is left.
        while (!datos.empty()) {
            const long n = ssl_ ? SSL_write(ssl_, datos.data(), static_cast<int>(datos.size()))
                                : ::send(fd_, datos.data(), datos.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            datos.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    int fd_;
    SSL* ssl_;
};

RespuestaNube bien(const Json& cuerpo) {
    RespuestaNube r;
    r.cuerpo = cuerpo.dump();
    return r;
}

const char* razon(int estado) {
    switch (estado) {
        case 200: return "OK";
        case 302: return "Found";
        case 401: return "Unauthorized";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Estado";
    }
}

}  // namespace

const CertificadosPrueba& certificados_prueba() {
    // Static, so the files last as long as the process, and declared before `c`, whose initializer
    // writes into it. C++ runs that initializer once even when several threads arrive together;
    // the others wait.
    static DirectorioTemporal dir;
    static const CertificadosPrueba c = [] {
        CertificadosPrueba r{dir.archivo("ca.pem"), dir.archivo("servidor.pem"), dir.archivo("servidor.key")};
        const std::string d = dir.ruta().string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before openssl reads it. A client that connects by address checks it against
        // the IP entry, not the common name.
        std::ofstream(d + "/ext.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                         "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        // The order matters: first the self-signed CA and its key, then the server's key and
        // signing request, then the server certificate signed with that CA.
        correr("openssl req -x509" + ec + " -keyout " + d + "/ca.key -out " + r.ca +
               " -days 2 -subj '/CN=Nube de prueba' -addext basicConstraints=critical,CA:TRUE"
               " -addext keyUsage=critical,keyCertSign");
        correr("openssl req -new" + ec + " -keyout " + r.clave + " -out " + d + "/servidor.csr -subj /CN=127.0.0.1");
        correr("openssl x509 -req -in " + d + "/servidor.csr -CA " + r.ca + " -CAkey " + d + "/ca.key" +
               " -CAcreateserial -days 2 -extfile " + d + "/ext.cnf -out " + r.certificado);
        return r;
    }();
    return c;
}

std::optional<std::string> PeticionNube::cabecera(std::string_view nombre) const {
    for (const auto& [k, v] : cabeceras) {
        // Both names are lowered for the comparison. When a header is repeated, the first one
        // received wins.
        if (minusculas(k) == minusculas(std::string(nombre))) return v;
    }
    return std::nullopt;
}

std::vector<std::string> PeticionNube::ids() const {
    std::vector<std::string> ids;
    // With exceptions off, a body that is not JSON gives a discarded value, which is not an
    // object, so it ends in the empty list below.
    const Json j = Json::parse(cuerpo, nullptr, false);
    if (!j.is_object() || !j.contains("eventos") || !j["eventos"].is_array()) return ids;
    for (const auto& e : j["eventos"]) {
        // Events without a string id are skipped, so the list can be shorter than the batch.
        if (e.is_object() && e.contains("id") && e["id"].is_string()) ids.push_back(e["id"].get<std::string>());
    }
    return ids;
}

NubeFalsa::NubeFalsa(bool tls, std::string direccion) : tls_(tls), direccion_(std::move(direccion)), defecto_(aceptar()) {
    // OpenSSL writes to the socket itself: a client that hangs up mid-handshake must not end
    // the test process.
    std::signal(SIGPIPE, SIG_IGN);
    if (tls_) {
        const auto& c = certificados_prueba();
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, c.certificado.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, c.clave.c_str(), SSL_FILETYPE_PEM) != 1) {
            throw std::runtime_error("could not load the test certificate");
        }
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // Port 0 lets the kernel choose a free port, so several servers can run at once. `getsockname`
    // then tells which one it was, in network byte order.
    sa.sin_port = 0;
    ::inet_pton(AF_INET, direccion_.c_str(), &sa.sin_addr);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd_, 64) != 0) {
        throw std::runtime_error("could not listen on loopback");
    }
    socklen_t largo = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &largo);
    puerto_ = ntohs(sa.sin_port);
    // Started last, because the thread uses the listening socket and the TLS context at once.
    // Clients can already connect, since `listen` has succeeded.
    escucha_ = std::thread([this] { escuchar(); });
}

NubeFalsa::~NubeFalsa() {
    {
        // Setting the flag under the mutex keeps a delayed reply from missing it between testing
        // the flag and going to sleep.
        std::lock_guard<std::mutex> l(mutex_);
        parar_ = true;
    }
    cambio_.notify_all();
    // The accepting thread must end first: after this join nobody adds to `conexiones_`, so the
    // swap below takes every connection thread.
    escucha_.join();
    std::vector<std::thread> hilos;
    {
        std::lock_guard<std::mutex> l(mutex_hilos_);
        hilos.swap(conexiones_);
    }
    // A thread still waiting for its client's data can hold this up for as long as the receive
    // timeout.
    for (auto& h : hilos) h.join();
    ::close(fd_);
    // Freed after the joins, because connection threads create their sessions from this context.
    if (ctx_) SSL_CTX_free(ctx_);
}

std::string NubeFalsa::url() const {
    return std::string(tls_ ? "https" : "http") + "://" + direccion_ + ":" + std::to_string(puerto_);
}

void NubeFalsa::programar(std::vector<Guion> guiones) {
    std::lock_guard<std::mutex> l(mutex_);
    // Appends to scripts still waiting; a second call does not replace the first.
    for (auto& g : guiones) guiones_.push_back(std::move(g));
}

void NubeFalsa::por_defecto(Guion guion) {
    std::lock_guard<std::mutex> l(mutex_);
    defecto_ = std::move(guion);
}

std::vector<PeticionNube> NubeFalsa::peticiones() const {
    std::lock_guard<std::mutex> l(mutex_);
    return peticiones_;
}

std::vector<std::string> NubeFalsa::aceptados() const {
    std::lock_guard<std::mutex> l(mutex_);
    return aceptados_;
}

bool NubeFalsa::esperar_peticiones(std::size_t n, std::chrono::milliseconds espera) const {
    std::unique_lock<std::mutex> l(mutex_);
    // Counts every request since the server started, not since this call: with two already
    // recorded, n = 2 returns true at once. False means the wait ran out.
    return cambio_.wait_for(l, espera, [&] { return peticiones_.size() >= n; });
}

std::pair<std::vector<std::string>, std::vector<std::string>> NubeFalsa::guardar(const std::vector<std::string>& ids) {
    std::lock_guard<std::mutex> l(mutex_);
    std::pair<std::vector<std::string>, std::vector<std::string>> r;
    for (const auto& id : ids) {
        // `insert` reports whether the id was new. An id twice in one batch lands in both lists:
        // {"a", "a"} stores "a" once and names it once as known.
        if (guardados_.insert(id).second) {
            aceptados_.push_back(id);
            r.first.push_back(id);
        } else {
            r.second.push_back(id);
        }
    }
    return r;
}

Guion NubeFalsa::aceptar() {
    return [](NubeFalsa& nube, const PeticionNube& p) {
        auto [nuevos, conocidos] = nube.guardar(p.ids());
        return bien({{"aceptados", nuevos}, {"duplicados", conocidos}, {"rechazados", Json::array()}});
    };
}

Guion NubeFalsa::responder(int estado, std::string cuerpo, std::chrono::milliseconds demora) {
    // Captures by copy, because the script runs later on a connection thread, after these
    // parameters are gone.
    return [=](NubeFalsa&, const PeticionNube&) { return RespuestaNube{estado, cuerpo, {}, demora, false}; };
}

Guion NubeFalsa::cortar() {
    return [](NubeFalsa&, const PeticionNube&) { return RespuestaNube{0, "", {}, {}, true}; };
}

Guion NubeFalsa::duplicados() {
    return [](NubeFalsa&, const PeticionNube& p) {
        // Does not call `guardar`, so the ids stay out of `aceptados()` and a later `aceptar`
        // still counts them as new.
        return bien({{"aceptados", Json::array()}, {"duplicados", p.ids()}, {"rechazados", Json::array()}});
    };
}

Guion NubeFalsa::rechazar(std::string motivo) {
    return [motivo](NubeFalsa&, const PeticionNube& p) {
        Json rechazados = Json::array();
        // Refused ids are not stored either, so the same events can be accepted on a later try.
        for (const auto& id : p.ids()) rechazados.push_back({{"id", id}, {"motivo", motivo}});
        return bien({{"aceptados", Json::array()}, {"duplicados", Json::array()}, {"rechazados", rechazados}});
    };
}

void NubeFalsa::escuchar() {
    for (;;) {
        {
            std::lock_guard<std::mutex> l(mutex_);
            if (parar_) return;
        }
        pollfd p{fd_, POLLIN, 0};
        // The short timeout brings the loop back to test `parar_` about every 50 ms; a blocking
        // `accept` would leave the destructor waiting for one more client.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept(fd_, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> l(mutex_hilos_);
        // Finished threads stay in the vector until the destructor joins them.
        conexiones_.emplace_back([this, fd] { atender(fd); });
    }
}

void NubeFalsa::atender(int fd) {
    // Limits each wait for data to 10 seconds, so a silent client cannot keep this thread, and
    // with it the destructor, waiting forever.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        // A client that refuses the certificate ends here, before any request is recorded.
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            ::close(fd);
            return;
        }
    }
    Enlace enlace(fd, ssl);
    const auto terminar = [&](bool reset) {
        if (reset) {
            // Lingering with a time of zero makes `close` send a reset instead of the normal
            // ending. The TLS goodbye is skipped too, so the client sees a broken connection.
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        } else if (ssl) {
            SSL_shutdown(ssl);
        }
        if (ssl) SSL_free(ssl);
        ::close(fd);
    };

    std::string datos;
    char buf[16384];
    std::size_t fin = std::string::npos;
    // The headers may come in several pieces, and the last piece may already hold the start of the
    // body.
    while ((fin = datos.find("\r\n\r\n")) == std::string::npos) {
        const long n = enlace.leer(buf, sizeof buf);
        if (n <= 0) return terminar(false);
        datos.append(buf, static_cast<std::size_t>(n));
    }
    PeticionNube p;
    p.llegada = std::chrono::steady_clock::now();
    const std::string cabecera = datos.substr(0, fin);
    std::size_t linea_fin = cabecera.find("\r\n");
    const std::string primera = cabecera.substr(0, linea_fin);
    // For "POST /x HTTP/1.1" the spaces are at 4 and 7, so the method is the first 4 characters
    // and the path the 2 from position 5.
    const auto sp1 = primera.find(' ');
    const auto sp2 = primera.find(' ', sp1 + 1);
    p.metodo = primera.substr(0, sp1);
    p.ruta = primera.substr(sp1 + 1, sp2 - sp1 - 1);
    // `linea_fin` is the end of the line before the one being read. It becomes npos on the last
    // header, which is still handled before the loop stops.
    while (linea_fin != std::string::npos) {
        const std::size_t inicio = linea_fin + 2;
        linea_fin = cabecera.find("\r\n", inicio);
        const std::string linea = cabecera.substr(inicio, linea_fin == std::string::npos ? std::string::npos : linea_fin - inicio);
        const auto dos = linea.find(':');
        if (dos == std::string::npos) continue;
        std::string valor = linea.substr(dos + 1);
        while (!valor.empty() && valor.front() == ' ') valor.erase(0, 1);
        p.cabeceras.emplace_back(linea.substr(0, dos), valor);
    }
    // Without a Content-Length the body is just what arrived along with the headers.
    const std::size_t largo = std::stoul(p.cabecera("Content-Length").value_or("0"));
    p.cuerpo = datos.substr(fin + 4);
    while (p.cuerpo.size() < largo) {
        const long n = enlace.leer(buf, sizeof buf);
        if (n <= 0) return terminar(false);
        p.cuerpo.append(buf, static_cast<std::size_t>(n));
    }

    Guion guion;
    {
        // Recording the request and taking its script under one lock keeps them paired: the first
        // recorded request gets the first script.
        std::lock_guard<std::mutex> l(mutex_);
        peticiones_.push_back(p);
        if (!guiones_.empty()) {
            guion = std::move(guiones_.front());
            guiones_.pop_front();
        } else {
            // Copied, not moved, because later requests need the default too.
            guion = defecto_;
        }
    }
    cambio_.notify_all();
    // Runs with the mutex released: `aceptar` calls `guardar`, which locks it again and would
    // deadlock. A test woken by the notice above may therefore see the request before its answer
    // exists.
    const RespuestaNube r = guion(*this, p);
    if (r.cortar) return terminar(true);

    std::string h = "HTTP/1.1 " + std::to_string(r.estado) + " " + razon(r.estado) + "\r\n";
    // The full length is announced before any delay, so the client knows a body is still due.
    h += "Content-Type: application/json\r\nContent-Length: " + std::to_string(r.cuerpo.size()) + "\r\n";
    for (const auto& [k, v] : r.cabeceras) h += k + ": " + v + "\r\n";
    h += "Connection: close\r\n\r\n";
    if (!enlace.escribir(h)) return terminar(false);
    if (r.demora.count() > 0) {
        std::unique_lock<std::mutex> l(mutex_);
        // Waits on the condition variable rather than sleeping, so the destructor can cut a long
        // delay short. The client then gets a reset in place of the body.
        if (cambio_.wait_for(l, r.demora, [&] { return parar_; })) {
            l.unlock();
            return terminar(true);
        }
    }
    enlace.escribir(r.cuerpo);
    terminar(false);
}

std::map<std::string, std::string> EntornoNube::variables() {
    // Both spellings of the proxy variable are set because client libraries differ in which they
    // read. The first use also creates the certificates.
    return {{"SSL_CERT_FILE", certificados_prueba().ca}, {"no_proxy", "127.0.0.1,localhost"},
            {"NO_PROXY", "127.0.0.1,localhost"}};
}

EntornoNube::EntornoNube() {
    for (const auto& [k, v] : variables()) {
        const char* previo = std::getenv(k.c_str());
        // An empty optional marks a variable that was not set, so the destructor removes it
        // instead of leaving it set to an empty value.
        antes_[k] = previo ? std::optional<std::string>(previo) : std::nullopt;
        ::setenv(k.c_str(), v.c_str(), 1);
    }
}

EntornoNube::~EntornoNube() {
    for (const auto& [k, v] : antes_) {
        if (v) {
            ::setenv(k.c_str(), v->c_str(), 1);
        } else {
            ::unsetenv(k.c_str());
        }
    }
}

bool esperar_que(const std::function<bool()>& condicion, std::chrono::milliseconds espera) {
    const auto limite = std::chrono::steady_clock::now() + espera;
    for (;;) {
        // Tested before the deadline, so the condition gets at least one check even with a wait of
        // zero, and one more after the last sleep.
        if (condicion()) return true;
        if (std::chrono::steady_clock::now() >= limite) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace pos::prueba
