#pragma once
// Packs: products made of other products. A product is a pack exactly while it has a
// recipe in pack_componentes; recipes are one level deep.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "registros/catalogo.hpp"
#include "resultado.hpp"

namespace pos {

struct EntradaReceta {
    std::string componente_id;
    std::int64_t cantidad = 0;
};

// The recipe of a pack, in no particular order; empty for any other identifier.
Resultado<std::vector<EntradaReceta>> receta_pack(almacen::Base& base, std::string_view pack_id);
// Whether the product has a recipe.
Resultado<bool> es_pack(almacen::Base& base, std::string_view producto_id);

// The pack's components with their current stock, by name.
Resultado<std::vector<ComponentePack>> componentes_pack(almacen::Base& base, std::string_view pack_id);
// Replaces the product's recipe (an empty list makes it an ordinary product again) and
// queues "pack.guardado" at `instante`.
Hecho guardar_pack(almacen::Base& base, std::string_view terminal, std::string_view pack_id,
                   const std::vector<ComponenteNuevo>& componentes, std::string_view instante);

}  // namespace pos
