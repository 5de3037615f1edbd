#pragma once
// Special prices: rules that lower a product's price from a quantity on or at certain hours.
// The core only validates and stores them and hands them out with the product; the page
// decides which one applies to a sale line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "registros/producto.hpp"
#include "resultado.hpp"

namespace pos {

// A time of day written HH:MM, 00:00 to 23:59.
bool hora_valida(const std::optional<std::string>& hora);

// Replaces every special price of the product with `precios`, after checking them all
// against its list price. Queues no event.
Hecho guardar_precios_especiales(almacen::Base& base, std::string_view producto_id,
                                 const std::vector<PrecioEspecial>& precios);

// Fills `preciosEspeciales` of each product with its stored rules: quantity rules first.
Hecho cargar_precios_especiales(almacen::Base& base, std::vector<Producto>& productos);

}  // namespace pos
