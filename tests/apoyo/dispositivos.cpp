/*
 * Plays the far end of two device links, a TCP printer and a serial scale on a pseudo-terminal,
 * each served by one background thread. The thread fills a plain buffer (recibido_ or pedido_)
 * that has no lock: the accessors join the thread first and only then read it. An atomic flag,
 * polled at short intervals, asks the waiting loops to stop, and time limits bound them when the
 * other side stays silent.
 */
#include "apoyo/dispositivos.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace pos::prueba {
namespace {

using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

// The sockets here are bound without choosing a port, so the number the kernel picked has to be
// read back, then turned from network to host byte order.
unsigned short puerto_de(int fd) {
    sockaddr_in sa{};
    socklen_t largo = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &largo);
    return ntohs(sa.sin_port);
}

// Leaves sin_port at zero, which makes the kernel choose a free port, so tests running side by
// side do not collide. The caller owns the returned descriptor.
int escucha_local(int buffer_recepcion) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    // Set before listen so that the accepted connection inherits the size; a small buffer makes an
    // unread sender stall sooner. Zero keeps the system default.
    if (buffer_recepcion > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer_recepcion, sizeof buffer_recepcion);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen");
    }
    return fd;
}

}  // namespace

ImpresoraTcpFalsa::ImpresoraTcpFalsa(int buffer_recepcion, bool leer) {
    fd_ = escucha_local(buffer_recepcion);
    puerto_ = puerto_de(fd_);
    // Started last, because the thread uses fd_ as soon as it runs.
    hilo_ = std::thread([this, leer] { atender(leer); });
}

ImpresoraTcpFalsa::~ImpresoraTcpFalsa() {
    // The flag goes up before the join so a thread still waiting for a connection gives up within
    // about 50 ms; the descriptor is closed only once the thread no longer uses it.
    parar_ = true;
    if (hilo_.joinable()) hilo_.join();
    ::close(fd_);
}

std::string ImpresoraTcpFalsa::direccion() const { return "tcp://127.0.0.1:" + std::to_string(puerto_); }

// The join makes the buffer visible to this thread and final. Later calls find nothing to join and
// return the same bytes.
std::vector<std::uint8_t> ImpresoraTcpFalsa::recibido() {
    if (hilo_.joinable()) hilo_.join();
    return recibido_;
}

void ImpresoraTcpFalsa::atender(bool leer) {
    const auto limite = Reloj::now() + 20s;
    pollfd p{fd_, POLLIN, 0};
    // Waits in 50 ms slices instead of blocking in accept, so that parar_ and the time limit are
    // noticed when nobody connects.
    while (!parar_ && ::poll(&p, 1, 50) == 0) {
        if (Reloj::now() > limite) return;
    }
    if (parar_) return;
    const int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    while (!leer && !parar_ && Reloj::now() < limite) std::this_thread::sleep_for(20ms);
    std::uint8_t buf[4096];
    // Ends when the peer closes, on a read error or at the limit; parar_ is not looked at here, so
    // stopping still collects what a connected sender has yet to deliver.
    while (Reloj::now() < limite) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        recibido_.insert(recibido_.end(), buf, buf + n);
    }
    ::close(c);
}

std::string direccion_tcp_cerrada() {
    const int fd = escucha_local(0);
    const unsigned short puerto = puerto_de(fd);
    ::close(fd);
    return "tcp://127.0.0.1:" + std::to_string(puerto);
}

BalanzaPty::BalanzaPty() {
    maestro_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (maestro_ < 0 || ::grantpt(maestro_) != 0 || ::unlockpt(maestro_) != 0) throw std::runtime_error("pty");
    ruta_ = ::ptsname(maestro_);
    // Held open so the master sees no hang-up while the reader opens and closes its side.
    esclavo_ = ::open(ruta_.c_str(), O_RDWR | O_NOCTTY);
    if (esclavo_ < 0) throw std::runtime_error("pty slave");
}

BalanzaPty::~BalanzaPty() {
    parar_ = true;
    if (hilo_.joinable()) hilo_.join();
    if (maestro_ >= 0) ::close(maestro_);
    ::close(esclavo_);
}

// The responder runs once the request is long enough, and also after the 5 s limit or a stop, so
// it may find the request incomplete.
void BalanzaPty::cuando_pida(std::size_t largo_pedido, std::function<void(BalanzaPty&)> responder) {
    hilo_ = std::thread([this, largo_pedido, responder = std::move(responder)] {
        const auto limite = Reloj::now() + 5s;
        while (pedido_.size() < largo_pedido && Reloj::now() < limite && !parar_) {
            pollfd p{maestro_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[64];
            const ssize_t n = ::read(maestro_, buf, sizeof buf);
            if (n > 0) pedido_.append(buf, static_cast<std::size_t>(n));
        }
        responder(*this);
    });
}

// A write may take only part of the bytes, so the rest is sent again; an error, such as a master
// already closed, ends it silently.
void BalanzaPty::enviar(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(maestro_, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void BalanzaPty::cerrar_maestro() {
    ::close(maestro_);
    // Marks the descriptor as gone so the destructor does not close it a second time.
    maestro_ = -1;
}

// Joins the scale's thread, so it must not be called from inside the responder.
std::string BalanzaPty::pedido() {
    parar_ = true;
    if (hilo_.joinable()) hilo_.join();
    return pedido_;
}

}  // namespace pos::prueba
