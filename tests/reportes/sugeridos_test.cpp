/*
 * Checks the suggested purchase orders and the supplier settings they depend on. Demand is the
 * units sold from a given local day on, less returns, divided by 28; lead time and coverage turn
 * it into an ideal stock, and what the current stock lacks is the suggestion. The lines are
 * grouped by the supplier of the last purchase. The fixture's helpers write sales, stock and
 * purchases separately, so a test can choose each figure by itself, and the explanation text is
 * compared word for word because it carries the rounding.
 */
#include "reportes/sugeridos.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "apoyo/compras.hpp"
#include "apoyo/documentos.hpp"
#include "apoyo/tienda.hpp"
#include "apoyo/zona_horaria.hpp"
#include "compras/proveedores.hpp"
#include "registros/marco.hpp"

namespace pos {
namespace {

class Sugeridos : public ::testing::Test {
protected:
    // A product sold `unidades` in the window, with `stock`, last bought from `proveedor`.
    void producto(const std::string& id, std::int64_t unidades, std::int64_t stock, const std::string& proveedor = "",
                  std::optional<std::int64_t> costo = std::nullopt) {
        t.producto(id, "u", costo);
        if (unidades > 0) {
            prueba::documento(t, "v-" + id, "venta", "2025-03-10T12:00:00.000Z", {{id, unidades, 1000 * unidades}});
        }
        if (stock != 0) t.movimiento(id, stock);
        if (!proveedor.empty()) compra(proveedor, id, "2025-03-01T12:00:00.000Z");
    }
    // Writes the rows directly. The document date is just 'f', so which purchase is the last
    // depends on creada_en and, for equal times, on the order of recording. The counter gives
    // every purchase its own id, even for the same product and supplier.
    void compra(const std::string& proveedor, const std::string& producto, const std::string& creada) {
        const std::string id = "c" + std::to_string(++compras_);
        t.ejecutar("INSERT INTO compras (id, terminal, proveedor_id, tipo_documento, fecha_documento, neto, iva, total,"
                   " pago, creada_en) VALUES ('" + id + "', 'CAJA01', '" + proveedor +
                   "', 'boleta', 'f', 0, 0, 0, 'credito', '" + creada + "');"
                   "INSERT INTO compra_lineas (id, compra_id, producto_id, cantidad, costo_total, lote, ubicacion)"
                   " VALUES ('" + id + "-l', '" + id + "', '" + producto + "', 1, 0, 'sin lote', 'bodega principal')");
    }
    // The default start lies a month before the helper's sales, so they all fall in the window.
    // Failure becomes an exception with the message.
    std::vector<PedidoSugerido> sugerir(const std::string& desde = "2025-02-10") {
        auto r = pedidos_sugeridos(t.base(), desde);
        if (!r) throw std::runtime_error(r.error());
        return *r;
    }

    prueba::Tienda t;
    int compras_ = 0;
};

TEST_F(Sugeridos, DemandaSeguridadYTexto) {
    prueba::proveedor(t, "sur", "Sur");
    prueba::proveedor(t, "andes", "Andes");
    // Andes gets 3 days of lead time; Sur keeps the values a new supplier has here, 2 and 7.
    ASSERT_TRUE(ajustar_proveedor(t.base(), "andes", 3, 7));
    producto("p28", 28, 0, "sur", 850);
    producto("p10", 10, 2, "andes");
    producto("p07", 7, 0, "sur");
    producto("p21", 21, 0, "sur");
    producto("negativo", 28, -3, "sur");

    const auto pedidos = sugerir();
    ASSERT_EQ(pedidos.size(), 2u);
    // 10 / 28 = 0.357 a day, written 0.36 in the JSON and 0,4 in the text. Ten days need 3.57,
    // rounded up to 4; half the demand of the lead time, 0.54, is rounded up to 1 for safety. The
    // ideal is 5, less 2 in stock: 3. The figures use the unrounded demand.
    EXPECT_EQ(registros::respuesta(pedidos[0]),
              R"({"proveedorId":"andes","proveedor":"Andes","plazoEntrega":3,"diasCobertura":7,"lineas":[)"
              R"({"productoId":"p10","codigo":"C-p10","nombre":"Producto p10","stock":2,"demandaDiaria":0.36,)"
              R"("stockIdeal":5,"sugerido":3,"costoUnitario":null,"explicacion":"Vendes 0,4 al día. Con 3 días de entrega)"
              R"( y 7 de cobertura necesitas 4 más 1 de seguridad; tienes 2: pide 3."}]})");
    ASSERT_EQ(pedidos[1].lineas.size(), 4u);
    EXPECT_EQ(registros::respuesta(pedidos[1].lineas[3]),
              R"({"productoId":"p28","codigo":"C-p28","nombre":"Producto p28","stock":0,"demandaDiaria":1.0,)"
              R"("stockIdeal":10,"sugerido":10,"costoUnitario":850,"explicacion":"Vendes 1,0 al día. Con 2 días de entrega)"
              R"( y 7 de cobertura necesitas 9 más 1 de seguridad; tienes 0: pide 10."})");
    struct Linea {
        const char* producto;
        double demanda;
        const char* explicacion;
    };
    // 0.25 is a tie written with the even digit; 0.75 goes up to 0,8.
    const Linea lineas[] = {
        {"negativo", 1.0, "Vendes 1,0 al día. Con 2 días de entrega y 7 de cobertura necesitas 9 más 1 de seguridad; tienes -3: pide 13."},
        {"p07", 0.25, "Vendes 0,2 al día. Con 2 días de entrega y 7 de cobertura necesitas 3 más 1 de seguridad; tienes 0: pide 4."},
        {"p21", 0.75, "Vendes 0,8 al día. Con 2 días de entrega y 7 de cobertura necesitas 7 más 1 de seguridad; tienes 0: pide 8."},
    };
    for (std::size_t i = 0; i < std::size(lineas); ++i) {
        EXPECT_EQ(pedidos[1].lineas[i].productoId, lineas[i].producto);
        // Exact comparison of doubles works because 7 / 28 and 21 / 28 are 0.25 and 0.75, which
        // binary holds without error.
        EXPECT_EQ(pedidos[1].lineas[i].demandaDiaria, lineas[i].demanda);
        EXPECT_EQ(pedidos[1].lineas[i].explicacion, lineas[i].explicacion);
    }
}

// One product for each rule on who appears and where. Groups are ordered by supplier name; the two
// called "Norte" stay apart because the id decides, and products without a purchase form the last
// group, with 2 and 7 days.
TEST_F(Sugeridos, GruposPorElUltimoProveedor) {
    const prueba::ZonaHoraria santiago("America/Santiago");
    prueba::proveedor(t, "sur", "Sur");
    prueba::proveedor(t, "cero", "Cero");
    prueba::proveedor(t, "n1", "Norte");
    prueba::proveedor(t, "n2", "Norte");
    prueba::proveedor(t, "zeta", "Zeta", false);  // inactive suppliers still count
    prueba::proveedor(t, "lleno", "Lleno");
    ASSERT_TRUE(ajustar_proveedor(t.base(), "cero", 0, 7));
    producto("huerfano", 28, 0);
    producto("x1", 28, 0, "n1");
    producto("x2", 28, 0, "n2");
    producto("x3", 28, 0, "n1");
    producto("plazo0", 28, 0, "cero");
    producto("z", 28, 0, "zeta");
    // Stock 10 equals the ideal of 10, so nothing is suggested and Lleno gets no group at all.
    producto("suficiente", 28, 10, "lleno");
    producto("inactivo", 28, 0, "sur");
    t.ejecutar("UPDATE productos SET activo = 0 WHERE id = 'inactivo'");
    producto("devuelto", 5, 0, "sur");
    // Returns are taken from demand: 5 - 5 = 0, so the product is not suggested despite its empty
    // stock.
    prueba::documento(t, "d-devuelto", "devolucion", "2025-03-11T12:00:00.000Z", {{"devuelto", 5, -5000}});
    // Bought from Sur, then later from Zeta: Zeta is the last; at the same instant, the one recorded last.
    producto("cambio", 28, 0, "sur");
    compra("zeta", "cambio", "2025-03-05T12:00:00.000Z");
    producto("empate", 28, 0, "sur");
    compra("sur", "empate", "2025-03-05T12:00:00.000Z");
    compra("zeta", "empate", "2025-03-05T12:00:00.000Z");
    // Sold before the window's local first day (02:59 UTC is still the 9th in Chile): not counted.
    producto("antes", 0, 0, "sur");
    prueba::documento(t, "v-antes", "venta", "2025-03-10T02:59:00.000Z", {{"antes", 28, 28000}});

    using Grupo = std::tuple<std::optional<std::string>, std::string, std::int64_t, std::int64_t, std::vector<std::string>>;
    std::vector<Grupo> grupos;
    // Demand stays 1.0 although this window begins on the very day of the sales: the divisor is 28
    // whatever the start.
    for (const PedidoSugerido& p : sugerir("2025-03-10")) {
        std::vector<std::string> ids;
        for (const LineaSugerida& l : p.lineas) ids.push_back(l.productoId);
        grupos.emplace_back(p.proveedorId, p.proveedor, p.plazoEntrega, p.diasCobertura, ids);
    }
    EXPECT_EQ(grupos, (std::vector<Grupo>{
                          {"cero", "Cero", 0, 7, {"plazo0"}},
                          {"n1", "Norte", 2, 7, {"x1", "x3"}},
                          {"n2", "Norte", 2, 7, {"x2"}},
                          {"zeta", "Zeta", 2, 7, {"cambio", "empate", "z"}},
                          {std::nullopt, "Sin proveedor conocido", 2, 7, {"huerfano"}},
                      }));
    // Plazo 0: no safety stock.
    EXPECT_EQ(sugerir("2025-03-10")[0].lineas[0].explicacion,
              "Vendes 1,0 al día. Con 0 días de entrega y 7 de cobertura necesitas 7 más 0 de seguridad; tienes 0: pide 7.");
    EXPECT_EQ(registros::respuesta(sugerir("2025-03-10").back()),
              R"({"proveedorId":null,"proveedor":"Sin proveedor conocido","plazoEntrega":2,"diasCobertura":7,"lineas":[)"
              R"({"productoId":"huerfano","codigo":"C-huerfano","nombre":"Producto huerfano","stock":0,"demandaDiaria":1.0,)"
              R"("stockIdeal":10,"sugerido":10,"costoUnitario":null,"explicacion":"Vendes 1,0 al día. Con 2 días de entrega)"
              R"( y 7 de cobertura necesitas 9 más 1 de seguridad; tienes 0: pide 10."}]})");
    // One day earlier the 02:59 sale is inside, and Sur appears between Norte and Zeta. Its other
    // products stay out: one inactive, one fully returned, two last bought from Zeta.
    const auto desde_el_9 = sugerir("2025-03-09");
    ASSERT_EQ(desde_el_9.size(), 6u);
    EXPECT_EQ(desde_el_9[3].proveedorId, "sur");
    EXPECT_EQ(desde_el_9[3].lineas.at(0).productoId, "antes");
    EXPECT_TRUE(sugerir("2025-03-12").empty());
}

// Days beyond any sense still give a figure: the sums are taken wide and the results saturate.
TEST_F(Sugeridos, PlazosEnormesSaturan) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    prueba::proveedor(t, "sur", "Sur");
    ASSERT_TRUE(ajustar_proveedor(t.base(), "sur", kMax, kMax));
    producto("p1", 28, -3, "sur");
    const auto pedidos = sugerir();
    ASSERT_EQ(pedidos.size(), 1u);
    const LineaSugerida& l = pedidos[0].lineas.at(0);
    EXPECT_EQ(l.stockIdeal, kMax);
    EXPECT_EQ(l.sugerido, kMax);
    EXPECT_EQ(l.explicacion, "Vendes 1,0 al día. Con 9223372036854775807 días de entrega y 9223372036854775807 de"
                             " cobertura necesitas 9223372036854775807 más 4611686018427387904 de seguridad; tienes -3:"
                             " pide 9223372036854775807.");
}

TEST_F(Sugeridos, AjustarProveedor) {
    prueba::proveedor(t, "sur", "Sur");
    prueba::proveedor(t, "viejo", "Viejo", false);
    struct Caso {
        const char* proveedor;
        std::int64_t plazo, cobertura;
        const char* error;  // none: accepted
    };
    // The cases run in order on one store, so the last accepted one for a supplier is what
    // remains. The ranges are checked before the supplier is looked up: "nadie" with -1 gets the
    // range message. 0 and 1 are the lowest values accepted, and an inactive supplier can be
    // adjusted too.
    const Caso casos[] = {
        {"sur", -1, 7, "Plazo de 0 o más días y cobertura de al menos 1 día"},
        {"sur", 2, 0, "Plazo de 0 o más días y cobertura de al menos 1 día"},
        {"nadie", -1, 7, "Plazo de 0 o más días y cobertura de al menos 1 día"},
        {"nadie", 2, 7, "El proveedor no existe"},
        {"sur", 2, 7, nullptr},  // the same values still match the row
        {"viejo", 0, 1, nullptr},
        {"sur", 5, 14, nullptr},
    };
    for (const Caso& c : casos) {
        // A dump taken before each call shows that a rejected one changes nothing in the store.
        const auto antes = t.volcado();
        auto r = ajustar_proveedor(t.base(), c.proveedor, c.plazo, c.cobertura);
        if (c.error) {
            ASSERT_FALSE(r) << c.error;
            EXPECT_EQ(r.error(), c.error);
            EXPECT_EQ(t.volcado(), antes);
        } else {
            ASSERT_TRUE(r) << r.error();
        }
    }
    auto filas = t.base().filas<std::string, std::int64_t, std::int64_t>(
        "SELECT id, plazo_entrega, dias_cobertura FROM proveedores ORDER BY id");
    ASSERT_TRUE(filas);
    EXPECT_EQ(*filas, (std::vector{std::make_tuple(std::string("sur"), std::int64_t{5}, std::int64_t{14}),
                                   std::make_tuple(std::string("viejo"), std::int64_t{0}, std::int64_t{1})}));
    // Accepted changes stay local: none of them leaves a row in the outbox.
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM outbox"), 0);
}

}  // namespace
}  // namespace pos
