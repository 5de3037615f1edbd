#pragma once
// TCP client sockets: name resolution, a connect with a time-out, writes with a time-out.
// The printer talks to the network only through this, so tests can stand in for it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "resultado.hpp"

namespace pos::plataforma {

// One resolved socket address, kept as the raw sockaddr bytes.
struct DireccionSocket {
    std::vector<std::uint8_t> bytes;
};

// An open connection; closed when destroyed.
class ConexionTcp {
public:
    virtual ~ConexionTcp() = default;
    // The error is the system's text.
    virtual Hecho fijar_espera_escritura(std::chrono::milliseconds espera) = 0;
    // One write: how many bytes were accepted (interrupted calls are retried inside).
    // A write that times out fails with the system's text.
    virtual Resultado<std::size_t> escribir(std::span<const std::uint8_t> datos) = 0;
};

class ClienteTcp {
public:
    virtual ~ClienteTcp() = default;
    // "host:port" ("[v6]:port" too); the error is the resolver's text.
    virtual Resultado<std::vector<DireccionSocket>> resolver(std::string_view host_puerto) = 0;
    // The error is the system's text ("Connection timed out" past `espera`).
    virtual Resultado<std::unique_ptr<ConexionTcp>> conectar(const DireccionSocket& direccion,
                                                             std::chrono::milliseconds espera) = 0;
};

// The operating system's sockets.
ClienteTcp& cliente_tcp_sistema();

}  // namespace pos::plataforma
