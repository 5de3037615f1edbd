/*
 * Passes report requests to the database operations, one read per call inside `con_base`. No
 * command here takes the clock: the period comes wholly from the caller, so the same arguments
 * over the same data ask the same question.
 */
#include "comandos/reportes.hpp"

#include <cstdint>

#include "reportes/criticos.hpp"
#include "reportes/ganancias.hpp"
#include "reportes/resumen_dia.hpp"
#include "reportes/sugeridos.hpp"

namespace pos::comandos {

// The days go on unchecked: the operations compare them as texts.

Resultado<std::string> productos_criticos(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string desde, args.leer<std::string>("desde"));
    // Not checked here: zero or a negative limit goes on to the operation as it came.
    POS_ASIGNAR(const std::int64_t limite, args.leer<std::int64_t>("limite"));
    return con_base(estado, [&](almacen::Base& base) { return pos::productos_criticos(base, desde, limite); });
}

Resultado<std::string> resumen_dia(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string fecha, args.leer<std::string>("fecha"));
    return con_base(estado, [&](almacen::Base& base) { return pos::resumen_dia(base, fecha); });
}

Resultado<std::string> ganancias(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string desde, args.leer<std::string>("desde"));
    // Both ends come from the caller and their order is not compared here, so a `desde` later than
    // `hasta` still reaches the operation.
    POS_ASIGNAR(const std::string hasta, args.leer<std::string>("hasta"));
    return con_base(estado, [&](almacen::Base& base) { return pos::ganancias(base, desde, hasta); });
}

Resultado<std::string> pedidos_sugeridos(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string desde, args.leer<std::string>("desde"));
    return con_base(estado, [&](almacen::Base& base) { return pos::pedidos_sugeridos(base, desde); });
}

}  // namespace pos::comandos
