/*
 * Checks which products productos_criticos lists, for what reason and in what order. Each test
 * builds its own store with sales, returns, shrinkages and stock movements, then compares pairs of
 * product and reason. A product has one reason, the first that holds of clase_a, mermas and
 * stock_negativo, and the list is ordered by reason and then by name. The date given is a local
 * day, so the second test fixes the time zone.
 */
#include "reportes/criticos.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "apoyo/documentos.hpp"
#include "apoyo/tienda.hpp"
#include "apoyo/zona_horaria.hpp"
#include "registros/marco.hpp"

namespace pos {
namespace {

using Listado = std::vector<std::pair<std::string, std::string>>;  // product, reason

// Turns the report into pairs that are easy to compare. A failed report throws, so it can't pass
// for an empty list. A limit of -1 lists everything.
Listado listar(prueba::Tienda& t, const std::string& desde, std::int64_t limite = -1) {
    auto r = productos_criticos(t.base(), desde, limite);
    if (!r) throw std::runtime_error(r.error());
    Listado l;
    for (const ProductoCritico& p : *r) l.emplace_back(p.productoId, p.razon);
    return l;
}

// Writes the shrinkage and its single line of one unit but no stock movement, so stock changes
// have to be added apart. That is how arroz below has a shrinkage and no negative stock.
void merma(prueba::Tienda& t, const std::string& id, const std::string& producto, const std::string& creada_en) {
    t.ejecutar("INSERT INTO mermas (id, terminal, motivo, creada_en) VALUES ('" + id + "', 'CAJA01', 'robo', '" +
               creada_en + "');"
               "INSERT INTO merma_lineas (id, merma_id, producto_id, cantidad, lote, ubicacion) VALUES ('" + id +
               "-l', '" + id + "', '" + producto + "', 1, 'sin lote', 'bodega principal')");
}

// Class A: while the sales before a product stay under 80 % of all, it is in.
TEST(Criticos, ClaseA) {
    struct Caso {
        const char* nombre;
        std::vector<std::pair<std::string, std::int64_t>> ventas;  // product, subtotal; negative for a return
        std::vector<std::string> clase_a;                         // by name
    };
    // First case traced: the total is 1000 and the mark 800. Before a there is 0, before b 500 and
    // before c 800, which isn't below the mark, so a and b are in. In the case of returns a nets 0
    // and c -100; both drop out before the total is taken, which leaves b alone.
    const Caso casos[] = {
        {"800 no es menos que 800", {{"a", 500}, {"b", 300}, {"c", 150}, {"d", 50}}, {"a", "b"}},
        {"el que cruza el 80 % entra", {{"a", 700}, {"b", 200}, {"c", 100}}, {"a", "b"}},
        {"uno solo", {{"a", 10}}, {"a"}},
        {"devuelto del todo", {{"a", 500}, {"a", -500}, {"b", 100}, {"c", 300}, {"c", -400}}, {"b"}},
        // Equal sums go by id: t1 comes before t2 and t3 and is the one inside.
        {"empates por id", {{"mayor", 700}, {"t2", 100}, {"t3", 100}, {"t1", 100}}, {"mayor", "t1"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A new store for each case, so sales don't add up from one to the next.
        prueba::Tienda t;
        int n = 0;
        for (const std::string p : {"a", "b", "c", "d", "mayor", "t1", "t2", "t3"}) t.producto(p);
        for (const auto& [producto, subtotal] : c.ventas) {
            // The sign chooses the document type and stays in the subtotal; the quantity is 1 for
            // a return too.
            prueba::documento(t, "v" + std::to_string(++n), subtotal < 0 ? "devolucion" : "venta",
                              "2025-03-07T12:00:00.000Z", {{producto, 1, subtotal}});
        }
        Listado esperado;
        for (const std::string& p : c.clase_a) esperado.emplace_back(p, "clase_a");
        EXPECT_EQ(listar(t, "2025-03-01"), esperado);
    }
}

TEST(Criticos, UnaRazonPorProductoEnSuOrden) {
    // Must live as long as the test: the days below are those of this zone.
    const prueba::ZonaHoraria santiago("America/Santiago");
    prueba::Tienda t;
    for (const std::string p : {"estrella", "zapallo", "arroz", "inactivo", "perdido", "viejo"}) t.producto(p);
    t.producto("queso", "kg");
    t.ejecutar("UPDATE productos SET activo = 0 WHERE id = 'inactivo'");

    // Sold since 7 March, local: 03:00 UTC is its midnight; a minute before is still the 6th.
    prueba::documento(t, "v1", "venta", "2025-03-07T03:00:00.000Z", {{"estrella", 1, 9000}, {"inactivo", 1, 9000}});
    // The largest sale, but on the 6th: it must not count from the 7th, nor weigh on the 80 % mark
    // there.
    prueba::documento(t, "v2", "venta", "2025-03-07T02:59:00.000Z", {{"viejo", 1, 50000}});
    // estrella gets the three reasons, sale, shrinkage and negative stock, and must appear once,
    // as clase_a.
    t.movimiento("estrella", -1);
    merma(t, "m1", "estrella", "2025-03-08T12:00:00.000Z");
    merma(t, "m2", "zapallo", "2025-03-08T12:00:00.000Z");
    merma(t, "m3", "arroz", "2025-03-08T12:00:00.000Z");
    merma(t, "m4", "viejo", "2025-03-07T02:00:00.000Z");
    t.movimiento("zapallo", -4);
    // The two movements cancel: a stock of 0 isn't negative, so perdido is never listed.
    t.movimiento("perdido", -1);
    t.movimiento("perdido", 1);
    t.movimiento("queso", -250);
    // Sold and below zero, but switched off: no reason brings it back.
    t.movimiento("inactivo", -3);

    EXPECT_EQ(listar(t, "2025-03-07"), (Listado{{"estrella", "clase_a"},
                                               {"arroz", "mermas"},
                                               {"zapallo", "mermas"},
                                               {"queso", "stock_negativo"}}));
    // The limit cuts the ordered list, so the weakest reasons go first; 0 gives an empty list and
    // no error.
    EXPECT_EQ(listar(t, "2025-03-07", 2), (Listado{{"estrella", "clase_a"}, {"arroz", "mermas"}}));
    EXPECT_TRUE(listar(t, "2025-03-07", 0).empty());
    // One day earlier viejo counts: the total is 68000 and the mark 54400. Before estrella there
    // are 50000, so it is in; before inactivo 59000, so it would be out even if active. estrella
    // is still listed ahead of viejo, by name and not by sales.
    EXPECT_EQ(listar(t, "2025-03-06"), (Listado{{"estrella", "clase_a"},
                                               {"viejo", "clase_a"},
                                               {"arroz", "mermas"},
                                               {"zapallo", "mermas"},
                                               {"queso", "stock_negativo"}}));
    // After every sale and shrinkage only the negative stock is left, at any date.
    EXPECT_EQ(listar(t, "2025-04-01"), (Listado{{"estrella", "stock_negativo"},
                                               {"queso", "stock_negativo"},
                                               {"zapallo", "stock_negativo"}}));

    // With a limit of 1 the row is estrella, first by name; queso is the second row of the
    // unlimited list below, where the unit kg is checked.
    auto queso = productos_criticos(t.base(), "2025-04-01", 1);
    ASSERT_TRUE(queso);
    EXPECT_EQ(registros::respuesta(*queso),
              R"([{"productoId":"estrella","codigo":"C-estrella","nombre":"Producto estrella","stock":-1,"razon":"stock_negativo","unidad":"u"}])");
    auto todos = productos_criticos(t.base(), "2025-04-01", -1);
    ASSERT_TRUE(todos);
    EXPECT_EQ(registros::respuesta(todos->at(1)),
              R"({"productoId":"queso","codigo":"C-queso","nombre":"Producto queso","stock":-250,"razon":"stock_negativo","unidad":"kg"})");
}

}  // namespace
}  // namespace pos
