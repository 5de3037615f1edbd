#pragma once
// The profit report of a range of local calendar days: the net of VAT of the sales against
// the cost taken out of the cost layers when each line was sold, by day, by product and by
// category, what had no known cost, and beside it the period's petty-cash expenses,
// shrinkage and count shortfalls. Read-only.

#include <string_view>

#include "almacen/base.hpp"
#include "registros/reportes.hpp"
#include "resultado.hpp"

namespace pos {

// `desde` and `hasta` are both included and not checked: texts that hold no day give zeros.
Resultado<Ganancias> ganancias(almacen::Base& base, std::string_view desde, std::string_view hasta);

}  // namespace pos
