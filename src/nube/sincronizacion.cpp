#include "nube/sincronizacion.hpp"

#include <atomic>

namespace pos {
namespace {

std::atomic<int> g_arranques{0};

}  // namespace

// The worker's loop is not built yet: starting it only counts the start.
void iniciar_sincronizacion(std::shared_ptr<shell::Aplicacion> app, ConexionNube nube) {
    (void)app;
    (void)nube;
    ++g_arranques;
}

int arranques_sincronizacion() { return g_arranques.load(); }

}  // namespace pos
