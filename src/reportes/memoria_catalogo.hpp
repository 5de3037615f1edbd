#pragma once
// The catalogue as the reports join it, kept in memory with the command connection: every
// product by identifier with the columns the reports read. Products change one row at a time
// (the product editor, a purchase's reference cost), so the rows this connection changes are
// read again by rowid before the next answer (a rollback's too); another connection's write
// drops it, and a value of a kind the reports would refuse keeps it from answering: the
// reports then ask SQL.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "almacen/base.hpp"
#include "resultado.hpp"

namespace pos {

struct ProductoCatalogo {
    std::string codigo, nombre, unidad;
    std::optional<std::string> categoria_id;
    std::optional<std::int64_t> costo_referencia;
    bool activo = false;  // activo = 1
};

struct HashTexto {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Catalogo = std::unordered_map<std::string, ProductoCatalogo, HashTexto, std::equal_to<>>;

// Every product as the tables hold it now; null when the memo cannot answer (inside a
// transaction, while a statement writes, or on a value of an unexpected kind).
const Catalogo* catalogo_en_memoria(almacen::Base& base);

// Every category by id: its name and its department's, as the profit report joins them; null
// when the memo cannot answer.
struct NombresCategoria {
    std::string nombre;
    std::optional<std::string> departamento;
};
using Categorias = std::unordered_map<std::string, NombresCategoria, HashTexto, std::equal_to<>>;
const Categorias* categorias_en_memoria(almacen::Base& base);

// Changes whenever the memo's products do; pointers into it found at one version stay good
// while it holds.
std::uint64_t version_catalogo(almacen::Base& base);

struct LineasRecientes;

// The catalogue's entry of product `indice` of the lines memo (null: not in the catalogue),
// looked up once for as long as neither memo reads its tables again; `catalogo` is what
// catalogo_en_memoria just answered.
const ProductoCatalogo* ficha_reciente(almacen::Base& base, const LineasRecientes& memo, const Catalogo& catalogo,
                                       std::uint32_t indice);

// The catalogue and the recent sale lines read on `otra`, with each recent product's entry
// found there, for the command connection's memories.
Resultado<almacen::Adopcion> precargar_catalogo_y_lineas(almacen::Base& otra);

}  // namespace pos
