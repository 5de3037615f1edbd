#include "comandos/nube.hpp"

#include "nube/estado_sincronizacion.hpp"
#include "nube/uso.hpp"

namespace pos::comandos {

// The event carries its own instant: no `ahora` is taken.
Resultado<std::string> registrar_evento(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const Evento evento, args.leer<Evento>("evento"));
    return con_base(estado, [&](almacen::Base& base) { return pos::registrar_evento(base, evento); });
}

// Whether a connection exists is read under `nube`, released before `base` is taken; a
// broken `nube` reads as no connection.
Resultado<std::string> estado_sincronizacion(Estado& estado, const Argumentos&) {
    bool configurada = false;
    {
        auto nube = estado.nube.tomar();
        configurada = !nube.roto() && nube->has_value();
    }
    return con_base(estado, [&](almacen::Base& base) { return pos::estado_sincronizacion(base, configurada); });
}

}  // namespace pos::comandos
