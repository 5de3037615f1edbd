/*
 * Checks how the recipe of a pack is saved, read back and refused. Every test starts from the same
 * five products; one test sets the recipe with the store's own helper and the others save through
 * guardar, which fixes register and instant. Reads cover the raw recipe, the yes or no of being a
 * pack, and the component list with stock. The refusals share one dump of the store, which must be
 * unchanged after all of them.
 */
#include "catalogo/packs.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "apoyo/catalogo.hpp"
#include "apoyo/tienda.hpp"

namespace pos {
namespace {

class Packs : public ::testing::Test {
protected:
    // The names make the listing order telling: by id it would be a, b, c, and ignoring case it
    // would be Agua, bebida, Galleta. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        for (const char* id : {"pack", "a", "b", "c", "otro"}) tienda.producto(id);
        ASSERT_TRUE(base().ejecutar("UPDATE productos SET nombre = 'bebida' WHERE id = 'a'"));
        ASSERT_TRUE(base().ejecutar("UPDATE productos SET nombre = 'Galleta' WHERE id = 'b'"));
        ASSERT_TRUE(base().ejecutar("UPDATE productos SET nombre = 'Agua', unidad = 'kg', activo = 0 WHERE id = 'c'"));
    }
    almacen::Base& base() { return tienda.base(); }

    Hecho guardar(const std::string& pack, const std::vector<ComponenteNuevo>& componentes) {
        return guardar_pack(base(), "CAJA01", pack, componentes, "2025-03-09T10:00:00.000Z");
    }

    prueba::Tienda tienda;
};

TEST_F(Packs, RecetaYEsPack) {
    tienda.receta("pack", {{"a", 2}, {"b", 1}, {"c", 500}});
    auto receta = receta_pack(base(), "pack");
    ASSERT_TRUE(receta) << receta.error();
    std::vector<std::pair<std::string, std::int64_t>> pares;
    for (const auto& e : *receta) pares.emplace_back(e.componente_id, e.cantidad);
    // Sorting first keeps the comparison independent of the order in which receta_pack returns its
    // rows.
    std::sort(pares.begin(), pares.end());
    EXPECT_EQ(pares, (std::vector<std::pair<std::string, std::int64_t>>{{"a", 2}, {"b", 1}, {"c", 500}}));

    // Ids match exactly, with no trimming or case folding, and being a component does not make "a"
    // a pack. An unknown id gives false and an empty recipe, not an error.
    const std::pair<const char*, bool> casos[] = {{"pack", true}, {"a", false}, {"nadie", false}, {"PACK", false},
                                                 {" pack", false}};
    for (const auto& [id, esperado] : casos) {
        auto r = es_pack(base(), id);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, esperado) << id;
        auto lista = receta_pack(base(), id);
        ASSERT_TRUE(lista);
        EXPECT_EQ(lista->empty(), !esperado) << id;
    }
}

TEST_F(Packs, GuardarYListarConStock) {
    // The two rows add up to 7 - 2 = 5, the stock listed for "a". It is the component's own stock,
    // not divided by the 2 units a pack takes; "b" and "c" have no rows and show 0.
    tienda.movimiento("a", 7);
    tienda.movimiento("a", -2, "venta");
    ASSERT_TRUE(guardar("pack", {{"a", 2}, {"b", 1}, {"c", 250}}));
    auto lista = componentes_pack(base(), "pack");
    ASSERT_TRUE(lista) << lista.error();
    // Byte order of names: upper case first; inactive components are listed too.
    EXPECT_EQ(registros::respuesta(*lista),
              R"([{"productoId":"c","codigo":"C-c","nombre":"Agua","cantidad":250,"stock":0},)"
              R"({"productoId":"b","codigo":"C-b","nombre":"Galleta","cantidad":1,"stock":0},)"
              R"({"productoId":"a","codigo":"C-a","nombre":"bebida","cantidad":2,"stock":5}])");

    // The same list again leaves the same rows and queues a second event; an empty list
    // ends the pack and is allowed even though it is queued with no components.
    ASSERT_TRUE(guardar("pack", {{"a", 2}, {"b", 1}, {"c", 250}}));
    // Three rows, not six: a save replaces the earlier recipe instead of adding to it.
    EXPECT_EQ(tienda.contar("SELECT COUNT(*) FROM pack_componentes"), 3);
    ASSERT_TRUE(guardar("pack", {}));
    EXPECT_FALSE(*es_pack(base(), "pack"));
    EXPECT_TRUE(componentes_pack(base(), "pack")->empty());
    EXPECT_TRUE(componentes_pack(base(), "nadie")->empty());

    const auto eventos = prueba::eventos(base());
    ASSERT_EQ(eventos.size(), 3u);
    EXPECT_EQ(eventos[0], (prueba::EventoGuardado{
                              "pack.guardado", "CAJA01", "2025-03-09T10:00:00.000Z",
                              R"({"componentes":[{"cantidad":2,"productoId":"a"},{"cantidad":1,"productoId":"b"},)"
                              R"({"cantidad":250,"productoId":"c"}],"packId":"pack"})"}));
    EXPECT_EQ(eventos[2].cuerpo, R"({"componentes":[],"packId":"pack"})");
}

TEST_F(Packs, RechazosEnOrden) {
    tienda.receta("otro", {{"b", 1}});  // "otro" is a pack, "b" a component
    struct Caso {
        std::string pack;
        std::vector<ComponenteNuevo> componentes;
        std::string error;
    };
    // Some cases break two rules to fix which message wins. A zero quantity outranks both a
    // repeated component and a pack holding itself, even when the zero comes second. The repeated
    // "a" is found although "c" stands between the two.
    const Caso casos[] = {
        {"nadie", {}, "El producto no existe"},
        {"pack", {{"a", 1}, {"a", 0}}, "La cantidad de cada componente debe ser mayor que cero"},
        {"pack", {{"a", 0}, {"pack", 1}}, "La cantidad de cada componente debe ser mayor que cero"},
        {"pack", {{"a", 1}, {"pack", 1}}, "Un pack no puede contenerse a sí mismo"},
        {"pack", {{"a", 1}, {"c", 1}, {"a", 2}}, "Hay un componente repetido"},
        {"pack", {{"a", 1}, {"otro", 1}}, "Un componente no puede ser otro pack"},
        {"b", {{"a", 1}}, "Este producto es componente de otro pack: no puede ser pack"},
        {"pack", {{"a", 1}, {"fantasma", 1}}, "Uno de los componentes no existe"},
    };
    // With a recipe already stored, a refusal that had removed the old rows before failing would
    // show up in the dump.
    ASSERT_TRUE(guardar("pack", {{"c", 3}}));
    const auto antes = tienda.volcado();
    for (const Caso& c : casos) {
        auto r = guardar(c.pack, c.componentes);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(tienda.volcado(), antes);
    // A component may still have its (empty) recipe saved.
    EXPECT_TRUE(guardar("b", {}));
}

}  // namespace
}  // namespace pos
