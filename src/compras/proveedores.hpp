#pragma once
// Suppliers: the short list of those the store buys from, created from the purchases screen
// when a new name is typed. Nothing but the id is unique, and no supplier is ever deleted.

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

}  // namespace pos
