#pragma once
// Suggested purchase orders: for every active product that sold lately, the daily demand
// over the last 28 days, what the supplier's delivery time and the days an order covers need
// with half the delivery time's demand kept as safety, less the stock, grouped by the
// supplier the product was last bought from. Writes nothing.

#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "registros/compras.hpp"
#include "resultado.hpp"

namespace pos {

// The sales looked at are those of the local day `desde` and after; their units are always
// divided by 28, so the interface sends the day 28 days back. Suppliers by name, products
// never bought last; a supplier none of whose products needs ordering is left out.
Resultado<std::vector<PedidoSugerido>> pedidos_sugeridos(almacen::Base& base, std::string_view desde);

// Every product's last supplier read on `otra`, for the command connection's memo.
Resultado<almacen::Adopcion> precargar_pedidos_sugeridos(almacen::Base& otra);

}  // namespace pos
