#include "comandos/ventas.hpp"

#include "almacen/ventas.hpp"
#include "caja.hpp"

namespace pos::comandos {

// The record carries its own instant and terminal: no `ahora` is taken.
Resultado<std::string> registrar_venta(lib::Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const Venta venta, args.leer<Venta>("venta"));
    POS_ASIGNAR(auto base, lib::bloquear_base(estado));
    auto r = almacen::registrar_venta(*base, venta);
    base.soltar();
    return responder(r);
}

Resultado<std::string> ventas_recientes(lib::Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::int64_t limite, args.leer<std::int64_t>("limite"));
    POS_ASIGNAR(auto base, lib::bloquear_base(estado));
    auto r = almacen::ventas_recientes(*base, limite);
    base.soltar();
    return responder(r);
}

Resultado<std::string> obtener_venta(lib::Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string id, args.leer<std::string>("id"));
    POS_ASIGNAR(auto base, lib::bloquear_base(estado));
    auto r = almacen::obtener_venta(*base, id);
    base.soltar();
    return responder(r);
}

Resultado<std::string> resumen_turno(lib::Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    POS_ASIGNAR(auto base, lib::bloquear_base(estado));
    auto r = pos::resumen_turno(*base, terminal);
    base.soltar();
    return responder(r);
}

}  // namespace pos::comandos
