#pragma once
// The two product searches of the sale screen. Both return only active products, each with
// its stock and its special prices, ready to be priced. The free-text search picks its rows
// from the catalogue's folded names kept in memory with the connection, and runs its query
// instead whenever the memory could not give exactly the query's answer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "registros/producto.hpp"
#include "resultado.hpp"

namespace pos {

// `texto` with backslash, "%" and "_" escaped for LIKE ... ESCAPE '\'.
std::string escapar_like(std::string_view texto);

// Products whose folded name holds every word of `texto`, or whose folded code starts with
// the whole folded `texto`; by name, at most `limite` (a negative one is no limit).
Resultado<std::vector<Producto>> buscar_productos(almacen::Base& base, std::string_view texto, std::int64_t limite);

// Products whose internal code or barcode is exactly the trimmed `codigo`: an exact code
// first, then by name.
Resultado<std::vector<Producto>> buscar_por_codigo(almacen::Base& base, std::string_view codigo);

// The folded names of the catalogue read on `otra` (sin_tildes registered on it), for the
// command connection's memo.
Resultado<almacen::Adopcion> precargar_busqueda(almacen::Base& otra);

}  // namespace pos
