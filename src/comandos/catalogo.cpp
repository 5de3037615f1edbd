/*
 * Turns the page's catalogue requests into calls to the core functions of the same name. Each
 * command reads its arguments first and returns at the first bad one, before the database lock is
 * requested. con_base then runs the core call under the lock and writes the reply after releasing
 * it. The pos:: prefix is needed: inside this namespace the bare name would find the command
 * itself.
 */
#include "comandos/catalogo.hpp"

#include <vector>

#include "catalogo/categorias.hpp"
#include "catalogo/packs.hpp"
#include "catalogo/precios.hpp"
#include "catalogo/productos.hpp"
#include "catalogo/promociones.hpp"
#include "plataforma/reloj.hpp"
#include "ventas/busqueda.hpp"

namespace pos::comandos {

// No instant is passed on here, unlike in the change command below.
Resultado<std::string> crear_producto(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    POS_ASIGNAR(const NuevoProducto producto, args.leer<NuevoProducto>("producto"));
    return con_base(estado, [&](almacen::Base& base) { return pos::crear_producto(base, terminal, producto); });
}

// Product id and changes travel as separate arguments, so the id to change is the one under "id".
Resultado<std::string> modificar_producto(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    POS_ASIGNAR(const std::string id, args.leer<std::string>("id"));
    POS_ASIGNAR(const CambiosProducto cambios, args.leer<CambiosProducto>("cambios"));
    // Taken before the lock, so the time is that of the request and does not include a wait for
    // the database.
    const std::string instante = ahora();
    return con_base(estado, [&](almacen::Base& base) {
        return pos::modificar_producto(base, terminal, id, cambios, instante);
    });
}

// The lock is released with the reply, so another command may run between this suggestion and the
// creation of a product.
Resultado<std::string> sugerir_codigo(Estado& estado, const Argumentos&) {
    return con_base(estado, [](almacen::Base& base) { return pos::sugerir_codigo(base); });
}

// The department arrives as one record; the terminal and the instant are handed over beside it.
Resultado<std::string> guardar_departamento(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    POS_ASIGNAR(const DatosDepartamento departamento, args.leer<DatosDepartamento>("departamento"));
    const std::string instante = ahora();
    return con_base(estado, [&](almacen::Base& base) {
        return pos::guardar_departamento(base, terminal, departamento, instante);
    });
}

// The unnamed parameter stays because the dispatcher calls every synchronous command with the same
// two arguments.
Resultado<std::string> listar_departamentos(Estado& estado, const Argumentos&) {
    return con_base(estado, [](almacen::Base& base) { return pos::listar_departamentos(base); });
}

Resultado<std::string> listar_categorias(Estado& estado, const Argumentos&) {
    return con_base(estado, [](almacen::Base& base) { return pos::listar_categorias(base); });
}

// Follows the same steps as the department save: arguments, instant, then the core call under the
// lock.
Resultado<std::string> guardar_categoria(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    POS_ASIGNAR(const DatosCategoria categoria, args.leer<DatosCategoria>("categoria"));
    const std::string instante = ahora();
    return con_base(estado, [&](almacen::Base& base) {
        return pos::guardar_categoria(base, terminal, categoria, instante);
    });
}

// Takes neither terminal nor instant. The whole list goes down in one call, so the lock is held
// once for all the prices.
Resultado<std::string> guardar_precios_especiales(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string producto_id, args.leer<std::string>("productoId"));
    POS_ASIGNAR(const std::vector<PrecioEspecial> precios, args.leer<std::vector<PrecioEspecial>>("precios"));
    return con_base(estado, [&](almacen::Base& base) {
        return pos::guardar_precios_especiales(base, producto_id, precios);
    });
}

// The reply nests groups within promotions and products within groups, all read under one hold of
// the lock.
Resultado<std::string> listar_promociones(Estado& estado, const Argumentos&) {
    return con_base(estado, [](almacen::Base& base) { return pos::listar_promociones(base); });
}

// Only the reading of the arguments can fail here; the rules on name, price, groups and dates are
// checked in the core, whose text comes back as the error. A successful save answers "null".
Resultado<std::string> guardar_promocion(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    POS_ASIGNAR(const DatosPromocion promocion, args.leer<DatosPromocion>("promocion"));
    const std::string instante = ahora();
    return con_base(estado, [&](almacen::Base& base) {
        return pos::guardar_promocion(base, terminal, promocion, instante);
    });
}

// The key is "packId", in the page's spelling, and must match it exactly to be found.
Resultado<std::string> componentes_pack(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string pack_id, args.leer<std::string>("packId"));
    return con_base(estado, [&](almacen::Base& base) { return pos::componentes_pack(base, pack_id); });
}

// The components arrive as a full list beside the pack's id, and one instant covers them all.
Resultado<std::string> guardar_pack(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string terminal, args.leer<std::string>("terminal"));
    POS_ASIGNAR(const std::string pack_id, args.leer<std::string>("packId"));
    POS_ASIGNAR(const std::vector<ComponenteNuevo> componentes,
                args.leer<std::vector<ComponenteNuevo>>("componentes"));
    const std::string instante = ahora();
    return con_base(estado, [&](almacen::Base& base) {
        return pos::guardar_pack(base, terminal, pack_id, componentes, instante);
    });
}

// limite is not an optional kind, so a request without it is refused instead of getting a default.
Resultado<std::string> buscar_productos(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string texto, args.leer<std::string>("texto"));
    POS_ASIGNAR(const std::int64_t limite, args.leer<std::int64_t>("limite"));
    return con_base(estado, [&](almacen::Base& base) { return pos::buscar_productos(base, texto, limite); });
}

// Takes a single code and no limit, unlike the text search above.
Resultado<std::string> buscar_por_codigo(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string codigo, args.leer<std::string>("codigo"));
    return con_base(estado, [&](almacen::Base& base) { return pos::buscar_por_codigo(base, codigo); });
}

}  // namespace pos::comandos
