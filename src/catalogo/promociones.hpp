#pragma once
// Promotions: a price for a combination of products taken from ordered groups. The core
// validates, stores and lists them; the page applies them while it prices a sale.

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "almacen/base.hpp"
#include "registros/catalogo.hpp"
#include "resultado.hpp"

namespace pos {

// Every promotion, paused and expired ones too, by name; groups in saved order, each
// group's products by name.
Resultado<std::vector<Promocion>> listar_promociones(almacen::Base& base);

// Replaces the promotion with its groups and products as a whole and queues
// "promocion.guardada" at `instante`.
Hecho guardar_promocion(almacen::Base& base, std::string_view terminal, const DatosPromocion& promocion,
                        std::string_view instante);

// The `grupos` of the event body: trimmed names, product lists as received.
nlohmann::json grupos_a_json(const std::vector<DatosGrupo>& grupos);

}  // namespace pos
