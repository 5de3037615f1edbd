#include "comandos/ventas.hpp"

#include "almacen/ventas.hpp"
#include "caja.hpp"

namespace pos::comandos {

// The record carries its own instant and terminal: no `ahora` is taken.
Resultado<std::string> registrar_venta(lib::Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const Venta venta, args.leer<Venta>("venta"));
    return con_base(estado, [&](almacen::Base& base) { return almacen::registrar_venta(base, venta); });
}

Resultado<std::string> ventas_recientes(lib::Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::int64_t limite, args.leer<std::int64_t>("limite"));
    return con_base(estado, [&](almacen::Base& base) { return almacen::ventas_recientes(base, limite); });
}

Resultado<std::string> obtener_venta(lib::Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string id, args.leer<std::string>("id"));
    return con_base(estado, [&](almacen::Base& base) { return almacen::obtener_venta(base, id); });
}

Resultado<std::string> resumen_turno(lib::Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    return con_base(estado, [&](almacen::Base& base) { return pos::resumen_turno(base, terminal); });
}

}  // namespace pos::comandos
