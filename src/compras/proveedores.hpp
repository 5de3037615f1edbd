#pragma once
// Suppliers: the short list of those the store buys from, created from the purchases screen
// when a new name is typed. Nothing but the id is unique, and no supplier is ever deleted.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "registros/compras.hpp"
#include "resultado.hpp"

namespace pos {

// Inserts an active supplier with its name and RUT trimmed (a blank RUT is none), created at
// `instante`; queues no event.
Resultado<Proveedor> crear_proveedor(almacen::Base& base, std::string_view nombre,
                                     const std::optional<std::string>& rut, std::string_view instante);

// The active suppliers, by the bytes of their names.
Resultado<std::vector<Proveedor>> listar_proveedores(almacen::Base& base);

// Sets the days from order to delivery (0 or more) and the days of sales an order covers (1
// or more) that the suggested orders use; inactive suppliers too. One statement, no event.
Hecho ajustar_proveedor(almacen::Base& base, std::string_view proveedor_id, std::int64_t plazo_entrega,
                        std::int64_t dias_cobertura);

}  // namespace pos
