/*
 * Checks how stock cost is kept in layers, each holding a remaining quantity and the total cost of
 * that quantity. consumir_capas takes from the layers of one product, batch and location, oldest
 * first, recording a consumption row for each layer used and returning the cost of the sale line.
 * agregar_capa brings stock in, either as a new layer per entry or merged into the oldest layer
 * for average costing, and costeo_promedio reads which of the two is configured. Later sales
 * depend on what earlier calls left in the layers, so the order of calls within a test matters.
 */
#include "ventas/costos.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "apoyo/tienda.hpp"

namespace pos {
namespace {

using prueba::Tienda;

// A layer to be stored before a case runs. The cost is for the whole quantity, not per unit: {"a",
// 3, 1000} is three units that cost 1000 together. Layers that leave out the date share one
// instant, which the tie-break case needs.
struct Capa {
    std::string id;
    std::int64_t cantidad, costo;
    std::string creada_en = "2025-01-01T00:00:00.000Z";
};

// What a layer still holds after a call. The comparison operator lets whole vectors be checked at
// once.
struct Restante {
    std::string id;
    std::int64_t cantidad, costo;
    bool operator==(const Restante&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Restante. A failure then prints, for example, a:2/667.
void PrintTo(const Restante& r, std::ostream* os) { *os << r.id << ":" << r.cantidad << "/" << r.costo; }

// Reads the layers of all products and batches, sorted by id and not by age, so expected lists
// must be written in id order.
std::vector<Restante> restantes(Tienda& t) {
    auto filas = t.base().filas<std::string, std::int64_t, std::int64_t>(
        "SELECT id, cantidad_restante, costo_restante FROM capas_costo ORDER BY id");
    std::vector<Restante> out;
    for (auto& [id, c, k] : *filas) out.push_back({id, c, k});
    return out;
}

// Computes first × second / third, rounded to the nearest integer with halves going away from
// zero: 5 × 1 / 2 = 2.5 gives 3, and -2.5 gives -3. Results beyond 64 bits stop at the nearest end
// of the range, and 0 / 0 gives 0.
TEST(MontoProporcional, RedondeaLejosDeCeroYSatura) {
    EXPECT_EQ(monto_proporcional(1000, 1, 3), 333);
    EXPECT_EQ(monto_proporcional(5, 1, 2), 3);
    EXPECT_EQ(monto_proporcional(-5, 1, 2), -3);
    EXPECT_EQ(monto_proporcional(std::numeric_limits<std::int64_t>::max(), 3, 1), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(monto_proporcional(std::numeric_limits<std::int64_t>::min(), 3, 1), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(monto_proporcional(0, 0, 0), 0);  // not a number
}

TEST(ConsumirCapas, Casos) {
    struct Caso {
        const char* nombre;
        std::vector<Capa> capas;
        // Price for one unit, used for the quantity the layers do not cover. For "kg" the quantity
        // counts thousandths: 1990 × 250 / 1000 = 497.5, rounded to 498.
        std::optional<std::int64_t> costo_referencia;
        std::string unidad;
        std::int64_t cantidad;
        std::optional<std::int64_t> costo;  // none: unknown
        std::vector<Restante> quedan;
        // Expected consumption rows: one per layer actually drawn from, none for quantity covered
        // by the reference cost or for a quantity of 0.
        std::int64_t consumos;
    };
    // Two traces: with {"a", 2, 1000} and reference 600, selling 3 costs 1000 for the layer plus
    // 600 for the missing unit, 1600. With "a" older than "b", selling 3 takes all of "a" for 100
    // and half of "b" for 300 × 1 / 2 = 150, 250 in total. An unknown cost results only when there
    // is neither a layer nor a reference; a partly covered sale without reference costs what its
    // layers cost.
    const Caso casos[] = {
        {"parcial redondea", {{"a", 3, 1000}}, std::nullopt, "u", 1, 333, {{"a", 2, 667}}, 1},
        {"la mitad se aleja de cero", {{"a", 2, 5}}, std::nullopt, "u", 1, 3, {{"a", 1, 2}}, 1},
        {"capa entera sin aritmetica", {{"a", 3, 1000}}, std::nullopt, "u", 3, 1000, {{"a", 0, 0}}, 1},
        {"lo no cubierto a costo de referencia", {{"a", 2, 1000}}, 600, "u", 3, 1600, {{"a", 0, 0}}, 1},
        {"kilos sin capas a costo de referencia", {}, 1990, "kg", 250, 498, {}, 0},
        {"sin referencia el resto no cuesta", {{"a", 2, 400}}, std::nullopt, "u", 5, 400, {{"a", 0, 0}}, 1},
        {"nada conocido", {}, std::nullopt, "u", 4, std::nullopt, {}, 0},
        {"cantidad cero", {{"a", 2, 400}}, std::nullopt, "u", 0, 0, {{"a", 2, 400}}, 0},
        {"la mas antigua primero",
         {{"b", 2, 300, "2025-01-02T00:00:00.000Z"}, {"a", 2, 100, "2025-01-01T00:00:00.000Z"}},
         std::nullopt, "u", 3, 250, {{"a", 0, 0}, {"b", 1, 150}}, 2},
        {"mismo instante: menor id primero",
         {{"b", 1, 700}, {"a", 1, 100}}, std::nullopt, "u", 1, 100, {{"a", 0, 0}, {"b", 1, 700}}, 1},
        {"capas agotadas no cuentan", {{"a", 0, 0}, {"b", 4, 800}}, std::nullopt, "u", 1, 200,
         {{"a", 0, 0}, {"b", 3, 600}}, 1},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Tienda t;
        t.producto("p", caso.unidad, caso.costo_referencia);
        for (const Capa& c : caso.capas) t.capa(c.id, "p", c.cantidad, c.costo, c.creada_en);
        // Layers of another product or another batch are never touched.
        t.producto("otro");
        t.capa("z-otro", "otro", 5, 500);
        // Older than the layers of the cases, so it would be drawn first if the batch were not
        // part of the selection. Both "z-" ids sort last, which lets them be appended to the
        // expected list below.
        t.capa("z-lote", "p", 5, 500, "2024-01-01T00:00:00.000Z", "lote 7");

        auto r = consumir_capas(t.base(), "linea-1", "p", caso.cantidad, "sin lote", "bodega principal");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, caso.costo);
        auto quedan = caso.quedan;
        quedan.push_back({"z-lote", 5, 500});
        quedan.push_back({"z-otro", 5, 500});
        EXPECT_EQ(restantes(t), quedan);
        EXPECT_EQ(t.contar("SELECT COUNT(*) FROM consumos_capa WHERE venta_linea_id = 'linea-1'"), caso.consumos);
        // The same count without the filter shows that no row was written under another sale line.
        EXPECT_EQ(t.contar("SELECT COUNT(*) FROM consumos_capa"), caso.consumos);
    }
}

// Each sale is priced from what the layer still holds, not from its original cost, so rounding
// carries over: 1000 - 333 = 667, then 667 - 334 = 333 for the last unit. The parts add up to
// exactly 1000.
TEST(ConsumirCapas, ElRedondeoNoPierdePesos) {
    Tienda t;
    t.producto("p");
    t.capa("a", "p", 3, 1000);
    EXPECT_EQ(**consumir_capas(t.base(), "l1", "p", 1, "sin lote", "bodega principal"), 333);
    EXPECT_EQ(**consumir_capas(t.base(), "l2", "p", 1, "sin lote", "bodega principal"), 334);  // 667 × 1 / 2
    EXPECT_EQ(**consumir_capas(t.base(), "l3", "p", 1, "sin lote", "bodega principal"), 333);  // the whole rest
    EXPECT_EQ(t.contar("SELECT SUM(costo) FROM consumos_capa WHERE capa_id = 'a'"), 1000);
    EXPECT_EQ(restantes(t), (std::vector<Restante>{{"a", 0, 0}}));
}

TEST(ConsumirCapas, CostoQueNoCabeSeRechaza) {
    Tienda t;
    // Three units at nearly half the 64-bit maximum do not fit. The sale is refused rather than
    // recorded at a capped cost.
    t.producto("p", "u", std::numeric_limits<std::int64_t>::max() / 2);
    auto r = consumir_capas(t.base(), "l1", "p", 3, "sin lote", "bodega principal");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kCostoFueraDeRango);
}

// A missing setting, other case or a trailing space all count as not average.
TEST(CosteoPromedio, SoloElTextoExacto) {
    const std::pair<std::optional<std::string>, bool> casos[] = {
        {std::nullopt, false}, {"promedio", true}, {"Promedio", false}, {"promedio ", false}, {"fifo", false},
    };
    for (const auto& [valor, esperado] : casos) {
        Tienda t;
        if (valor) t.configurar("metodo_costeo", *valor);
        auto r = costeo_promedio(t.base());
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, esperado) << valor.value_or("(sin fila)");
    }
}

// Fixes product, origin, document, batch and location, so that entries differ only in quantity,
// cost and instant unless a test changes a field.
NuevaCapa entrada(std::int64_t cantidad, std::int64_t costo, const std::string& instante = "2025-02-01T00:00:00.000Z") {
    return NuevaCapa{"p", "compra", "compra-2", "sin lote", "bodega principal", instante, cantidad, costo};
}

TEST(AgregarCapa, FifoUnaCapaPorEntrada) {
    Tienda t;
    t.producto("p");
    ASSERT_TRUE(agregar_capa(t.base(), entrada(10, 1000), false));
    ASSERT_TRUE(agregar_capa(t.base(), entrada(10, 1400, "2025-02-02T00:00:00.000Z"), false));
    // Entries of zero or negative quantity succeed without creating a layer, hence the two rows
    // expected below.
    ASSERT_TRUE(agregar_capa(t.base(), entrada(0, 50), false));
    ASSERT_TRUE(agregar_capa(t.base(), entrada(-3, 50), false));
    auto filas = t.base().filas<std::string, std::string, std::string, std::int64_t, std::int64_t>(
        "SELECT origen, documento_id, creada_en, cantidad_restante, costo_restante FROM capas_costo ORDER BY creada_en");
    ASSERT_TRUE(filas);
    ASSERT_EQ(filas->size(), 2u);
    EXPECT_EQ((*filas)[0], std::make_tuple("compra", "compra-2", "2025-02-01T00:00:00.000Z", 10, 1000));
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM capas_costo WHERE length(id) = 36"), 2);
    // Selling 15 takes the first layer whole and half the second.
    EXPECT_EQ(**consumir_capas(t.base(), "l", "p", 15, "sin lote", "bodega principal"), 1000 + 700);
}

// Average costing falls out of merging: 10 for 1000 plus 10 for 1400 make one layer of 20 for
// 2400, so 5 units cost 2400 × 5 / 20 = 600. The exhausted, newer "b" is left as it is.
TEST(AgregarCapa, PromedioSeFundeEnLaMasAntigua) {
    Tienda t;
    t.producto("p");
    t.capa("a", "p", 10, 1000);
    t.capa("b", "p", 0, 0, "2025-01-05T00:00:00.000Z");
    ASSERT_TRUE(agregar_capa(t.base(), entrada(10, 1400), true));
    EXPECT_EQ(restantes(t), (std::vector<Restante>{{"a", 20, 2400}, {"b", 0, 0}}));
    EXPECT_EQ(**consumir_capas(t.base(), "l", "p", 5, "sin lote", "bodega principal"), 600);

    // An exhausted oldest layer is revived by the next entry.
    ASSERT_TRUE(consumir_capas(t.base(), "l2", "p", 15, "sin lote", "bodega principal"));
    ASSERT_TRUE(agregar_capa(t.base(), entrada(4, 100), true));
    EXPECT_EQ(restantes(t), (std::vector<Restante>{{"a", 4, 100}, {"b", 0, 0}}));

    // The first entry of another batch starts its own layer.
    auto otra = entrada(2, 30);
    otra.lote = "lote 9";
    ASSERT_TRUE(agregar_capa(t.base(), otra, true));
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM capas_costo WHERE lote = 'lote 9' AND cantidad_restante = 2"), 1);
}

TEST(AgregarCapa, Rechazos) {
    Tienda t;
    t.producto("p");
    auto negativo = agregar_capa(t.base(), entrada(1, -5), false);
    ASSERT_FALSE(negativo);
    EXPECT_EQ(negativo.error(), "CHECK constraint failed: costo_restante >= 0");

    // The merge would need a cost of the 64-bit maximum plus 1. The entry is refused and the
    // existing layer keeps both its quantity and its cost.
    t.capa("a", "p", 1, std::numeric_limits<std::int64_t>::max());
    auto desborde = agregar_capa(t.base(), entrada(1, 1), true);
    ASSERT_FALSE(desborde);
    EXPECT_EQ(desborde.error(), kCostoFueraDeRango);
    EXPECT_EQ(restantes(t), (std::vector<Restante>{{"a", 1, std::numeric_limits<std::int64_t>::max()}}));
}

}  // namespace
}  // namespace pos
