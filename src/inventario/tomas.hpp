#pragma once
// Inventory counts ("tomas de inventario"): the shelves counted against the ledger. One count
// is open at a time in the whole database; each product counted keeps the ledger stock of
// the moment it was counted, and closing turns every difference into an 'ajuste_inventario'
// movement, shortages taken out of the cost layers and surpluses added at reference cost.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "almacen/base.hpp"
#include "registros/inventario.hpp"
#include "resultado.hpp"

namespace pos {

// Opens a count of scope "general" or "criticos" by the signed-in user at `instante`;
// answers its new id. One statement, no event.
Resultado<std::string> iniciar_inventario(almacen::Base& base, std::string_view terminal, std::string_view alcance,
                                          std::string_view instante);

// The open count with its counted products, latest counted first; none when no count is open.
Resultado<std::optional<InventarioAbierto>> inventario_abierto(almacen::Base& base);

// Records (or records again) the quantity found of a product in the open count, beside its
// ledger stock of now.
Hecho contar_inventario(almacen::Base& base, std::string_view inventario_id, std::string_view producto_id,
                        std::int64_t contado, std::string_view instante);

// Closes the count with its adjustments and "inventario.cerrado", in one transaction.
Resultado<CierreInventario> cerrar_inventario(almacen::Base& base, std::string_view terminal,
                                              std::string_view inventario_id, std::string_view instante);

// The value of the shortages of the counts closed on the local days `desde` to `hasta`,
// inclusive, as a positive number of pesos (shortages of unknown cost count nothing).
Resultado<std::int64_t> costo_faltantes(almacen::Base& base, std::string_view desde, std::string_view hasta);

}  // namespace pos
