#pragma once
// The critical products: those whose stock matters most or is most likely wrong. The best
// sellers that make up the first 80 % of the sales since a day (class A), those with
// shrinkage since that day, and those whose ledger stock is below zero. Computed on demand.

#include <cstdint>
#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "registros/inventario.hpp"
#include "resultado.hpp"

namespace pos {

// Active products only, each once under its strongest reason, by reason and name; at most
// `limite` (a negative limit is no limit).
Resultado<std::vector<ProductoCritico>> productos_criticos(almacen::Base& base, std::string_view desde,
                                                           std::int64_t limite);

}  // namespace pos
