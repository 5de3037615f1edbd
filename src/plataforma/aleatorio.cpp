/*
 * Hands out libsodium's generator unless another source is installed; the atomic pointer is read
 * on each call and does not own its source, which must outlive its use.
 */
#include "plataforma/aleatorio.hpp"

#include <atomic>

#include <sodium.h>

namespace pos {
namespace {

class FuenteSodium final : public FuenteAleatoria {
public:
    bool llenar(std::span<std::byte> destino) override {
        // Repeating the call is harmless: it answers 1 once initialised, and only a negative value
        // is failure.
        if (sodium_init() < 0) return false;
        randombytes_buf(destino.data(), destino.size());
        return true;
    }
};

FuenteSodium g_sodium;
std::atomic<FuenteAleatoria*> g_fuente{nullptr};

}  // namespace

FuenteAleatoria& aleatorio() {
    FuenteAleatoria* f = g_fuente.load();
    return f ? *f : g_sodium;
}

void fijar_aleatorio(FuenteAleatoria* f) { g_fuente.store(f); }

}  // namespace pos
