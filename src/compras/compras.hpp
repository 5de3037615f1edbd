#pragma once
// Purchases: the goods that arrive with their supplier's document. The core re-checks the
// declared totals against the lines, then records the purchase in one transaction: its
// lines, the stock that comes in, the cost layers that later cost each sale, every product's
// reference cost, the money taken from the till when it was paid from there, and
// "compra.registrada". A purchase is written once and never changes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "registros/compras.hpp"
#include "resultado.hpp"

namespace pos {

// Checks the purchase, then writes it stamped with its own terminal and `creadaEn`.
Hecho registrar_compra(almacen::Base& base, const Compra& compra);

// The newest `limite` purchases with their supplier's name (a negative limit is no limit).
Resultado<std::vector<CompraReciente>> compras_recientes(almacen::Base& base, std::int64_t limite);

}  // namespace pos
