#include "frente_ipc.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "estado/estado.hpp"
#include "json_texto.hpp"
#include "nube/sincronizacion.hpp"
#include "peticion_http.hpp"
#include "plataforma/reloj.hpp"
#include "shell/activos.hpp"
#include "shell/solicitud.hpp"

namespace pos {
namespace {

using Json = nlohmann::json;

// ---------------------------------------------------------------------------------
// Answers.

using shell::linea_respuesta;
using shell::Solicitud;

// Standard output is shared by the main thread and the asynchronous tasks.
class Salida {
public:
    void escribir(const std::string& linea) {
        std::lock_guard<std::mutex> l(mutex_);
        std::fwrite(linea.data(), 1, linea.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    std::mutex mutex_;
};

class CanalLinea final : public shell::CanalRespuesta {
public:
    CanalLinea(Salida& salida, std::string id) : salida_(salida), id_(std::move(id)) {}

protected:
    void entregar(bool ok, std::string cuerpo) override { salida_.escribir(linea_respuesta(id_, ok, cuerpo)); }

private:
    Salida& salida_;
    std::string id_;
};

// An HTTP request waits for its answer on the connection's thread.
class CanalPromesa final : public shell::CanalRespuesta {
public:
    explicit CanalPromesa(std::string id) : id_(std::move(id)) {}
    std::future<std::string> futuro() { return promesa_.get_future(); }

protected:
    void entregar(bool ok, std::string cuerpo) override { promesa_.set_value(linea_respuesta(id_, ok, cuerpo)); }

private:
    std::string id_;
    std::promise<std::string> promesa_;
};

// ---------------------------------------------------------------------------------
// Test mode (POS_IPC_PRUEBA=1): a few requests of the driver itself, never commands.

// The wall and monotonic clocks, moved forward on request.
class RelojPrueba final : public Reloj {
public:
    Instante sistema() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        const std::int64_t ms = adelanto_ms_.load();
        std::int64_t seg = ts.tv_sec + ms / 1000;
        std::int64_t ns = ts.tv_nsec + (ms % 1000) * 1000000;
        if (ns >= 1000000000) {
            ++seg;
            ns -= 1000000000;
        }
        return Instante{seg, static_cast<std::uint32_t>(ns)};
    }
    std::chrono::steady_clock::time_point monotono() override {
        return std::chrono::steady_clock::now() + std::chrono::milliseconds(adelanto_ms_.load());
    }
    void avanzar(std::int64_t ms) { adelanto_ms_ += ms; }

private:
    std::atomic<std::int64_t> adelanto_ms_{0};
};

// The worker's pauses, each second lasting POS_IPC_PRUEBA_SEGUNDO_MS milliseconds (1000
// unless set), so that a long run of failures fits in a short test.
class PausaPrueba final : public Pausa {
public:
    PausaPrueba() {
        if (const char* v = std::getenv("POS_IPC_PRUEBA_SEGUNDO_MS")) {
            std::int64_t ms = 0;
            const std::string_view t(v);
            auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), ms);
            if (ec == std::errc() && fin == t.data() + t.size() && ms >= 0) ms_por_segundo_ = ms;
        }
    }
    void dormir(std::chrono::seconds duracion) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(duracion.count() * ms_por_segundo_));
    }

private:
    std::int64_t ms_por_segundo_ = 1000;
};

// Takes the lock and leaves it by an exception, which is how a lock breaks.
template <class T>
void romper(Cerrojo<T>& cerrojo) {
    try {
        auto guardia = cerrojo.tomar();
        throw std::runtime_error("fallo provocado");
    } catch (const std::runtime_error&) {
    }
}

class ModoPrueba {
public:
    static bool activo() {
        const char* v = std::getenv("POS_IPC_PRUEBA");
        return v && std::string_view(v) == "1";
    }
    ModoPrueba() {
        fijar_reloj(&reloj_);
        fijar_pausa(&pausa_);
    }

    // Handles `prueba:*`; answers false for any other name.
    bool atender(shell::Aplicacion& app, const Solicitud& s, shell::CanalRespuesta& canal) {
        if (s.cmd.rfind("prueba:", 0) != 0) return false;
        auto estado = app.estado();
        const Json& a = s.args;
        if (s.cmd == "prueba:romper_cerrojo" && estado && a.is_object() && a.contains("cerrojo")) {
            const Json& c = a["cerrojo"];
            if (c == "base") romper(estado->base);
            else if (c == "nube") romper(estado->nube);
            else if (c == "intentos") romper(estado->intentos);
            else if (c == "usuario_sesion") romper(estado->usuario_sesion);
            else return false;
            canal.resolver("null");
            return true;
        }
        if (s.cmd == "prueba:avanzar_reloj" && a.is_object() && a.contains("ms") && a["ms"].is_number_integer()) {
            reloj_.avanzar(a["ms"].get<std::int64_t>());
            canal.resolver("null");
            return true;
        }
        if (s.cmd == "prueba:estado" && estado) {
            // What start-up kept; the credential itself is never shown.
            Json e = Json::object();
            e["apiUrl"] = estado->apiUrl ? Json(*estado->apiUrl) : Json(nullptr);
            e["impresora"] = estado->impresora ? Json(*estado->impresora) : Json(nullptr);
            auto nube = estado->nube.tomar();
            e["nube"] = *nube ? Json{{"apiUrl", (*nube)->apiUrl}} : Json(nullptr);
            // The checkpoints the upkeep ran: it writes on a connection of its own.
            e["puntos"] = estado->mantenimiento ? estado->mantenimiento->puntos() : 0;
            canal.resolver(json_compacto(e));
            return true;
        }
        if (s.cmd == "prueba:arranques_sincronizacion") {
            canal.resolver(std::to_string(arranques_sincronizacion()));
            return true;
        }
        return false;
    }

private:
    RelojPrueba reloj_;
    PausaPrueba pausa_;
};

// ---------------------------------------------------------------------------------
// Lines on standard input and output.

int servir_lineas(shell::Aplicacion& app, const shell::ConfiguracionShell& conf, ModoPrueba* prueba) {
    Salida salida;
    std::string linea;
    while (std::getline(std::cin, linea)) {
        if (!linea.empty() && linea.back() == '\r') linea.pop_back();
        Solicitud s = shell::leer_solicitud(linea);
        if (s.error) {
            salida.escribir(linea_respuesta(s.id, false, *s.error));
            continue;
        }
        auto canal = std::make_shared<CanalLinea>(salida, s.id);
        if (prueba && prueba->atender(app, s, *canal)) continue;
        shell::entregar_peticion(app, conf, shell::Peticion{std::move(s.cmd), shell::Carga(std::move(s.args)), canal});
    }
    // Standard input closed: the pending asynchronous answers first.
    app.tareas().esperar();
    return 0;
}

// ---------------------------------------------------------------------------------
// Loopback HTTP: the asset set and POST /ipc. Connections are read on threads of their
// own; commands run on the main thread, one at a time, as in the window.

class ColaPrincipal {
public:
    void publicar(std::function<void()> f) {
        {
            std::lock_guard<std::mutex> l(mutex_);
            cola_.push_back(std::move(f));
        }
        cv_.notify_one();
    }
    [[noreturn]] void correr() {
        for (;;) {
            std::function<void()> f;
            {
                std::unique_lock<std::mutex> l(mutex_);
                cv_.wait(l, [&] { return !cola_.empty(); });
                f = std::move(cola_.front());
                cola_.pop_front();
            }
            f();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> cola_;
};

// Connections are served by a fixed set of threads, each reading one request at a time
// within a time limit: idle or stalled clients can hold neither more threads nor a thread
// for long, and the rest wait in the listening queue.
constexpr int kHilosHttp = 16;
constexpr auto kLimiteLectura = std::chrono::seconds(10);
constexpr auto kLimiteEscritura = std::chrono::seconds(10);
// When accept fails for want of descriptors, the pending connection stays queued: wait for
// one to be closed instead of trying again at once.
constexpr auto kEsperaDescriptores = std::chrono::milliseconds(100);

bool escribir_todo(int fd, std::string_view datos) {
    while (!datos.empty()) {
        const ssize_t n = ::send(fd, datos.data(), datos.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        datos.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void responder_http(int fd, int estado, std::string_view razon, std::string_view tipo, std::string_view cuerpo,
                    const std::vector<shell::Cabecera>& cabeceras = {}) {
    std::string h = "HTTP/1.1 " + std::to_string(estado) + " " + std::string(razon) + "\r\n";
    h += "Content-Type: " + std::string(tipo) + "\r\n";
    h += "Content-Length: " + std::to_string(cuerpo.size()) + "\r\n";
    for (const auto& c : cabeceras) h += c.nombre + ": " + c.valor + "\r\n";
    h += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    if (escribir_todo(fd, h)) escribir_todo(fd, cuerpo);
}

// One request off the connection, or none when the client closed, broke off or took longer
// than the time limit to send it.
std::optional<LecturaHttp> recibir_peticion(int fd) {
    const auto limite = std::chrono::steady_clock::now() + kLimiteLectura;
    std::string datos;
    char buf[8192];
    std::size_t total = 0;  // known once the head is read: no need to read it again before
    for (;;) {
        if (total == 0 || datos.size() >= total) {
            LecturaHttp l = leer_peticion_http(datos);
            if (l.estado != EstadoHttp::incompleta) return l;
            total = l.largo_total;
        }
        const auto resta =
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now()).count();
        if (resta <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        const int listos = ::poll(&p, 1, static_cast<int>(resta));
        if (listos < 0 && errno == EINTR) continue;
        if (listos <= 0) return std::nullopt;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        datos.append(buf, static_cast<std::size_t>(n));
    }
}

struct Servidor {
    shell::Aplicacion& app;
    const shell::ConfiguracionShell& conf;
    ColaPrincipal& principal;
    ModoPrueba* prueba;
    std::string ip;
    unsigned short puerto;
};

void atender_conexion(int fd, const Servidor& srv) {
    const auto leida = recibir_peticion(fd);
    if (!leida) return;
    if (leida->estado == EstadoHttp::mala) {
        responder_http(fd, 400, "Bad Request", "text/plain", "bad request");
        return;
    }
    if (leida->estado == EstadoHttp::grande) {
        responder_http(fd, 413, "Payload Too Large", "text/plain", "too large");
        return;
    }
    const PeticionHttp& p = leida->peticion;
    // Refused before anything runs: a page of another origin, or of a name rebound to loopback.
    switch (permiso_http(p, srv.ip, srv.puerto)) {
        case PermisoHttp::servida: break;
        case PermisoHttp::host_ajeno:
            responder_http(fd, 403, "Forbidden", "text/plain", "forbidden: this server answers only its own Host");
            return;
        case PermisoHttp::origen_ajeno:
            responder_http(fd, 403, "Forbidden", "text/plain", "forbidden: requests come only from this server's pages");
            return;
    }

    if (p.metodo == "POST" && p.ruta == "/ipc") {
        Solicitud s = shell::leer_solicitud(p.cuerpo);
        if (s.error) {
            responder_http(fd, 200, "OK", "application/json", linea_respuesta(s.id, false, *s.error));
            return;
        }
        auto canal = std::make_shared<CanalPromesa>(s.id);
        auto futuro = canal->futuro();
        srv.principal.publicar([&srv, s = std::move(s), canal]() mutable {
            if (srv.prueba && srv.prueba->atender(srv.app, s, *canal)) return;
            shell::entregar_peticion(srv.app, srv.conf,
                                     shell::Peticion{std::move(s.cmd), shell::Carga(std::move(s.args)), canal});
        });
        responder_http(fd, 200, "OK", "application/json", futuro.get());
        return;
    }
    if (p.metodo == "GET" || p.metodo == "HEAD") {
        const auto& ctx = srv.app.contexto();
        const std::string origen = "http://" + srv.ip + ":" + std::to_string(srv.puerto);
        auto activo = shell::servir_activo(ctx.activos, ctx.politica_seguridad, p.ruta, origen);
        if (!activo) {
            responder_http(fd, 500, "Internal Server Error", "text/plain", activo.error());
            return;
        }
        responder_http(fd, 200, "OK", activo->tipo, p.metodo == "HEAD" ? std::string_view{} : activo->cuerpo,
                       activo->cabeceras);
        return;
    }
    responder_http(fd, 405, "Method Not Allowed", "text/plain", "method not allowed");
}

[[noreturn]] void servir_conexiones(int escucha, const Servidor& srv) {
    const timeval escritura{static_cast<time_t>(kLimiteEscritura.count()), 0};
    for (;;) {
        const int fd = ::accept4(escucha, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                std::this_thread::sleep_for(kEsperaDescriptores);
            }
            continue;
        }
        // A client that never reads its answer does not keep the thread either.
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &escritura, sizeof escritura);
        try {
            atender_conexion(fd, srv);
        } catch (...) {
        }
        ::close(fd);
    }
}

int servir_http(const DireccionHttp& dir, shell::Aplicacion& app, const shell::ConfiguracionShell& conf, ModoPrueba* prueba) {
    const int escucha = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (escucha < 0) {
        std::fprintf(stderr, "error al iniciar Mercavanti POS: %s\n", std::strerror(errno));
        return 101;
    }
    const int uno = 1;
    ::setsockopt(escucha, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(dir.puerto);
    ::inet_pton(AF_INET, dir.host.c_str(), &sa.sin_addr);
    if (::bind(escucha, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(escucha, SOMAXCONN) != 0) {
        std::fprintf(stderr, "error al iniciar Mercavanti POS: %s\n", std::strerror(errno));
        ::close(escucha);
        return 101;
    }
    socklen_t largo = sizeof sa;
    ::getsockname(escucha, reinterpret_cast<sockaddr*>(&sa), &largo);
    std::printf("http://%s:%u\n", dir.host.c_str(), static_cast<unsigned>(ntohs(sa.sin_port)));
    std::fflush(stdout);

    ColaPrincipal principal;
    // Never destroyed: the serving threads use it until the process ends.
    const auto* srv = new Servidor{app, conf, principal, prueba, dir.host, ntohs(sa.sin_port)};
    for (int i = 0; i < kHilosHttp; ++i) std::thread([escucha, srv] { servir_conexiones(escucha, *srv); }).detach();
    principal.correr();
}

}  // namespace

std::optional<DireccionHttp> leer_direccion_http(const std::string& texto) {
    const auto dos = texto.rfind(':');
    if (dos == std::string::npos) return std::nullopt;
    DireccionHttp d;
    d.host = texto.substr(0, dos);
    in_addr a{};
    if (::inet_pton(AF_INET, d.host.c_str(), &a) != 1) return std::nullopt;
    if ((ntohl(a.s_addr) >> 24) != 127) return std::nullopt;
    const std::string p = texto.substr(dos + 1);
    unsigned valor = 0;
    auto [fin, ec] = std::from_chars(p.data(), p.data() + p.size(), valor);
    if (p.empty() || ec != std::errc() || fin != p.data() + p.size() || valor > 65535) return std::nullopt;
    d.puerto = static_cast<unsigned short>(valor);
    return d;
}

FrenteIpc::FrenteIpc(int argc, char** argv) : argumentos_(argv + 1, argv + argc) {}

int FrenteIpc::correr(shell::ContextoAplicacion contexto, const shell::ConfiguracionShell& conf) {
    std::optional<DireccionHttp> http;
    for (std::size_t i = 0; i < argumentos_.size(); ++i) {
        if (argumentos_[i] == "--http" && i + 1 < argumentos_.size()) {
            http = leer_direccion_http(argumentos_[++i]);
            if (!http) {
                std::fprintf(stderr, "pos-ipc: --http takes a loopback address, 127.0.0.1:PORT\n");
                return 2;
            }
            continue;
        }
        std::fprintf(stderr, "usage: pos-ipc [--http 127.0.0.1:PORT]\n");
        return 2;
    }

    // Never destroyed: the worker reads its clock and its sleep until the process ends.
    ModoPrueba* p = ModoPrueba::activo() ? new ModoPrueba() : nullptr;

    auto app = std::make_shared<shell::Aplicacion>(std::move(contexto));
    if (auto r = conf.inicializar(*app); !r) {
        std::fprintf(stderr, "%s\n", shell::texto_fallo_inicio(r.error()).c_str());
        std::fflush(stderr);
        return 1;
    }
    if (http) return servir_http(*http, *app, conf, p);
    return servir_lineas(*app, conf, p);
}

}  // namespace pos
