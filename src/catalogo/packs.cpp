/*
 * Reads and replaces the recipes that turn a product into a pack. Whether a product is a pack is
 * not stored as a flag: it follows from having rows in pack_componentes. Saving checks the whole
 * new recipe before the transaction that deletes the old rows, inserts the new ones and queues the
 * event. Recipes stay one level deep because the save looks both ways, at the components and at
 * the pack itself.
 */
#include "catalogo/packs.hpp"

#include <set>

#include <nlohmann/json.hpp>

#include "almacen/bandeja.hpp"

namespace pos {

Resultado<std::vector<EntradaReceta>> receta_pack(almacen::Base& base, std::string_view pack_id) {
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::int64_t>(
                                "SELECT componente_id, cantidad FROM pack_componentes WHERE pack_id = ?1", pack_id)));
    std::vector<EntradaReceta> receta;
    receta.reserve(filas.size());
    for (auto& [componente, cantidad] : filas) receta.push_back({std::move(componente), cantidad});
    return receta;
}

Resultado<bool> es_pack(almacen::Base& base, std::string_view producto_id) {
    return base.valor<bool>("SELECT EXISTS (SELECT 1 FROM pack_componentes WHERE pack_id = ?1)", producto_id);
}

// Stock comes from suma_stock for the component's own identifier, and is not divided by the
// quantity the pack needs.
Resultado<std::vector<ComponentePack>> componentes_pack(almacen::Base& base, std::string_view pack_id) {
    // A component is never a pack, so its own ledger is its stock.
    POS_ASIGNAR(auto filas,
                (base.filas<std::string, std::string, std::string, std::int64_t, std::int64_t>(
                    "SELECT p.id, p.codigo, p.nombre, pc.cantidad,"
                    " suma_stock(p.id)"
                    " FROM pack_componentes pc JOIN productos p ON p.id = pc.componente_id"
                    " WHERE pc.pack_id = ?1 ORDER BY p.nombre",
                    pack_id)));
    std::vector<ComponentePack> componentes;
    componentes.reserve(filas.size());
    for (auto& [id, codigo, nombre, cantidad, stock] : filas) {
        componentes.push_back({std::move(id), std::move(codigo), std::move(nombre), cantidad, stock});
    }
    return componentes;
}

Hecho guardar_pack(almacen::Base& base, std::string_view terminal, std::string_view pack_id,
                   const std::vector<ComponenteNuevo>& componentes, std::string_view instante) {
    POS_ASIGNAR(const bool existe, base.valor<bool>("SELECT EXISTS (SELECT 1 FROM productos WHERE id = ?1)", pack_id));
    if (!existe) return fallo("El producto no existe");

    // The set holds views into `componentes`, which outlives it, so no identifier is copied.
    std::set<std::string_view> vistos;
    for (const ComponenteNuevo& c : componentes) {
        // Quantities of 1 or more also matter to the stock expression in productos.cpp, which
        // divides by them; a zero would give NULL in SQLite.
        if (c.cantidad < 1) return fallo("La cantidad de cada componente debe ser mayor que cero");
        if (c.productoId == pack_id) return fallo("Un pack no puede contenerse a sí mismo");
        if (!vistos.insert(c.productoId).second) return fallo("Hay un componente repetido");
        POS_ASIGNAR(const bool otro_pack, es_pack(base, c.productoId));
        if (otro_pack) return fallo("Un componente no puede ser otro pack");
    }
    // This is the other half of the one-level rule. If A contains B, giving B a recipe with C
    // would nest two levels, although C itself is no pack.
    POS_ASIGNAR(const bool es_componente,
                base.valor<bool>("SELECT EXISTS (SELECT 1 FROM pack_componentes WHERE componente_id = ?1)", pack_id));
    // Emptying the recipe is always allowed, also for a product that is a component.
    if (es_componente && !componentes.empty()) {
        return fallo("Este producto es componente de otro pack: no puede ser pack");
    }

    return almacen::transaccion(base, [&]() -> Hecho {
        // Old rows go first, so components dropped from the new list disappear and the ones kept
        // can be inserted again.
        POS_PROPAGAR(base.ejecutar("DELETE FROM pack_componentes WHERE pack_id = ?1", pack_id));
        // Starting from an explicit array makes an emptied recipe travel as [] and not as null.
        nlohmann::json lista = nlohmann::json::array();
        for (const ComponenteNuevo& c : componentes) {
            auto r = base.ejecutar(
                "INSERT INTO pack_componentes (pack_id, componente_id, cantidad) VALUES (?1, ?2, ?3)", pack_id,
                c.productoId, c.cantidad);
            // In practice the foreign key of a component that names no product.
            if (!r) return fallo("Uno de los componentes no existe");
            lista.push_back({{"productoId", c.productoId}, {"cantidad", c.cantidad}});
        }
        const nlohmann::json cuerpo = {{"packId", std::string(pack_id)}, {"componentes", std::move(lista)}};
        return almacen::encolar_evento(base, "pack.guardado", 1, terminal, instante, cuerpo);
    });
}

}  // namespace pos
