/*
 * Resolves "host:port" text to socket addresses, connects to one of them within a time limit and
 * writes bytes to it. Addresses travel between the two steps as raw sockaddr bytes, so IPv4 and
 * IPv6 follow the same path. The socket is non-blocking only while it connects; it is then
 * switched to blocking and handed to an object that closes it when destroyed. From there on, a
 * write is bounded only if the caller has set a write time-out.
 */
#include "plataforma/tcp.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "plataforma/errno.hpp"

namespace pos::plataforma {
namespace {

using Reloj = std::chrono::steady_clock;

class ConexionSocket final : public ConexionTcp {
public:
    explicit ConexionSocket(int fd) : fd_(fd) {}
    ~ConexionSocket() override { ::close(fd_); }

    Hecho fijar_espera_escritura(std::chrono::milliseconds espera) override {
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(espera.count() / 1000);
        // 1500 ms becomes 1 s and 500000 µs. To the socket, zero in both fields means no time-out.
        tv.tv_usec = static_cast<suseconds_t>((espera.count() % 1000) * 1000);
        if (::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return fallo(texto_errno(errno));
        return {};
    }

    // May take fewer bytes than given, so the caller must go on with the rest. When the write
    // time-out passes with nothing sent, the error is the system's text for EAGAIN.
    Resultado<std::size_t> escribir(std::span<const std::uint8_t> datos) override {
        for (;;) {
            // MSG_NOSIGNAL: a printer that hung up is an error text, not a SIGPIPE.
            const ssize_t n = ::send(fd_, datos.data(), datos.size(), MSG_NOSIGNAL);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EINTR) continue;
            return fallo(texto_errno(errno));
        }
    }

private:
    int fd_;
};

// Waits for a non-blocking connect to finish; 0 or the errno of the failure.
int esperar_conexion(int fd, std::chrono::milliseconds espera) {
    // The deadline is fixed once, so signals and early wake-ups do not extend the wait.
    const auto limite = Reloj::now() + espera;
    for (;;) {
        const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Reloj::now());
        if (queda.count() <= 0) return ETIMEDOUT;
        pollfd p{fd, POLLOUT, 0};
        // The cast cuts off the fraction: with 7.6 ms left it gives 7, and the extra 1 keeps poll
        // from waking before the deadline.
        const int r = ::poll(&p, 1, static_cast<int>(queda.count()) + 1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        if (r == 0) continue;  // the loop's own clock decides the time-out
        int error = 0;
        socklen_t largo = sizeof error;
        // The socket becomes writable when the connection fails as well; SO_ERROR tells the two
        // apart, with 0 for connected.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &largo) != 0) return errno;
        return error;
    }
}

class ClienteSistema final : public ClienteTcp {
public:
    Resultado<std::vector<DireccionSocket>> resolver(std::string_view texto) override {
        // The last colon is the separator, because an IPv6 address has colons of its own:
        // "[::1]:9100" splits into "[::1]" and "9100".
        const auto dos = texto.rfind(':');
        if (dos == std::string_view::npos) return fallo("invalid socket address");
        std::string_view host = texto.substr(0, dos);
        const std::string_view puerto = texto.substr(dos + 1);
        std::uint16_t numero = 0;
        const auto [fin, ec] = std::from_chars(puerto.data(), puerto.data() + puerto.size(), numero);
        // The whole text must be a number that fits 16 bits: "91x" stops before the end, 65536 is
        // out of range, and an empty port is refused too.
        if (puerto.empty() || ec != std::errc() || fin != puerto.data() + puerto.size()) {
            return fallo("invalid port value");
        }
        // The resolver expects an IPv6 address without brackets.
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        // The resolver takes C strings: a NUL would cut the name short.
        if (host.find('\0') != std::string_view::npos) return fallo("data provided contains a nul byte");

        addrinfo pista{};
        pista.ai_family = AF_UNSPEC;
        // Without a socket type the resolver could list the same address once for each type.
        pista.ai_socktype = SOCK_STREAM;
        pista.ai_protocol = IPPROTO_TCP;
        addrinfo* lista = nullptr;
        const std::string nodo(host);
        const std::string servicio = std::to_string(numero);
        const int rc = ::getaddrinfo(nodo.c_str(), servicio.c_str(), &pista, &lista);
        if (rc != 0) {
            // EAI_SYSTEM means the real cause is in errno; other codes have their own text.
            const std::string causa = rc == EAI_SYSTEM ? texto_errno(errno) : ::gai_strerror(rc);
            return fallo("failed to lookup address information: " + causa);
        }
        std::vector<DireccionSocket> direcciones;
        for (const addrinfo* a = lista; a; a = a->ai_next) {
            // The bytes are copied because the list is freed below. The resolver's order is kept.
            const auto* inicio = reinterpret_cast<const std::uint8_t*>(a->ai_addr);
            direcciones.push_back(DireccionSocket{{inicio, inicio + a->ai_addrlen}});
        }
        ::freeaddrinfo(lista);
        return direcciones;
    }

    Resultado<std::unique_ptr<ConexionTcp>> conectar(const DireccionSocket& direccion,
                                                     std::chrono::milliseconds espera) override {
        sockaddr_storage sa{};
        // The bytes must at least hold the address family read below, and must not overrun `sa` in
        // the copy.
        if (direccion.bytes.size() < sizeof(sa_family_t) || direccion.bytes.size() > sizeof sa) {
            return fallo(texto_errno(EINVAL));
        }
        std::memcpy(&sa, direccion.bytes.data(), direccion.bytes.size());
        const auto largo = static_cast<socklen_t>(direccion.bytes.size());

        const int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return fallo(texto_errno(errno));
        int error = 0;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), largo) != 0) {
            // EINPROGRESS is the normal answer of a non-blocking connect, not a failure. A
            // connection made at once skips this and leaves `error` at 0.
            error = errno == EINPROGRESS ? esperar_conexion(fd, espera) : errno;
        }
        if (error == 0) {
            // Back to blocking writes: the write time-out then bounds each one.
            const int banderas = ::fcntl(fd, F_GETFL);
            if (banderas < 0 || ::fcntl(fd, F_SETFL, banderas & ~O_NONBLOCK) != 0) error = errno;
        }
        // Failures from connecting and from the mode switch meet here, so the descriptor is closed
        // in one place. The code was saved in `error` because close may change errno.
        if (error != 0) {
            ::close(fd);
            return fallo(texto_errno(error));
        }
        // The connection object owns the descriptor from here on.
        return std::unique_ptr<ConexionTcp>(std::make_unique<ConexionSocket>(fd));
    }
};

}  // namespace

ClienteTcp& cliente_tcp_sistema() {
    static ClienteSistema cliente;
    return cliente;
}

}  // namespace pos::plataforma
