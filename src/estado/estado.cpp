/*
 * Turns a broken database lock into an ordinary error result.
 */
#include "estado/estado.hpp"

namespace pos {

Resultado<GuardiaBase> bloquear_base(Estado& estado) {
    auto guardia = estado.base.tomar();
    if (guardia.roto()) {
        guardia.soltar();
        return fallo(kBaseBloqueada);
    }
    // Still locked: the caller now holds it.
    return guardia;
}

}  // namespace pos
