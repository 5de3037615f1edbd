/*
 * Turns calls about stock into database operations. A command reads its arguments by their JSON
 * names, takes the clock where the operation needs an instant from here, and runs the operation of
 * the same name inside `con_base`. An argument that cannot be read ends the command before the
 * database is asked for. Nothing is kept here between calls: counting and closing arrive
 * separately and name their count by `inventarioId`.
 */
#include "comandos/inventario.hpp"

#include <cstdint>

#include "inventario/kardex.hpp"
#include "inventario/mermas.hpp"
#include "inventario/tomas.hpp"
#include "plataforma/reloj.hpp"

namespace pos::comandos {

Resultado<std::string> iniciar_inventario(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    POS_ASIGNAR(const std::string alcance, args.leer<std::string>("alcance"));
    // Taken before `con_base`, so a wait for the database does not shift the instant passed on.
    const std::string instante = ahora();
    return con_base(estado, [&](almacen::Base& base) {
        // The `pos::` is needed: inside this namespace the bare name finds the command itself,
        // whose parameters do not fit.
        return pos::iniciar_inventario(base, terminal, alcance, instante);
    });
}

Resultado<std::string> inventario_abierto(Estado& estado, const Argumentos&) {
    return con_base(estado, [](almacen::Base& base) { return pos::inventario_abierto(base); });
}

Resultado<std::string> contar_inventario(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string inventario_id, args.leer<std::string>("inventarioId"));
    POS_ASIGNAR(const std::string producto_id, args.leer<std::string>("productoId"));
    // Zero and negative counts are not refused here; they reach the operation as received.
    POS_ASIGNAR(const std::int64_t contado, args.leer<std::int64_t>("contado"));
    const std::string instante = ahora();
    return con_base(estado, [&](almacen::Base& base) {
        return pos::contar_inventario(base, inventario_id, producto_id, contado, instante);
    });
}

Resultado<std::string> cerrar_inventario(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    POS_ASIGNAR(const std::string inventario_id, args.leer<std::string>("inventarioId"));
    const std::string instante = ahora();
    return con_base(estado, [&](almacen::Base& base) {
        return pos::cerrar_inventario(base, terminal, inventario_id, instante);
    });
}

// The document carries its own terminal and instant: no `ahora` is taken.
Resultado<std::string> registrar_merma(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const Merma merma, args.leer<Merma>("merma"));
    return con_base(estado, [&](almacen::Base& base) { return pos::registrar_merma(base, merma); });
}

Resultado<std::string> mermas_recientes(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::int64_t limite, args.leer<std::int64_t>("limite"));
    return con_base(estado, [&](almacen::Base& base) { return pos::mermas_recientes(base, limite); });
}

Resultado<std::string> kardex(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string producto_id, args.leer<std::string>("productoId"));
    POS_ASIGNAR(const std::int64_t limite, args.leer<std::int64_t>("limite"));
    return con_base(estado, [&](almacen::Base& base) { return pos::kardex(base, producto_id, limite); });
}

}  // namespace pos::comandos
