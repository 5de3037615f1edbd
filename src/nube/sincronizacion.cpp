/*
 * Drives the upload loop: the thread repeats pasada, which folds usage events when due, reads a
 * batch, sends it, records the outcome in the outbox and sleeps. The lock is taken anew for each
 * database step, so the batch's ids are carried from the read to the step that records the result.
 * fallos_ affects only the length of the pause after a failure.
 */
#include "nube/sincronizacion.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "nube/subida.hpp"
#include "nube/uso.hpp"
#include "plataforma/reloj.hpp"

namespace pos {
namespace {

std::atomic<int> g_arranques{0};

}  // namespace

std::chrono::seconds pausa_tras_fallo(std::uint32_t fallos_previos) {
    // The cap keeps the shift small for any count: 3 earlier failures give 5 × 8 = 40 seconds, and
    // 6 give 320, cut to 300.
    const std::uint32_t duplicaciones = std::min<std::uint32_t>(fallos_previos, 6);
    return std::min(kPausaOciosa * (std::int64_t{1} << duplicaciones), std::chrono::seconds(300));
}

TrabajadorSincronizacion::TrabajadorSincronizacion(Estado& estado, ConexionNube nube, ClienteHttps& cliente)
    : estado_(estado), nube_(std::move(nube)), cliente_(cliente) {}

void TrabajadorSincronizacion::resumir_si_toca() {
    const auto ahora_mono = reloj().monotono();
    // With no summary noted yet, the first pass makes one at once.
    if (ultimo_resumen_ &&
        std::chrono::duration_cast<std::chrono::seconds>(ahora_mono - *ultimo_resumen_) < kPeriodoResumen) {
        return;
    }
    // Noted before anything else: a failed summary waits its 300 seconds like a good one.
    ultimo_resumen_ = ahora_mono;
    auto base = estado_.base.tomar();
    if (base.roto()) return;
    (void)resumir_uso(*base);
}

void TrabajadorSincronizacion::pasada() {
    resumir_si_toca();

    // The guard is local to this lambda, so the lock is released before the upload starts.
    auto lote = [&]() -> Resultado<std::vector<EventoOutbox>> {
        POS_ASIGNAR(auto base, bloquear_base(estado_));
        return leer_pendientes(*base, kTamanoLote);
    }();
    // A failed read is handled like an empty outbox: the idle pause, and the run of failures is
    // forgotten.
    if (!lote || lote->empty()) {
        pausa().dormir(kPausaOciosa);
        fallos_ = 0;
        return;
    }

    std::vector<std::string> ids;
    ids.reserve(lote->size());
    for (const auto& e : *lote) ids.push_back(e.id);

    // No lock is held while the request is on the network.
    const auto respuesta = enviar_eventos(nube_, *lote, cliente_);
    if (!respuesta) {
        {
            auto base = estado_.base.tomar();
            if (!base.roto()) anotar_fallo_envio(*base, ids, respuesta.error());
        }
        pausa().dormir(pausa_tras_fallo(fallos_));
        // The count grows after the pause is computed, so the first failure waits 5 seconds. It
        // stops at the maximum, since wrapping to 0 would restart the back-off.
        if (fallos_ != std::numeric_limits<std::uint32_t>::max()) ++fallos_;
        return;
    }

    const std::string instante = ahora();
    {
        auto base = estado_.base.tomar();
        if (!base.roto()) (void)aplicar_respuesta(*base, *respuesta, instante, ids);
    }
    // A full batch means more may be waiting: the next pass follows at once.
    if (lote->size() < static_cast<std::size_t>(kTamanoLote)) pausa().dormir(kPausaOciosa);
    fallos_ = 0;
}

void hilo_sincronizacion(std::shared_ptr<shell::Aplicacion> app, ConexionNube nube) {
    const std::shared_ptr<Estado> estado = app->estado();
    const auto cliente = cliente_curl();
    // The worker holds plain references to the Estado and the client, so their owners are declared
    // before it. Without an Estado it stays empty and the thread only sleeps.
    std::optional<TrabajadorSincronizacion> trabajador;
    if (estado) trabajador.emplace(*estado, std::move(nube), *cliente);
    for (;;) {
        try {
            if (!trabajador) {
                pausa().dormir(kPausaOciosa);
                continue;
            }
            trabajador->pasada();
        } catch (...) {
            // A step that threw broke the lock it held; the next passes find it broken.
            try {
                pausa().dormir(kPausaOciosa);
            } catch (...) {
            }
        }
    }
}

Hecho iniciar_sincronizacion(std::shared_ptr<shell::Aplicacion> app, ConexionNube nube) {
    try {
        // The constructor throws when no thread can be started; that becomes the returned error
        // and the start is not counted.
        std::thread(&hilo_sincronizacion, std::move(app), std::move(nube)).detach();
    } catch (const std::system_error& e) {
        return fallo(e.what());
    }
    ++g_arranques;
    return {};
}

int arranques_sincronizacion() { return g_arranques.load(); }

}  // namespace pos
