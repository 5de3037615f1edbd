#include "comandos/ventas.hpp"

#include "ventas/ventas.hpp"
#include "ventas/caja.hpp"

namespace pos::comandos {

// The record carries its own instant and terminal: no `ahora` is taken.
Resultado<std::string> registrar_venta(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const Venta venta, args.leer<Venta>("venta"));
    return con_base(estado, [&](almacen::Base& base) { return pos::registrar_venta(base, venta); });
}

Resultado<std::string> ventas_recientes(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::int64_t limite, args.leer<std::int64_t>("limite"));
    return con_base(estado, [&](almacen::Base& base) { return pos::ventas_recientes(base, limite); });
}

Resultado<std::string> obtener_venta(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string id, args.leer<std::string>("id"));
    return con_base(estado, [&](almacen::Base& base) { return pos::obtener_venta(base, id); });
}

Resultado<std::string> resumen_turno(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    return con_base(estado, [&](almacen::Base& base) { return pos::resumen_turno(base, terminal); });
}

}  // namespace pos::comandos
