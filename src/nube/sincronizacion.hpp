#pragma once
// The synchronisation worker: a thread of its own that, for as long as the program runs,
// folds unsent usage events into a summary every 300 seconds and uploads the outbox in
// batches of 100, backing off while the cloud cannot be reached. It takes the database lock
// for each database step on its own and never while a request is on the network, so a
// command waits at most for one such step.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "estado/estado.hpp"
#include "plataforma/https.hpp"
#include "resultado.hpp"
#include "shell/shell.hpp"

namespace pos {

inline constexpr std::int64_t kTamanoLote = 100;
inline constexpr std::chrono::seconds kPeriodoResumen{300};
inline constexpr std::chrono::seconds kPausaOciosa{5};

// The pause after a failed upload when `fallos_previos` uploads had failed in a row before
// it: 5, 10, 20 … doubling up to six times, never above 300 seconds.
std::chrono::seconds pausa_tras_fallo(std::uint32_t fallos_previos);

// The worker's state and one pass of its loop. Clocks and sleeps come from the seams of
// plataforma/reloj.hpp.
class TrabajadorSincronizacion {
public:
    TrabajadorSincronizacion(Estado& estado, ConexionNube nube, ClienteHttps& cliente);

    // The summary when one is due, one batch read, its upload and the pause that follows.
    void pasada();

private:
    void resumir_si_toca();

    Estado& estado_;
    const ConexionNube nube_;
    ClienteHttps& cliente_;
    std::optional<std::chrono::steady_clock::time_point> ultimo_resumen_;
    std::uint32_t fallos_ = 0;  // consecutive failed uploads, saturating
};

// The thread's body: passes for ever. Exceptions never leave it.
[[noreturn]] void hilo_sincronizacion(std::shared_ptr<shell::Aplicacion> app, ConexionNube nube);

// Starts the worker on a detached thread of its own, which keeps `app` alive. Called by the
// start-up hook, after Estado is registered, only when a cloud connection is known.
Hecho iniciar_sincronizacion(std::shared_ptr<shell::Aplicacion> app, ConexionNube nube);

// How many times the worker was started in this process.
int arranques_sincronizacion();

}  // namespace pos
