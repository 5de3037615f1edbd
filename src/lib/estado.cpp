/*
 * Takes the database lock and hands the guard on, or fails with kBaseBloqueada.
 */
#include "lib/estado.hpp"

namespace pos::lib {

Resultado<GuardiaBase> bloquear_base(Estado& estado) {
    auto guardia = estado.base.tomar();
    if (guardia.roto()) {
        guardia.soltar();
        return fallo(kBaseBloqueada);
    }
    return guardia;
}

}  // namespace pos::lib
