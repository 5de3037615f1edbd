/*
 * Carries the purchasing requests to the core functions of the same name. Arguments are read
 * before the lock is requested, so a malformed request never waits for the database. Where the
 * core needs a time of change, it is taken once between those two steps and handed down. Results
 * and errors come back through con_base, which writes the reply after the lock is released.
 */
#include "comandos/compras.hpp"

#include <optional>

#include "compras/caja_chica.hpp"
#include "compras/compras.hpp"
#include "compras/cuentas_por_pagar.hpp"
#include "compras/proveedores.hpp"
#include "plataforma/reloj.hpp"

namespace pos::comandos {

Resultado<std::string> listar_proveedores(Estado& estado, const Argumentos&) {
    return con_base(estado, [](almacen::Base& base) { return pos::listar_proveedores(base); });
}

// "rut" is the one argument here that may be missing: it then reaches the core as an empty
// optional, while a missing "nombre" is refused.
Resultado<std::string> crear_proveedor(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string nombre, args.leer<std::string>("nombre"));
    POS_ASIGNAR(const std::optional<std::string> rut, args.leer<std::optional<std::string>>("rut"));
    const std::string instante = ahora();
    return con_base(estado, [&](almacen::Base& base) { return pos::crear_proveedor(base, nombre, rut, instante); });
}

// The delivery and coverage days are stored without a time of change: no `ahora`.
Resultado<std::string> ajustar_proveedor(Estado& estado, const Argumentos& args) {
    // All three arguments are required, so both day counts are sent even when only one changes.
    POS_ASIGNAR(const std::string proveedor_id, args.leer<std::string>("proveedorId"));
    POS_ASIGNAR(const std::int64_t plazo, args.leer<std::int64_t>("plazoEntrega"));
    POS_ASIGNAR(const std::int64_t cobertura, args.leer<std::int64_t>("diasCobertura"));
    return con_base(estado, [&](almacen::Base& base) {
        return pos::ajustar_proveedor(base, proveedor_id, plazo, cobertura);
    });
}

// The purchase carries its own terminal and instant: no `ahora` is taken.
Resultado<std::string> registrar_compra(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const Compra compra, args.leer<Compra>("compra"));
    return con_base(estado, [&](almacen::Base& base) { return pos::registrar_compra(base, compra); });
}

// The limit comes from the page and has no default here.
Resultado<std::string> compras_recientes(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::int64_t limite, args.leer<std::int64_t>("limite"));
    return con_base(estado, [&](almacen::Base& base) { return pos::compras_recientes(base, limite); });
}

Resultado<std::string> cuentas_por_pagar(Estado& estado, const Argumentos&) {
    return con_base(estado, [](almacen::Base& base) { return pos::cuentas_por_pagar(base); });
}

// The terminal is a separate argument because, unlike a purchase, the payment is passed on with
// its terminal and instant beside it.
Resultado<std::string> pagar_proveedor(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    POS_ASIGNAR(const PagoProveedor pago, args.leer<PagoProveedor>("pago"));
    const std::string instante = ahora();
    return con_base(estado, [&](almacen::Base& base) {
        return pos::pagar_proveedor(base, terminal, pago, instante);
    });
}

// One call under one lock produces the whole reply, so no other command can change the data
// halfway.
Resultado<std::string> estado_caja_chica(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::int64_t limite, args.leer<std::int64_t>("limite"));
    return con_base(estado, [&](almacen::Base& base) { return pos::estado_caja_chica(base, limite); });
}

// Every kind of petty cash operation enters here; the record says which, and the core acts on it.
Resultado<std::string> operar_caja_chica(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    POS_ASIGNAR(const OperacionCajaChica operacion, args.leer<OperacionCajaChica>("operacion"));
    const std::string instante = ahora();
    return con_base(estado, [&](almacen::Base& base) {
        return pos::operar_caja_chica(base, terminal, operacion, instante);
    });
}

}  // namespace pos::comandos
