/*
 * Runs promotion saving and listing against a test shop with three products and compares the
 * refusal texts, stored rows, listed JSON and emitted events. The fixture gives the products
 * readable names and wraps the save with a fixed register and instant. A builder supplies a valid
 * promotion that the tests alter before saving. Refused saves are judged by a snapshot of the shop
 * taken before and after, so a partial write shows up as a difference.
 */
#include "catalogo/promociones.hpp"

#include <gtest/gtest.h>

#include "apoyo/catalogo.hpp"
#include "apoyo/tienda.hpp"

namespace pos {
namespace {

constexpr const char* kInstante = "2025-03-09T10:00:00.000Z";

// The id is fixed, so two saves built here address the same promotion and the second replaces the
// first. The spaces around the name are deliberate: the listing and the events must show it
// trimmed to "Once".
DatosPromocion promocion(std::vector<DatosGrupo> grupos) {
    return DatosPromocion{"promo", "  Once  ", 1500, true, "2025-03-01", "2025-03-31", std::move(grupos)};
}

class Promociones : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* id : {"jugo", "galleta", "queque"}) tienda.producto(id);
        // Inactive on purpose: the saves and the listing below must accept a product that is
        // switched off.
        ASSERT_TRUE(base().ejecutar("UPDATE productos SET nombre = 'Jugo', activo = 0 WHERE id = 'jugo'"));
        ASSERT_TRUE(base().ejecutar("UPDATE productos SET nombre = 'Galleta' WHERE id = 'galleta'"));
        ASSERT_TRUE(base().ejecutar("UPDATE productos SET nombre = 'Queque' WHERE id = 'queque'"));
    }
    almacen::Base& base() { return tienda.base(); }
    Hecho guardar(const DatosPromocion& p) { return guardar_promocion(base(), "CAJA01", p, kInstante); }
    prueba::Tienda tienda;
};

// Cases follow the order of the checks. The second one breaks both price and groups and expects
// the price text, which pins that the price is looked at first.
TEST_F(Promociones, RechazosEnOrden) {
    // Starts from a fresh valid promotion on each call, so a change made for one case can't leak
    // into another.
    auto con = [](auto cambiar) {
        DatosPromocion p = promocion({{"Bebida", 1, {"jugo"}}});
        cambiar(p);
        return p;
    };
    struct Caso {
        DatosPromocion promocion;
        std::string error;
    };
    const Caso casos[] = {
        {con([](auto& p) { p.nombre = " x "; }), "Ponle un nombre a la promoción"},
        {con([](auto& p) { p.precio = 0; p.grupos.clear(); }), "El precio debe ser mayor que cero"},
        {con([](auto& p) { p.grupos.clear(); }), "Agrega al menos un grupo de productos"},
        {con([](auto& p) { p.grupos.push_back({" \t", 1, {"jugo"}}); }),
         "Cada grupo necesita nombre, cantidad y productos"},
        {con([](auto& p) { p.grupos[0].cantidad = 0; }), "Cada grupo necesita nombre, cantidad y productos"},
        {con([](auto& p) { p.grupos[0].productoIds.clear(); }), "Cada grupo necesita nombre, cantidad y productos"},
        {con([](auto& p) { p.desde = "2025-3-1"; }), "Fecha inválida"},
        {con([](auto& p) { p.desde = "2025/03/01"; }), "Fecha inválida"},
        {con([](auto& p) { p.desde = ""; }), "Fecha inválida"},
        {con([](auto& p) { p.desde.reset(); p.hasta = "2025-03-1a"; }), "Fecha inválida"},
        {con([](auto& p) { p.desde = "2025-03-02"; p.hasta = "2025-03-01"; }),
         "La fecha de término es anterior al inicio"},
        {con([](auto& p) { p.grupos.push_back({"Dulce", 1, {"galleta", "fantasma"}}); }),
         "Uno de los productos de la promoción no existe"},
    };
    // Taken before the refusals and compared after them. The last case matters most here: its
    // unknown product is the second one of the second group, so earlier parts of the promotion
    // could already have been written.
    const auto antes = tienda.volcado();
    for (const Caso& c : casos) {
        auto r = guardar(c.promocion);
        // Must stop the test on an accepted save, because the next line reads the error.
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(tienda.volcado(), antes);

    // Form alone is tested: one day, February 31st and only an end date pass.
    EXPECT_TRUE(guardar(con([](auto& p) { p.desde = "2025-03-01"; p.hasta = "2025-03-01"; })));
    // The start also has to stay before the default end, 2025-03-31, or the order check would
    // refuse it first.
    EXPECT_TRUE(guardar(con([](auto& p) { p.desde = "2025-02-31"; })));
    // The end lies before the instant of the save, and with no start there is nothing to compare
    // it with.
    EXPECT_TRUE(guardar(con([](auto& p) { p.desde.reset(); p.hasta = "2024-01-01"; })));
    // One character is enough for a group, while the promotion name " x " is refused above.
    EXPECT_TRUE(guardar(con([](auto& p) { p.grupos[0].nombre = "x"; })));
}

TEST_F(Promociones, GuardarReemplazaYListar) {
    ASSERT_TRUE(guardar(promocion({{" Bebida ", 1, {"jugo", "queque"}}, {"Dulce", 2, {"galleta"}}})));
    // Saved again with one group: only group 0 and its products stay; a repeated product is stored once.
    DatosPromocion una = promocion({{"Mixto", 3, {"queque", "galleta", "queque"}}});
    una.activa = false;
    una.desde.reset();
    ASSERT_TRUE(guardar(una));
    // These counts cover whole tables, so they must run before the second promotion is saved. The
    // first save asked for two groups and three products; the second leaves one group, order 0,
    // and two products from the list queque, galleta, queque.
    EXPECT_EQ(tienda.contar("SELECT COUNT(*) FROM promocion_grupos"), 1);
    EXPECT_EQ(tienda.contar("SELECT MAX(orden) FROM promocion_grupos"), 0);
    EXPECT_EQ(tienda.contar("SELECT COUNT(*) FROM promocion_productos"), 2);

    // Saved last but listed first, since "Almuerzo" sorts before "Once". Its missing dates must
    // come out as null.
    DatosPromocion otra{"p2", "Almuerzo", 3000, true, std::nullopt, std::nullopt, {{"Jugo", 1, {"jugo"}}}};
    ASSERT_TRUE(guardar(otra));

    auto lista = listar_promociones(base());
    ASSERT_TRUE(lista) << lista.error();
    // By name in byte order; an inactive product is listed too.
    EXPECT_EQ(registros::respuesta(*lista),
              R"([{"id":"p2","nombre":"Almuerzo","precio":3000,"activa":true,"desde":null,"hasta":null,)"
              R"("grupos":[{"nombre":"Jugo","cantidad":1,"productos":[)"
              R"({"id":"jugo","codigo":"C-jugo","nombre":"Jugo"}]}]},)"
              R"({"id":"promo","nombre":"Once","precio":1500,"activa":false,"desde":null,"hasta":"2025-03-31",)"
              R"("grupos":[{"nombre":"Mixto","cantidad":3,"productos":[)"
              R"({"id":"galleta","codigo":"C-galleta","nombre":"Galleta"},)"
              R"({"id":"queque","codigo":"C-queque","nombre":"Queque"}]}]}])");

    // One event per accepted save: two for "promo" and one for "p2".
    const auto eventos = prueba::eventos(base());
    ASSERT_EQ(eventos.size(), 3u);
    // The body carries the trimmed names, "Once" and "Bebida", with its keys in alphabetical
    // order, unlike the listing.
    EXPECT_EQ(eventos[0], (prueba::EventoGuardado{
                              "promocion.guardada", "CAJA01", kInstante,
                              R"({"activa":true,"desde":"2025-03-01","grupos":[{"cantidad":1,"nombre":"Bebida",)"
                              R"("productoIds":["jugo","queque"]},{"cantidad":2,"nombre":"Dulce",)"
                              R"("productoIds":["galleta"]}],"hasta":"2025-03-31","id":"promo","nombre":"Once",)"
                              R"("precio":1500})"}));
    // The event keeps the product list as it was sent, with queque twice, although the table holds
    // it once.
    EXPECT_EQ(eventos[1].cuerpo,
              R"({"activa":false,"desde":null,"grupos":[{"cantidad":3,"nombre":"Mixto",)"
              R"("productoIds":["queque","galleta","queque"]}],"hasta":"2025-03-31","id":"promo","nombre":"Once",)"
              R"("precio":1500})");
}

// A replacement that fails must leave the earlier groups and products in place, not a promotion
// emptied halfway.
TEST_F(Promociones, ProductoInexistenteDejaLaAnterior) {
    ASSERT_TRUE(guardar(promocion({{"Bebida", 1, {"jugo"}}, {"Dulce", 2, {"galleta"}}})));
    const auto antes = tienda.volcado();
    // Same id as the save above, so this would replace both groups if the product existed.
    auto r = guardar(promocion({{"Otro", 1, {"fantasma"}}}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Uno de los productos de la promoción no existe");
    EXPECT_EQ(tienda.volcado(), antes);
}

}  // namespace
}  // namespace pos
