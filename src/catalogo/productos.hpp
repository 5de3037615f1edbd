#pragma once
// Products of the catalogue: reading them with their stock, creating and changing them, and
// the suggested next internal code. Stock is never stored: every read derives it from the
// ledger (and, for a pack, from its components' ledgers).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "registros/producto.hpp"
#include "resultado.hpp"

namespace pos {

// The stock of the product of the current row of the outer table `productos`: the plain sum
// of its ledger, or for a pack the smallest component stock divided by its quantity
// (integer division, truncated toward zero). Never NULL. Each ledger sum comes from the
// connection's memo (almacen/sumas_stock.hpp), registered by preparar_base.
std::string_view expresion_stock();

// "SELECT <the product columns> FROM productos": id, codigo, codigo_barras, nombre,
// precio_unitario, the stock, categoria_id, the pack test, unidad. Callers add their WHERE.
const std::string& consulta_productos();

// A Producto (special prices empty) from the current row of a statement that starts with
// the product columns.
Resultado<Producto> producto_de_fila(const almacen::Sentencia& fila);
// Every row of a prepared and bound statement of the product columns, in its order.
Resultado<std::vector<Producto>> productos_de_sentencia(almacen::Sentencia& sentencia);

// One product, active or not, with its stock; "Query returned no rows" for an unknown id.
Resultado<Producto> leer_producto(almacen::Base& base, std::string_view id);

// Whether a product other than `excluir` (any product when none) has the trimmed code.
Resultado<bool> codigo_ocupado(almacen::Base& base, std::string_view codigo,
                               std::optional<std::string_view> excluir);
// Trimmed; blank becomes none.
std::optional<std::string> normalizar_codigo_barras(const std::optional<std::string>& codigo_barras);
// None passes; a given identifier must name a category ("La categoría elegida no existe").
Hecho categoria_existe(almacen::Base& base, const std::optional<std::string>& categoria_id);
// The stored list price; none when the product does not exist.
Resultado<std::optional<std::int64_t>> precio_actual(almacen::Base& base, std::string_view id);

// The rules shared by creation and change: code, description, price.
Hecho validar_producto(std::string_view codigo, std::string_view nombre, std::int64_t precio);

// Creates the product (and its initial stock) and queues "producto.creado" at `creadoEn`.
Resultado<Producto> crear_producto(almacen::Base& base, std::string_view terminal, const NuevoProducto& producto);
// Replaces every editable field and queues "producto.modificado" at `instante`.
Resultado<Producto> modificar_producto(almacen::Base& base, std::string_view terminal, std::string_view id,
                                       const CambiosProducto& cambios, std::string_view instante);
// One above the largest all-digit code of 1 to 9 characters, "1" when there is none.
Resultado<std::string> sugerir_codigo(almacen::Base& base);

}  // namespace pos
