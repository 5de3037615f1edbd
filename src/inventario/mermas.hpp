#pragma once
// Shrinkage (mermas): stock that leaves without being sold, expired, damaged, stolen, used by
// the shop or lost otherwise. Each document takes its lines out of the ledger and the cost
// layers and is never changed afterwards.

#include <cstdint>
#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "registros/inventario.hpp"
#include "resultado.hpp"

namespace pos {

// Checks the document, then in one transaction writes it with its lines, their cost and
// stock movements and "merma.registrada", all at its own `creadaEn`. Answers the summed
// known cost of its lines.
Resultado<std::int64_t> registrar_merma(almacen::Base& base, const Merma& merma);

// The newest `limite` documents (a negative limit is no limit).
Resultado<std::vector<MermaReciente>> mermas_recientes(almacen::Base& base, std::int64_t limite);

// The summed known cost of the shrinkage recorded on the local days `desde` to `hasta`, inclusive.
Resultado<std::int64_t> costo_mermas(almacen::Base& base, std::string_view desde, std::string_view hasta);

}  // namespace pos
