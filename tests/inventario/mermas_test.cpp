/*
 * Exercises the recording of stock write-offs and the two queries over them: the recent list and
 * the cost per range of days. One call to registrar_merma() writes the document, its lines, the
 * stock movements, the layer consumption and an event, and the tests read all five back. A refusal
 * must undo the lot, which is checked by comparing a dump of the database taken before with one
 * taken after. Costs come from the layers, so each test lays those down before it records
 * anything.
 */
#include "inventario/mermas.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "apoyo/catalogo.hpp"
#include "apoyo/tienda.hpp"
#include "apoyo/zona_horaria.hpp"
#include "registros/marco.hpp"

namespace pos {
namespace {

constexpr const char* kCreada = "2025-03-07T15:00:00.000Z";

// Line ids are derived from the document's, "m1-l1", "m1-l2" and so on, which lets a test find a
// document's layer consumption by prefix.
Merma merma_de(const std::string& id, const std::string& motivo,
               const std::vector<std::pair<std::string, std::int64_t>>& lineas, const std::string& creada = kCreada,
               std::optional<std::string> nota = std::nullopt) {
    Merma m{id, "CAJA01", motivo, std::move(nota), creada, {}};
    int n = 0;
    for (const auto& [producto, cantidad] : lineas) {
        m.lineas.push_back({id + "-l" + std::to_string(++n), producto, cantidad, "sin lote", "bodega principal"});
    }
    return m;
}

class Mermas : public ::testing::Test {
protected:
    template <class... C>
    std::vector<std::tuple<C...>> filas(const std::string& sql) {
        // A failed query throws, so it ends the test with the database's message instead of
        // passing for an empty result.
        auto f = t.base().filas<C...>(sql);
        if (!f) throw std::runtime_error(f.error());
        return *f;
    }
    prueba::Tienda t;
};

TEST_F(Mermas, RechazosSinHuella) {
    t.producto("p1");
    t.producto("pack");
    t.producto("c1");
    t.receta("pack", {{"c1", 2}});
    t.movimiento("p1", 10);
    struct Caso {
        Merma merma;
        const char* error;
    };
    // The third case breaks two rules, an unknown reason and no lines, and fixes which is answered
    // first. In the fifth, one line with quantity 0 refuses the whole document, the good line
    // included.
    const Caso casos[] = {
        {merma_de("m", "Vencido", {{"p1", 1}}), "Motivo de merma desconocido"},
        {merma_de("m", " vencido", {{"p1", 1}}), "Motivo de merma desconocido"},
        {merma_de("m", "perdida", {}), "Motivo de merma desconocido"},
        {merma_de("m", "robo", {}), "La merma necesita productos con cantidad"},
        {merma_de("m", "robo", {{"p1", 1}, {"p1", 0}}), "La merma necesita productos con cantidad"},
        {merma_de("m", "danado", {{"p1", 1}, {"pack", 1}}),
         "Los packs no tienen stock propio: registra la merma de sus componentes"},
        // Checked by the database at the line, after the layers were already touched: all undone.
        {merma_de("m", "otro", {{"p1", 1}, {"nada", 1}}), "FOREIGN KEY constraint failed"},
    };
    // Gives the last case something to undo: its p1 line draws on this layer before the line of
    // "nada" fails.
    t.capa("capa", "p1", 10, 1000);
    for (const Caso& c : casos) {
        const auto antes = t.volcado();
        auto r = registrar_merma(t.base(), c.merma);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(t.volcado(), antes) << c.error;
    }
    // The same identifier twice is the database's refusal too.
    ASSERT_TRUE(registrar_merma(t.base(), merma_de("m", "otro", {{"p1", 1}})));
    // Taken again because the write-off just accepted changed the database. That one could reuse
    // the id "m" because the refusals above had left no row with it.
    const auto antes = t.volcado();
    auto repetida = registrar_merma(t.base(), merma_de("m", "otro", {{"p1", 1}}));
    ASSERT_FALSE(repetida);
    EXPECT_EQ(repetida.error(), "UNIQUE constraint failed: mermas.id");
    EXPECT_EQ(t.volcado(), antes);
}

TEST_F(Mermas, CostoDesdeLasCapasEnOrden) {
    t.producto("p1", "u", 700);
    t.producto("k1", "kg");
    t.producto("s");
    t.movimiento("p1", 7);
    // Unit costs follow from the totals: 1000 / 2 = 500 in layer a and 3000 / 5 = 600 in layer b,
    // so the cost of a line shows which layers it drew on.
    t.capa("a", "p1", 2, 1000, "2025-01-01T00:00:00.000Z");
    t.capa("b", "p1", 5, 3000, "2025-02-01T00:00:00.000Z");
    t.capa("queso", "k1", 1000, 8000);
    // The user in temp.sesion is the one the write-off is expected to carry in usuario_id.
    t.ejecutar("INSERT INTO usuarios (id, nombre, rol, pin_hash, activo, creado_en, modificado_en)"
               " VALUES ('u1', 'Ana', 'supervisor', 'h', 1, 't', 't');"
               "INSERT INTO temp.sesion (usuario_id) VALUES ('u1');");

    // The same product on two lines is taken twice, in order: 2 of a (1000) and 2 of b (1200),
    // then 1 more of b (600); 250 grams of cheese at 8000 the kilo; a product of no known cost.
    auto r = registrar_merma(t.base(), merma_de("m1", "vencido", {{"p1", 4}, {"p1", 1}, {"k1", 250}, {"s", 1}}));
    ASSERT_TRUE(r) << r.error();
    // 2200 + 600 + 2000; the product without a known cost adds nothing.
    EXPECT_EQ(*r, 4800);

    using Linea = std::tuple<std::string, std::int64_t, std::optional<std::int64_t>, std::int64_t>;
    // The quantity is part of the join because p1 is on two lines: by document and product alone,
    // its two lines and two movements would pair up four ways. The cost of "s" stays null in its
    // line, which tells unknown from free.
    EXPECT_EQ((filas<std::string, std::int64_t, std::optional<std::int64_t>, std::int64_t>(
                  "SELECT l.producto_id, l.cantidad, l.costo, m.cantidad FROM merma_lineas l"
                  " JOIN movimientos_stock m ON m.documento_id = l.merma_id AND m.tipo = 'merma'"
                  " AND m.producto_id = l.producto_id AND -m.cantidad = l.cantidad ORDER BY l.rowid")),
              (std::vector<Linea>{{"p1", 4, 2200, -4}, {"p1", 1, 600, -1}, {"k1", 250, 2000, -250}, {"s", 1, std::nullopt, -1}}));
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM movimientos_stock WHERE tipo = 'merma' AND lote = 'sin lote'"
                       " AND ubicacion = 'bodega principal' AND ocurrido_en = '2025-03-07T15:00:00.000Z'"),
              4);
    // venta_linea_id holds the write-off's line ids here. The first line spans two layers and
    // leaves two rows, while "s" has no layer and leaves none.
    EXPECT_EQ((filas<std::string, std::int64_t, std::int64_t>(
                  "SELECT capa_id, cantidad, costo FROM consumos_capa WHERE venta_linea_id LIKE 'm1-%' ORDER BY rowid")),
              (std::vector{std::make_tuple(std::string("a"), std::int64_t{2}, std::int64_t{1000}),
                           std::make_tuple(std::string("b"), std::int64_t{2}, std::int64_t{1200}),
                           std::make_tuple(std::string("b"), std::int64_t{1}, std::int64_t{600}),
                           std::make_tuple(std::string("queso"), std::int64_t{250}, std::int64_t{2000})}));
    EXPECT_EQ((filas<std::string, std::string, std::optional<std::string>, std::string, std::string>(
                  "SELECT terminal, motivo, nota, creada_en, usuario_id FROM mermas")),
              (std::vector{std::make_tuple(std::string("CAJA01"), std::string("vencido"), std::optional<std::string>(),
                                           std::string(kCreada), std::string("u1"))}));
    // The event carries the total cost but not the cost of each line. The body is compared as
    // text, so key order counts.
    EXPECT_EQ(prueba::eventos(t.base()),
              (std::vector<prueba::EventoGuardado>{
                  {"merma.registrada", "CAJA01", kCreada,
                   R"({"costo":4800,"creadaEn":"2025-03-07T15:00:00.000Z","id":"m1","lineas":[)"
                   R"({"cantidad":4,"id":"m1-l1","lote":"sin lote","productoId":"p1","ubicacion":"bodega principal"},)"
                   R"({"cantidad":1,"id":"m1-l2","lote":"sin lote","productoId":"p1","ubicacion":"bodega principal"},)"
                   R"({"cantidad":250,"id":"m1-l3","lote":"sin lote","productoId":"k1","ubicacion":"bodega principal"},)"
                   R"({"cantidad":1,"id":"m1-l4","lote":"sin lote","productoId":"s","ubicacion":"bodega principal"}],)"
                   R"("motivo":"vencido","nota":null,"terminal":"CAJA01"})"}}));

    // Nothing known: the stock still moves and the cost is 0.
    auto sin_costo = registrar_merma(t.base(), merma_de("m2", "consumo_interno", {{"s", 2}}, kCreada, "para el café"));
    ASSERT_TRUE(sin_costo) << sin_costo.error();
    EXPECT_EQ(*sin_costo, 0);
    // One from m1 and two from m2, with no stock to begin with: a write-off may take the balance
    // below zero.
    EXPECT_EQ(t.stock("s"), -3);
    EXPECT_NE(prueba::eventos(t.base()).at(1).cuerpo.find(R"("costo":0,)"), std::string::npos);
    EXPECT_NE(prueba::eventos(t.base()).at(1).cuerpo.find(R"("nota":"para el café")"), std::string::npos);
}

TEST_F(Mermas, RecientesPrimeroYSumadas) {
    t.producto("p1");
    t.producto("p2");
    t.capa("c", "p1", 100, 10000);
    // The three are recorded out of date order on purpose, so that insertion order cannot pass for
    // the order by creation time.
    ASSERT_TRUE(registrar_merma(t.base(), merma_de("vieja", "robo", {{"p1", 2}, {"p2", 3}}, "2025-03-01T10:00:00.000Z")));
    ASSERT_TRUE(registrar_merma(t.base(), merma_de("nueva", "danado", {{"p1", 1}}, "2025-03-05T10:00:00.000Z")));
    ASSERT_TRUE(registrar_merma(t.base(), merma_de("media", "otro", {{"p2", 5}}, "2025-03-03T10:00:00.000Z")));

    auto todas = mermas_recientes(t.base(), -1);
    ASSERT_TRUE(todas) << todas.error();
    // In "vieja", 2 units of p1 at 100 give 200, while the 3 units of p2 count as units but have
    // no known cost.
    EXPECT_EQ(registros::respuesta(*todas),
              R"([{"id":"nueva","motivo":"danado","productos":1,"unidades":1,"costo":100,"creadaEn":"2025-03-05T10:00:00.000Z"},)"
              R"({"id":"media","motivo":"otro","productos":1,"unidades":5,"costo":0,"creadaEn":"2025-03-03T10:00:00.000Z"},)"
              R"({"id":"vieja","motivo":"robo","productos":2,"unidades":5,"costo":200,"creadaEn":"2025-03-01T10:00:00.000Z"}])");
    EXPECT_EQ(mermas_recientes(t.base(), 2)->size(), 2u);
    EXPECT_EQ(mermas_recientes(t.base(), 0)->size(), 0u);
}

// In Chile's zone a document of 01:30 UTC belongs to the previous local day.
TEST_F(Mermas, CostoPorDiaLocal) {
    const prueba::ZonaHoraria santiago("America/Santiago");
    t.producto("p1");
    t.capa("c", "p1", 100, 10000);
    // Chile is at UTC-3 on these dates, so a falls at 22:30 on the 7th, b at 00:00 on the 8th and
    // c a millisecond before midnight on the 6th.
    ASSERT_TRUE(registrar_merma(t.base(), merma_de("a", "robo", {{"p1", 1}}, "2025-03-08T01:30:00.000Z")));
    ASSERT_TRUE(registrar_merma(t.base(), merma_de("b", "robo", {{"p1", 2}}, "2025-03-08T03:00:00.000Z")));
    ASSERT_TRUE(registrar_merma(t.base(), merma_de("c", "robo", {{"p1", 4}}, "2025-03-07T02:59:59.999Z")));
    struct Caso {
        const char* desde;
        const char* hasta;
        std::int64_t costo;
    };
    // At 100 a unit the three cost 100, 200 and 400. Both ends of the range are included, and a
    // range that ends before it starts gives 0, not an error.
    const Caso casos[] = {
        {"2025-03-07", "2025-03-07", 100}, {"2025-03-08", "2025-03-08", 200}, {"2025-03-06", "2025-03-08", 700},
        {"2025-03-08", "2025-03-07", 0},   {"2025-03-09", "2025-03-31", 0},
    };
    for (const Caso& c : casos) {
        auto r = costo_mermas(t.base(), c.desde, c.hasta);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, c.costo) << c.desde << " " << c.hasta;
    }
}

}  // namespace
}  // namespace pos
