#pragma once
// The daily summary: the sales and returns of one local calendar day, their totals, by
// payment medium and by local hour, and the products that brought in the most. Read-only.

#include <string_view>

#include "almacen/base.hpp"
#include "registros/reportes.hpp"
#include "resultado.hpp"

namespace pos {

// `fecha` is not checked: a text that is no day gives zeros and empty lists.
Resultado<ResumenDia> resumen_dia(almacen::Base& base, std::string_view fecha);

}  // namespace pos
