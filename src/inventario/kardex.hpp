#pragma once
// The kardex: the stock card of one product, its movements newest first with the balance
// after each, the document each came from and its cost, beside the stock, what the cost
// layers still value and the product's last known unit cost. Read-only.

#include <cstdint>
#include <string_view>

#include "almacen/base.hpp"
#include "registros/inventario.hpp"
#include "resultado.hpp"

namespace pos {

// The newest `limite` movements (a negative limit is no limit). An unknown product has
// zeros, nulls and no movements.
Resultado<Kardex> kardex(almacen::Base& base, std::string_view producto_id, std::int64_t limite);

}  // namespace pos
