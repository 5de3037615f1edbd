/*
 * Passes the till's calls to the database operations of the same names, each inside one
 * `con_base`. Two kinds of writing command differ in where the time comes from: a sale or a return
 * arrives as a finished record, while closing a shift, moving cash, adding a customer and taking a
 * customer's payment are stamped here with `ahora`. The reading commands take no clock. Amounts
 * and limits are only read as 64-bit integers; judging their values is left to the operations.
 */
#include "comandos/ventas.hpp"

#include <vector>

#include "plataforma/reloj.hpp"
#include "ventas/caja.hpp"
#include "ventas/clientes.hpp"
#include "ventas/devoluciones.hpp"
#include "ventas/ventas.hpp"

namespace pos::comandos {

// The record carries its own instant and terminal: no `ahora` is taken.
Resultado<std::string> registrar_venta(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const Venta venta, args.leer<Venta>("venta"));
    return con_base(estado, [&](almacen::Base& base) { return pos::registrar_venta(base, venta); });
}

Resultado<std::string> ventas_recientes(Estado& estado, const Argumentos& args) {
    // Text or a missing value is refused by the reading; a number of any sign passes.
    POS_ASIGNAR(const std::int64_t limite, args.leer<std::int64_t>("limite"));
    return con_base(estado, [&](almacen::Base& base) { return pos::ventas_recientes(base, limite); });
}

Resultado<std::string> obtener_venta(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string id, args.leer<std::string>("id"));
    return con_base(estado, [&](almacen::Base& base) { return pos::obtener_venta(base, id); });
}

Resultado<std::string> resumen_turno(Estado& estado, const Argumentos& args) {
    // The shift is asked for by its terminal alone; no shift id is passed.
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    return con_base(estado, [&](almacen::Base& base) { return pos::resumen_turno(base, terminal); });
}

// Like a sale, the return carries its own instant and terminal.
Resultado<std::string> registrar_devolucion(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const Devolucion devolucion, args.leer<Devolucion>("devolucion"));
    return con_base(estado, [&](almacen::Base& base) { return pos::registrar_devolucion(base, devolucion); });
}

Resultado<std::string> cerrar_turno(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    // The whole count is read before the database is asked for, so one malformed entry stops the
    // close before it begins. An empty list is passed on as it is.
    POS_ASIGNAR(const std::vector<Conteo> conteo, args.leer<std::vector<Conteo>>("conteo"));
    POS_ASIGNAR(const std::int64_t fondo, args.leer<std::int64_t>("fondoSiguiente"));
    // One instant serves the whole close, taken after the arguments have proved readable and
    // before any wait for the database.
    const std::string instante = ahora();
    return con_base(estado, [&](almacen::Base& base) {
        return pos::cerrar_turno(base, terminal, conteo, fondo, instante);
    });
}

Resultado<std::string> registrar_movimiento_caja(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    // The movement carries no instant or terminal of its own into this call: both go beside it,
    // unlike the sale and the return.
    POS_ASIGNAR(const MovimientoCaja movimiento, args.leer<MovimientoCaja>("movimiento"));
    const std::string instante = ahora();
    return con_base(estado, [&](almacen::Base& base) {
        return pos::registrar_movimiento_caja(base, terminal, movimiento, instante);
    });
}

Resultado<std::string> crear_cliente(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const NuevoCliente cliente, args.leer<NuevoCliente>("cliente"));
    const std::string instante = ahora();
    return con_base(estado, [&](almacen::Base& base) { return pos::crear_cliente(base, cliente, instante); });
}

Resultado<std::string> buscar_clientes(Estado& estado, const Argumentos& args) {
    // Passed on untrimmed, and an empty text is not refused here.
    POS_ASIGNAR(const std::string texto, args.leer<std::string>("texto"));
    POS_ASIGNAR(const std::int64_t limite, args.leer<std::int64_t>("limite"));
    return con_base(estado, [&](almacen::Base& base) { return pos::buscar_clientes(base, texto, limite); });
}

Resultado<std::string> estado_cuenta(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string cliente_id, args.leer<std::string>("clienteId"));
    POS_ASIGNAR(const std::int64_t limite, args.leer<std::int64_t>("limite"));
    return con_base(estado, [&](almacen::Base& base) { return pos::estado_cuenta(base, cliente_id, limite); });
}

Resultado<std::string> abonar_cliente(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    POS_ASIGNAR(const std::string cliente_id, args.leer<std::string>("clienteId"));
    // Zero or a negative payment is not stopped at this point; the operation receives the figure
    // unchanged.
    POS_ASIGNAR(const std::int64_t monto, args.leer<std::int64_t>("monto"));
    // The till's terminal and this instant go with the payment because the request holds only the
    // customer and the amount.
    const std::string instante = ahora();
    return con_base(estado, [&](almacen::Base& base) {
        return pos::abonar_cliente(base, terminal, cliente_id, monto, instante);
    });
}

}  // namespace pos::comandos
