#pragma once
// Stand-ins for the till's devices: a receipt printer listening on loopback and a serial
// scale behind a pseudo-terminal.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pos::prueba {

// Accepts one connection on 127.0.0.1 and keeps every byte sent until it closes.
class ImpresoraTcpFalsa {
public:
    // `leer` false: a printer that accepts and never reads, so the sender's writes stall.
    explicit ImpresoraTcpFalsa(int buffer_recepcion = 0, bool leer = true);
    ~ImpresoraTcpFalsa();
    ImpresoraTcpFalsa(const ImpresoraTcpFalsa&) = delete;
    ImpresoraTcpFalsa& operator=(const ImpresoraTcpFalsa&) = delete;

    // "tcp://127.0.0.1:PORT"
    std::string direccion() const;
    // What the connection sent (waits, at most 20 s, for it to close).
    std::vector<std::uint8_t> recibido();

private:
    void atender(bool leer);

    int fd_ = -1;
    unsigned short puerto_ = 0;
    std::atomic<bool> parar_{false};
    std::vector<std::uint8_t> recibido_;
    std::thread hilo_;
};

// A port on 127.0.0.1 where nothing listens.
std::string direccion_tcp_cerrada();

// The master side of a pseudo-terminal: the code under test opens `ruta()` as its serial
// port and this side plays the scale.
class BalanzaPty {
public:
    BalanzaPty();
    ~BalanzaPty();
    BalanzaPty(const BalanzaPty&) = delete;
    BalanzaPty& operator=(const BalanzaPty&) = delete;

    const std::string& ruta() const { return ruta_; }

    // On a thread: waits (at most 5 s) for `largo_pedido` bytes of request, then runs
    // `responder`.
    void cuando_pida(std::size_t largo_pedido, std::function<void(BalanzaPty&)> responder);

    void enviar(std::string_view bytes);
    // Hangs the line up, as an unplugged scale does.
    void cerrar_maestro();
    bool parado() const { return parar_; }

    // What the scale received; stops the scale's thread.
    std::string pedido();

private:
    int maestro_ = -1;
    int esclavo_ = -1;
    std::string ruta_;
    std::string pedido_;
    std::atomic<bool> parar_{false};
    std::thread hilo_;
};

}  // namespace pos::prueba
