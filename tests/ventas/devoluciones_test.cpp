/*
 * Records sales in a test shop, then returns goods against them through registrar_devolucion and
 * compares the rows left in the tables with amounts worked out by hand. A sale has to exist before
 * its return: it comes either from registrar_venta or, for states that function does not produce,
 * from direct inserts. devolucion_de builds a return whose figures agree, so a test spoils or
 * overrides just the field it is about. Refusals are checked by dumping the database before and
 * after the call. The tests in the Devoluciones fixture share helpers but no data, since each one
 * starts with its own Tienda.
 */
#include "ventas/devoluciones.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

#include "apoyo/tienda.hpp"
#include "ventas/caja.hpp"
#include "ventas/clientes.hpp"
#include "ventas/ventas.hpp"

namespace pos {
namespace {

using prueba::LineaPrueba;
using prueba::Tienda;
using prueba::venta_de;

// Both limits serve cases whose sums match only modulo 2^64. For a total of 333, kMin + (kMin +
// 333) wraps round to 333, and 333 + kMax wraps round to kMin + 332, so a check made with plain
// wrapping addition would accept them.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// Default creation time of a return. The tests expect this same text back in the document, its
// stock movements, its cost layers, the account entry and the outbox event.
constexpr const char* kInstante = "2025-03-08T10:00:00.000Z";

// One line to return, as a test writes it: the id of the sold line, not of the product, with
// quantity and money as positive numbers. The sign is turned when the return is stored.
struct Devuelta {
    std::string linea;
    std::int64_t cantidad = 1;
    std::int64_t subtotal = 0;
};

// A return of `lineas` (ids "<id>-l<n>", payment "<id>-p") whose totals add up, refunded by
// `medio` with the rounding `ajuste`.
Devolucion devolucion_de(const std::string& id, const std::string& venta_id, const std::vector<Devuelta>& lineas,
                         const std::string& medio = "efectivo", std::int64_t ajuste = 0,
                         const std::string& creada_en = kInstante, const std::string& terminal = "CAJA01") {
    Devolucion d;
    d.id = id;
    d.ventaOrigenId = venta_id;
    d.terminal = terminal;
    d.creadaEn = creada_en;
    d.pais = "CL";
    std::int64_t total = 0;
    int n = 0;
    for (const Devuelta& l : lineas) {
        // Line ids follow the position in the list, starting at 1, so the same sold line can be
        // listed twice and still give two distinct ids.
        d.lineas.push_back(LineaDevuelta{id + "-l" + std::to_string(++n), l.linea, l.cantidad, l.subtotal});
        // Wrapping, so that a case may send totals that only add up modulo 2^64.
        (void)__builtin_add_overflow(total, l.subtotal, &total);
    }
    // Net amount at 19 % tax, rounded half up in whole numbers: total / 1.19 with numerator and
    // denominator doubled so that half a unit can be added. For 333 it is (6 660 000 + 11 900) /
    // 23 800 = 280, leaving 53 of tax. The 128-bit product keeps totals near kMax from
    // overflowing.
    const auto neto = static_cast<std::int64_t>((static_cast<__int128>(total) * 20000 + 11900) / 23800);
    // Tax is taken as the difference instead of being rounded by itself, so net plus tax gives the
    // total exactly.
    d.totales = Totales{total, neto, total - neto, 1900};
    std::int64_t cobrado = 0;
    (void)__builtin_add_overflow(total, ajuste, &cobrado);
    // The document total stays unrounded and the adjustment is kept apart from it: 333 with an
    // adjustment of -3 pays back 330.
    d.pago = PagoReembolso{id + "-p", medio, total, ajuste, cobrado};
    return d;
}

// A line of a sale written straight into the tables.
struct LineaEscrita {
    // Unlike in devolucion_de, the line id is given in full by the test and is what its returns
    // refer to.
    std::string id;
    std::string producto_id;
    std::int64_t cantidad = 1;
    std::int64_t subtotal = 0;
    // Empty is stored as NULL, meaning an unknown cost, which is different from a cost of 0.
    std::optional<std::int64_t> costo;
    // Component id, quantity and cost, each for the whole line and not per pack: two packs that
    // used 3 of "A" at 300 carry {"A", 3, 300}.
    std::vector<std::tuple<std::string, std::int64_t, std::optional<std::int64_t>>> componentes;
};

// GoogleTest builds a new fixture object for each test, so ids such as "v1" and "d1" and folio
// numbers starting at 000001 can be used again from one test to the next.
class Devoluciones : public ::testing::Test {
protected:
    Devoluciones() {
        t.producto("a");
        t.producto("b");
        t.producto("g");
        t.producto("k", "kg");
        // Cost and stock are kept apart: the layer holds 5 units worth 3000, 600 each, and the
        // movement below puts the same 5 units into stock. Products "b" and "g" get no layer, so
        // their sales have no known cost.
        t.capa("capa-a", "a", 5, 3000);
        t.movimiento("a", 5);
    }

    std::string vender(const Venta& v) {
        auto r = registrar_venta(t.base(), v);
        // Throwing ends the test at once when a preparatory sale is refused; going on would only
        // produce misleading failures later. Tests that expect a refusal call the function under
        // test directly.
        if (!r) throw std::runtime_error(r.error());
        return *r;
    }

    std::string devolver(const Devolucion& d) {
        auto r = registrar_devolucion(t.base(), d);
        if (!r) throw std::runtime_error(r.error());
        return *r;
    }

    // What registrar_venta never writes: pack lines whose recorded components do not divide
    // by the quantity sold, or a credit sale without a customer. Paid in one payment of `medio`.
    void venta_escrita(const std::string& id, const std::vector<LineaEscrita>& lineas,
                       const std::string& medio = "efectivo") {
        // The subtotals become the sale's total and the amount of its single payment, which is
        // what later refunds are measured against.
        std::int64_t total = 0;
        for (const LineaEscrita& l : lineas) total += l.subtotal;
        // Only the sale's own rows are written: no stock movement, cost layer or shift. Stock and
        // layers seen after a return of such a sale therefore come from the return alone. An
        // ASSERT in here leaves this helper but not the test that called it.
        ASSERT_TRUE(t.base().ejecutar("INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva,"
                                      " tasa_iva_pb) VALUES (?1, 'CAJA01', (SELECT COALESCE(MAX(numero), 0) + 1"
                                      " FROM ventas), '2025-03-07T12:00:00.000Z', 'CL', ?2, 0, ?2, 1900)",
                                      id, total));
        for (const LineaEscrita& l : lineas) {
            // The lot 'L-7' and the place 'sala' differ from the defaults 'sin lote' and 'bodega
            // principal', so a test can tell that a return took them from the sold line.
            ASSERT_TRUE(t.base().ejecutar(
                "INSERT INTO venta_lineas (id, venta_id, producto_id, codigo, nombre, precio_unitario, cantidad,"
                " subtotal, lote, ubicacion, costo) VALUES (?1, ?2, ?3, 'C-' || ?3, 'Producto ' || ?3, ?4, ?5, ?4,"
                " 'L-7', 'sala', ?6)",
                l.id, id, l.producto_id, l.subtotal, l.cantidad, l.costo));
            for (const auto& [componente, cantidad, costo] : l.componentes) {
                ASSERT_TRUE(t.base().ejecutar("INSERT INTO venta_linea_componentes (venta_linea_id, componente_id,"
                                              " cantidad, costo) VALUES (?1, ?2, ?3, ?4)",
                                              l.id, componente, cantidad, costo));
            }
        }
        ASSERT_TRUE(t.base().ejecutar("INSERT INTO venta_pagos (id, venta_id, medio, total_documento, ajuste_redondeo,"
                                      " total_cobrado, monto_recibido, vuelto) VALUES (?1, ?2, ?3, ?4, 0, ?4, ?4, 0)",
                                      id + "-p1", id, medio, total));
    }

    // (product, quantity) of each stock movement of a document, in the order written.
    std::vector<std::tuple<std::string, std::int64_t>> movimientos(const std::string& documento) {
        return *t.base().filas<std::string, std::int64_t>(
            "SELECT producto_id, cantidad FROM movimientos_stock WHERE documento_id = ?1 ORDER BY rowid", documento);
    }
    // (product, quantity, cost) of each layer a document left, in the order written.
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> capas(const std::string& documento) {
        return *t.base().filas<std::string, std::int64_t, std::int64_t>(
            "SELECT producto_id, cantidad_restante, costo_restante FROM capas_costo WHERE documento_id = ?1"
            " ORDER BY rowid",
            documento);
    }

    // Declared as a member so that it is ready before the fixture's constructor body fills it, and
    // gone once the test ends.
    Tienda t;
};

using Movs = std::vector<std::tuple<std::string, std::int64_t>>;
using Capas = std::vector<std::tuple<std::string, std::int64_t, std::int64_t>>;

// -------------------------------------------------------------------------------------
// The checks, in their order, and every refusal: nothing at all is written.

TEST_F(Devoluciones, ChequeosEnOrdenYRechazosSinEscribirNada) {
    // An earlier sale with one of its two units already returned.
    vender(venta_de("ya", {{"b", 100, 2}}, "efectivo", "2025-03-07T09:00:00.000Z"));
    // Leaves "ya" with 1 unit and 100 of its 200 still to return. Cases below use it as a partly
    // returned sale, and "dev-previa" as a document that is not a sale.
    devolver(devolucion_de("dev-previa", "ya", {{"ya-l1", 1, 100}}));

    using Cambio = std::function<void(Devolucion&)>;
    // One row of the table: what is sold, how the otherwise valid return is altered, and the exact
    // message expected. Comparing the message also fixes the order of the checks, because several
    // cases break more than one rule.
    struct Caso {
        const char* nombre;
        std::vector<LineaPrueba> vendidas;  // empty: 3 of "a" for 1 000
        Cambio cambio;
        const char* error;  // nullptr: recorded
    };
    // The return's lines: "l<n>" names the case's own sale's line n.
    const auto lineas = [](std::vector<Devuelta> ls, std::int64_t ajuste = 0, std::string medio = "efectivo") {
        // Captures by value because the lists passed in are gone by the time the loop calls the
        // result. The copy made inside is needed since the captured list is const there.
        return [=](Devolucion& d) {
            auto propias = ls;
            for (Devuelta& l : propias) {
                // Short names get the case's sale in front, "l1" becoming "v7-l1" in the seventh
                // case. "ya-l1" does not begin with "l", so it goes on pointing at the other sale.
                if (l.linea.rfind("l", 0) == 0) l.linea = d.ventaOrigenId + "-" + l.linea;
            }
            // Rebuilding the whole return keeps its totals and payment in step with the new lines,
            // so the case fails for the reason it names and not for a stale total. The two ids are
            // carried over.
            d = devolucion_de(d.id, d.ventaOrigenId, propias, medio, ajuste);
        };
    };
    const auto nada = [](Devolucion&) {};
    // The 1000 discount takes two units at 500 down to a subtotal of 0, while "b" is paid in full.
    // Returning only the first line leaves nothing to refund; returning it together with the
    // second is accepted.
    const std::vector<LineaPrueba> regalados{{"a", 500, 2, 1000}, {"b", 1000, 1}};
    // kMax is 2^63 - 1, so this is 2^62 - 1. In the case that uses it, a "b" at 1 brings the sale
    // to exactly kMax, the largest total that fits, while each returned unit is listed at 2^62.
    constexpr std::int64_t kMitad = kMax / 2;  // 2 units of it: 2^63 - 2
    // Rows follow the order of the checks: the sale, the lines, the totals, the payment, the
    // amount left to refund, then failures while writing, and last the accepted returns. Unless
    // altered, a case sells 3 units for 1000 and returns one for 333, the rounding of 333.33; that
    // is why 334 is refused as a subtotal. With one bad line after another, the first one listed
    // decides the message, whatever its position in the sale.
    const Caso casos[] = {
        {"venta que no existe", {}, [](Devolucion& d) { d.ventaOrigenId = "nadie"; },
         "No existe la venta que se quiere devolver"},
        {"una devolucion no se devuelve, aun sin lineas", {},
         [](Devolucion& d) {
             d.ventaOrigenId = "dev-previa";
             // Without lines the return breaks two rules at once; the message expected shows that
             // the kind of document is checked before the lines.
             d.lineas.clear();
         },
         "Solo se pueden devolver ventas"},
        {"sin lineas", {}, [](Devolucion& d) { d.lineas.clear(); }, "La devolución no tiene productos"},
        {"linea de otra venta", {}, lineas({{"ya-l1", 1, 100}}), "Una línea no pertenece a la venta original"},
        {"cero unidades", {}, lineas({{"l1", 0, 0}}), "No se pueden devolver 0 de «Producto a»: quedan 3"},
        {"unidades negativas", {}, lineas({{"l1", -1, -333}}), "No se pueden devolver -1 de «Producto a»: quedan 3"},
        {"mas de lo vendido", {}, lineas({{"l1", 4, 1333}}), "No se pueden devolver 4 de «Producto a»: quedan 3"},
        {"lo ya devuelto no vuelve", {},
         [](Devolucion& d) { d = devolucion_de(d.id, "ya", {{"ya-l1", 2, 200}}); },
         "No se pueden devolver 2 de «Producto b»: quedan 1"},
        {"linea repetida que suma mas de lo que queda", {}, lineas({{"l1", 2, 667}, {"l1", 2, 667}}),
         "No se pueden devolver 2 de «Producto a»: quedan 1"},
        {"la primera linea que falla manda", {{"a", 334, 3, 2}, {"b", 100, 1}},
         lineas({{"l2", 1, 99}, {"l1", 9, 3000}}), "Subtotal inválido en «Producto b»"},
        {"subtotal redondeado al reves", {}, lineas({{"l1", 1, 334}}), "Subtotal inválido en «Producto a»"},
        // The proportional rule's double gives 2^63 here, which no 64-bit integer holds.
        {"subtotal que no cabe", {{"g", kMax, 1}}, lineas({{"l1", 1, kMax}}), "Subtotal inválido en «Producto g»"},
        {"total distinto de las lineas", {}, [](Devolucion& d) { d.totales.total = 334; },
         "Los totales de la devolución no cuadran"},
        {"neto e iva que no suman", {}, [](Devolucion& d) { d.totales.neto += 1; },
         "Los totales de la devolución no cuadran"},
        {"neto e iva que suman solo dando la vuelta", {},
         [](Devolucion& d) { d.totales.neto = kMin, d.totales.iva = kMin + 333; },
         "Los totales de la devolución no cuadran"},
        // Each listing fits; together they are 2^63, which wrapping arithmetic would take for kMin.
        {"lineas que suman solo dando la vuelta", {{"g", kMitad, 2}, {"b", 1, 1}},
         lineas({{"l1", 1, kMitad + 1}, {"l1", 1, kMitad + 1}}), "Los totales de la devolución no cuadran"},
        {"otro medio", {}, lineas({{"l1", 1, 333}}, 0, "debito"),
         "El reembolso debe hacerse con el mismo medio de pago de la venta"},
        {"el medio se compara byte a byte", {}, lineas({{"l1", 1, 333}}, 0, "Efectivo"),
         "El reembolso debe hacerse con el mismo medio de pago de la venta"},
        {"venta con dos pagos", {},
         [this](Devolucion& d) {
             // The extra payment is for 0 and uses the same medium, so neither the amount nor the
             // medium gives the case away: it is the second payment row that gets the return
             // refused.
             t.ejecutar("INSERT INTO venta_pagos (id, venta_id, medio, total_documento, ajuste_redondeo,"
                        " total_cobrado, monto_recibido, vuelto) VALUES ('" + d.ventaOrigenId + "-p2', '" +
                        d.ventaOrigenId + "', 'efectivo', 0, 0, 0, 0, 0)");
         },
         "El reembolso debe hacerse con el mismo medio de pago de la venta"},
        {"venta sin pagos", {},
         [this](Devolucion& d) {
             // registrar_venta would write a payment, so this sale goes in by hand. Another
             // terminal keeps its number 1 out of CAJA01's sequence.
             t.ejecutar("INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb)"
                        " VALUES ('sin-pagos', 'CAJA09', 1, 't', 'CL', 1000, 840, 160, 1900);"
                        "INSERT INTO venta_lineas (id, venta_id, producto_id, codigo, nombre, precio_unitario,"
                        " cantidad, subtotal, lote, ubicacion) VALUES ('sin-pagos-l1', 'sin-pagos', 'a', 'C-a',"
                        " 'Producto a', 334, 3, 1000, 'sin lote', 'bodega principal');");
             d = devolucion_de(d.id, "sin-pagos", {{"sin-pagos-l1", 1, 333}});
         },
         "El reembolso debe hacerse con el mismo medio de pago de la venta"},
        {"total del documento distinto", {}, [](Devolucion& d) { d.pago.totalDocumento = 330; },
         "El reembolso no cuadra con el total"},
        {"ajuste que no suma", {}, [](Devolucion& d) { d.pago.ajusteRedondeo = -3; },
         "El reembolso no cuadra con el total"},
        {"ajuste que suma solo dando la vuelta", {},
         [](Devolucion& d) { d.pago.ajusteRedondeo = kMax, d.pago.totalCobrado = kMin + 332; },
         "El reembolso no cuadra con el total"},
        {"reembolso sobre lo cobrado", {}, lineas({{"l1", 3, 1000}}, 10),
         "El reembolso supera lo que queda por devolver de la venta"},
        {"reembolso sobre lo que dejo otra devolucion", {},
         [](Devolucion& d) { d = devolucion_de(d.id, "ya", {{"ya-l1", 1, 100}}, "efectivo", 1); },
         "El reembolso supera lo que queda por devolver de la venta"},
        {"reembolso negativo", {}, lineas({{"l1", 1, 333}}, -334),
         "El reembolso supera lo que queda por devolver de la venta"},
        {"reembolso redondeado a cero", {}, lineas({{"l1", 1, 333}}, -333), "La devolución no tiene nada que reembolsar"},
        {"productos regalados", regalados, lineas({{"l1", 1, 0}}), "La devolución no tiene nada que reembolsar"},
        // Failures while writing roll back everything, the shift the return opened included.
        {"id de la venta", {}, [](Devolucion& d) { d.id = d.ventaOrigenId; }, "UNIQUE constraint failed: ventas.id"},
        {"dos lineas con un mismo id", {{"a", 334, 3, 2}, {"b", 100, 1}},
         [&](Devolucion& d) {
             lineas({{"l1", 1, 333}, {"l2", 1, 100}})(d);
             // Both lines pass the checks, so the clash appears only when the second one is
             // inserted. The first is already written by then and has to disappear with the
             // rollback.
             d.lineas[1].id = d.lineas[0].id;
         },
         "UNIQUE constraint failed: venta_lineas.id"},
        {"pago con el id del de la venta", {}, [](Devolucion& d) { d.pago.id = d.ventaOrigenId + "-p1"; },
         "UNIQUE constraint failed: venta_pagos.id"},
        {"todo lo vendido", {}, lineas({{"l1", 3, 1000}}), nullptr},
        {"reembolso redondeado en efectivo", {}, lineas({{"l1", 1, 333}}, -3), nullptr},
        {"una parte de lo regalado con lo cobrado", regalados, lineas({{"l1", 1, 0}, {"l2", 1, 1000}}), nullptr},
        {"la tasa no se revisa", {}, [](Devolucion& d) { d.totales.tasaIvaPb = -7; }, nullptr},
        {"nada cambia", {}, nada, nullptr},
    };

    int n = 0;
    // The cases run against one database, hence the fresh sale and return ids built from n. What a
    // case leaves behind stays for the following ones.
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const std::string venta_id = "v" + std::to_string(++n);
        vender(venta_de(venta_id, caso.vendidas.empty() ? std::vector<LineaPrueba>{{"a", 334, 3, 2}} : caso.vendidas));
        // Starts valid for the default sale: one of three units, 333 of 1000. Cases that sell
        // something else replace the lines through their change.
        Devolucion d = devolucion_de("d" + std::to_string(n), venta_id, {{venta_id + "-l1", 1, 333}});
        // Has to run before the dump is taken, because some changes insert rows themselves and
        // those must not count as written by the return.
        caso.cambio(d);
        // Nothing is open, so a refused return must not leave the shift it opened either.
        t.ejecutar("UPDATE turnos SET cerrado_en = 'cerrado' WHERE cerrado_en IS NULL");
        // The whole database is dumped, so a leftover row or a changed value anywhere in it shows
        // up in the comparison.
        const auto antes = t.volcado();
        auto r = registrar_devolucion(t.base(), d);
        if (caso.error) {
            ASSERT_FALSE(r) << *r;
            EXPECT_EQ(r.error(), caso.error);
            EXPECT_EQ(t.volcado(), antes);
            // Rolling back the data is not enough: a transaction left open would carry over into
            // the next case.
            EXPECT_FALSE(t.base().en_transaccion());
        } else {
            ASSERT_TRUE(r) << r.error();
            // A return lives in the same table as sales and is told apart by its type.
            EXPECT_EQ(t.contar("SELECT COUNT(*) FROM ventas WHERE id = '" + d.id + "' AND tipo = 'devolucion'"), 1);
        }
    }
}

// -------------------------------------------------------------------------------------
// Partial returns: each one its own share, until the line and the money are used up.

TEST_F(Devoluciones, TresUnidadesDeMilEnDosVecesDevuelvenMil) {
    // 3 at 334 less a discount of 2 is 1000, an amount that does not divide by three.
    EXPECT_EQ(vender(venta_de("v1", {{"a", 334, 3, 2}})), "CAJA01-000001");
    EXPECT_EQ(devolver(devolucion_de("d1", "v1", {{"v1-l1", 1, 333}})), "CAJA01-000002");
    // Returns and sales take their numbers from one sequence.
    EXPECT_EQ(vender(venta_de("v2", {{"b", 100, 1}}, "efectivo", "2025-03-08T10:30:00.000Z")), "CAJA01-000003");

    // The other two need their own share of the line, not what the first one left.
    auto mal = registrar_devolucion(t.base(), devolucion_de("d2", "v1", {{"v1-l1", 2, 666}}));
    // Two units are worth 1000 * 2 / 3 = 666.67, rounded to 667. Twice the single-unit share, 666,
    // is refused, and with 667 the two returns add up to the full 1000.
    ASSERT_FALSE(mal);
    EXPECT_EQ(mal.error(), "Subtotal inválido en «Producto a»");
    // The id "d2" is free again and the folio follows straight after the last sale's, because the
    // refused attempt stored nothing and used up no number.
    EXPECT_EQ(devolver(devolucion_de("d2", "v1", {{"v1-l1", 2, 667}}, "efectivo", 0, "2025-03-08T11:00:00.000Z")),
              "CAJA01-000004");

    auto venta = obtener_venta(t.base(), "v1");
    ASSERT_TRUE(venta && *venta);
    // Both figures add up the earlier returns: 333 + 667 in money and 1 + 2 in units.
    EXPECT_EQ((*venta)->reembolsado, 1000);
    EXPECT_EQ((*venta)->lineas[0].devuelta, 3);
    EXPECT_EQ(t.stock("a"), 5);
    // 3 of the layer's 5 left at 1 800; the return that completes the line takes the rest.
    EXPECT_EQ(*t.base().filas<std::int64_t>("SELECT costo FROM venta_lineas WHERE linea_origen_id = 'v1-l1'"
                                            " ORDER BY rowid"),
              (std::vector<std::tuple<std::int64_t>>{{-600}, {-1200}}));

    const auto antes = t.volcado();
    auto otra = registrar_devolucion(t.base(), devolucion_de("d3", "v1", {{"v1-l1", 1, 333}}));
    ASSERT_FALSE(otra);
    EXPECT_EQ(otra.error(), "No se pueden devolver 1 de «Producto a»: quedan 0");
    EXPECT_EQ(t.volcado(), antes);
}

TEST_F(Devoluciones, DosUnidadesDe1001NoReembolsanMasDeLoCobrado) {
    // The sale charges 501 * 2 - 1 = 1001. Once 501 has been refunded, 500 is left, yet the rule
    // for one unit asks for 501 again. The second return thus has a valid subtotal and is stopped
    // by the limit on the money.
    vender(venta_de("v1", {{"b", 501, 2, 1}}, "debito"));
    // 500.5 rounds away from zero.
    devolver(devolucion_de("d1", "v1", {{"v1-l1", 1, 501}}, "debito"));
    const auto antes = t.volcado();
    auto r = registrar_devolucion(t.base(), devolucion_de("d2", "v1", {{"v1-l1", 1, 501}}, "debito"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "El reembolso supera lo que queda por devolver de la venta");
    EXPECT_EQ(t.volcado(), antes);
    EXPECT_EQ((*obtener_venta(t.base(), "v1"))->reembolsado, 501);
}

// -------------------------------------------------------------------------------------
// What a return writes.

TEST_F(Devoluciones, EscribeDocumentoLineasMovimientosCapasYPago) {
    // The session row must be there before the documents are recorded, since the return is
    // expected to carry its user. The layer for "k" goes in without a stock movement, which is why
    // that product's stock is negative further down.
    t.ejecutar("INSERT INTO usuarios (id, nombre, rol, pin_hash, activo, creado_en, modificado_en)"
               " VALUES ('u1', 'Caja', 'cajero', 'h', 1, 't', 't');"
               "INSERT INTO temp.sesion (usuario_id) VALUES ('u1');"
               "INSERT INTO capas_costo (id, producto_id, origen, documento_id, creada_en, lote, ubicacion,"
               " cantidad_restante, costo_restante)"
               " VALUES ('capa-k', 'k', 'compra', 'c', '2025-01-01T00:00:00.000Z', 'L-9', 'sala', 1000, 4000);");
    t.cliente("cli", "Ana", 0);
    // 2 of "a" at 1 200 from its layer; 250 g of "k" from lot L-9 in the hall at 1 000.
    Venta v = venta_de("v1", {{"a", 990, 2, 30}, {"k", 1990, 250, 0, "kg"}});
    // Lot and place have to match the layer of "k" for the sale to draw its cost from it: 250 of
    // 1000 g worth 4000 is 1000.
    v.lineas[1].lote = "L-9";
    v.lineas[1].ubicacion = "sala";
    v.clienteId = "cli";  // a cash refund credits no account
    vender(v);

    // "a" was sold at 990 * 2 - 30 = 1950, so one unit is 975, its half of the discount included.
    // 100 g at 1990 per kilo is 199. The refund is 1174 - 4 = 1170.
    Devolucion d = devolucion_de("d1", "v1", {{"v1-l1", 1, 975}, {"v1-l2", 100, 199}}, "efectivo", -4);
    d.totales = {1174, 987, 187, 1900};
    EXPECT_EQ(devolver(d), "CAJA01-000002");

    auto documento = t.base().fila<std::string, std::int64_t, std::string, std::string, std::int64_t, std::int64_t,
                                   std::int64_t, std::int64_t, std::string, std::optional<std::string>,
                                   std::optional<std::string>, std::optional<std::string>, std::string>(
        "SELECT terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb, tipo, venta_origen_id, usuario_id,"
        " cliente_id, turno_id FROM ventas WHERE id = 'd1'");
    ASSERT_TRUE(documento) << documento.error();
    // Amounts are stored negative while the tax rate keeps its sign. The customer is empty
    // although the sale had one, and the shift is the one the sale was recorded in.
    EXPECT_EQ(*documento, std::make_tuple("CAJA01", 2, kInstante, "CL", -1174, -987, -187, 1900, "devolucion", "v1",
                                          "u1", std::nullopt,
                                          *t.base().valor<std::string>("SELECT turno_id FROM ventas WHERE id = 'v1'")));

    using L = std::tuple<std::string, std::string, std::string, std::string, std::int64_t, std::int64_t, std::int64_t,
                         std::string, std::string, std::optional<std::int64_t>, std::int64_t, std::string,
                         std::optional<std::string>>;
    auto lineas = t.base().filas<std::string, std::string, std::string, std::string, std::int64_t, std::int64_t,
                                 std::int64_t, std::string, std::string, std::optional<std::int64_t>, std::int64_t,
                                 std::string, std::optional<std::string>>(
        "SELECT id, producto_id, codigo, nombre, precio_unitario, cantidad, subtotal, lote, ubicacion, costo,"
        " descuento, unidad, linea_origen_id FROM venta_lineas WHERE venta_id = 'd1' ORDER BY rowid");
    ASSERT_TRUE(lineas) << lineas.error();
    // Price and quantity stay positive; subtotal and cost carry the minus sign. The discount is 0
    // because the subtotal already contains its share. Costs are 1200 / 2 = 600 and 1000 * 100 /
    // 250 = 400.
    EXPECT_EQ(*lineas, (std::vector<L>{
                           {"d1-l1", "a", "C-a", "Producto a", 990, 1, -975, "sin lote", "bodega principal", -600, 0,
                            "u", "v1-l1"},
                           {"d1-l2", "k", "C-k", "Producto k", 1990, 100, -199, "L-9", "sala", -400, 0, "kg", "v1-l2"},
                       }));

    using M = std::tuple<std::string, std::int64_t, std::string, std::string, std::string, std::string>;
    // The length filter requires ids of 36 characters, the length of a UUID in text form: a
    // movement with another kind of id would drop out and break the comparison.
    EXPECT_EQ(*(t.base().filas<std::string, std::int64_t, std::string, std::string, std::string, std::string>(
                  "SELECT producto_id, cantidad, tipo, lote, ubicacion, ocurrido_en FROM movimientos_stock"
                  " WHERE documento_id = 'd1' AND length(id) = 36 ORDER BY rowid")),
              (std::vector<M>{{"a", 1, "devolucion", "sin lote", "bodega principal", kInstante},
                              {"k", 100, "devolucion", "L-9", "sala", kInstante}}));
    // Stock comes from the movements: 5 received, 2 sold, 1 back.
    EXPECT_EQ(t.stock("a"), 5 - 2 + 1);
    EXPECT_EQ(t.stock("k"), -250 + 100);

    using C = std::tuple<std::string, std::string, std::string, std::string, std::string, std::int64_t, std::int64_t>;
    EXPECT_EQ(*(t.base().filas<std::string, std::string, std::string, std::string, std::string, std::int64_t,
                               std::int64_t>(
                  "SELECT producto_id, origen, creada_en, lote, ubicacion, cantidad_restante, costo_restante"
                  " FROM capas_costo WHERE documento_id = 'd1' ORDER BY rowid")),
              (std::vector<C>{{"a", "devolucion", kInstante, "sin lote", "bodega principal", 1, 600},
                              {"k", "devolucion", kInstante, "L-9", "sala", 100, 400}}));

    auto pago = t.base().fila<std::string, std::string, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                              std::int64_t>(
        "SELECT id, medio, total_documento, ajuste_redondeo, total_cobrado, monto_recibido, vuelto FROM venta_pagos"
        " WHERE venta_id = 'd1'");
    ASSERT_TRUE(pago) << pago.error();
    // The payment is the mirror image of the one requested: the adjustment of -4 becomes 4, so
    // that -1174 + 4 = -1170 still adds up. The received amount equals the refund and there is no
    // change.
    EXPECT_EQ(*pago, std::make_tuple("d1-p", "efectivo", -1174, 4, -1170, -1170, 0));

    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM venta_linea_componentes"), 0);
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM cuenta_corriente"), 0);
    // The sale opened the shift and the return joined it instead of opening a second one.
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM turnos"), 1);
}

TEST_F(Devoluciones, CuerpoDeDevolucionRegistrada) {
    Venta v = venta_de("0195f0a1-0000-7000-8000-000000000001", {{"a", 334, 3, 2}, {"b", 100, 2}});
    v.lineas[0].id = "0195f0a1-0000-7000-8000-000000000002";
    v.lineas[1].id = "0195f0a1-0000-7000-8000-000000000003";
    vender(v);

    // At another terminal, with its lines in another order than the sale's.
    Devolucion d = devolucion_de("0195f0a1-0000-7000-8000-000000000011", v.id,
                                 {{v.lineas[1].id, 1, 100}, {v.lineas[0].id, 1, 333}}, "efectivo", -3, kInstante,
                                 "CAJA02");
    // Written out so that the body below can be checked against fixed figures: 433 / 1.19 =
    // 363.87, rounded to 364, leaving 69.
    d.totales = {433, 364, 69, 1900};
    d.pago.id = "0195f0a1-0000-7000-8000-000000000013";
    // Each terminal numbers its own documents, so the first one at CAJA02 is 1 even though the
    // sale came from CAJA01.
    EXPECT_EQ(devolver(d), "CAJA02-000001");

    auto fila = t.base().fila<std::int64_t, std::string, std::string, std::string, std::string>(
        "SELECT version, terminal, ocurrido_en, estado, cuerpo FROM outbox WHERE tipo = 'devolucion.registrada'");
    ASSERT_TRUE(fila) << fila.error();
    const auto& [version, terminal, ocurrido_en, estado, cuerpo] = *fila;
    EXPECT_EQ(version, 1);
    EXPECT_EQ(terminal, "CAJA02");
    EXPECT_EQ(ocurrido_en, kInstante);
    EXPECT_EQ(estado, "pendiente");
    // The body is compared as text, so key order and spacing count. Amounts are positive here,
    // unlike in the tables, and the lines keep the return's order, with the sale's second line
    // first.
    EXPECT_EQ(cuerpo,
              R"({"folio":"CAJA02-000001","folioOrigen":"CAJA01-000001",)"
              R"("id":"0195f0a1-0000-7000-8000-000000000011",)"
              R"("lineas":[{"cantidad":1,"lineaOrigenId":"0195f0a1-0000-7000-8000-000000000003","subtotal":100},)"
              R"({"cantidad":1,"lineaOrigenId":"0195f0a1-0000-7000-8000-000000000002","subtotal":333}],)"
              R"("pagos":[{"ajusteRedondeo":-3,"medio":"efectivo","totalCobrado":430,"totalDocumento":433}],)"
              R"("totales":{"iva":69,"neto":364,"tasaIvaPb":1900,"total":433},)"
              R"("ventaOrigenId":"0195f0a1-0000-7000-8000-000000000001"})");
}

// -------------------------------------------------------------------------------------
// Goods and cost back into stock.

TEST_F(Devoluciones, PackDevuelveLoQueRegistroLaVentaNoSuReceta) {
    for (const char* id : {"A", "B", "P"}) t.producto(id);
    t.receta("P", {{"A", 9}});  // changed since the sale
    // 2 packs used 3 of "A" and 1 of "B" in total, costing 400. The recipe set above would give
    // back 9 of "A" per pack, so using it in place of the recorded components would show at once.
    venta_escrita("vp", {{"vp-l1", "P", 2, 5000, 400, {{"A", 3, 300}, {"B", 1, 100}}}});

    // 1.5 and 0.5 round away from zero. B's last unit takes its whole cost with it.
    devolver(devolucion_de("d1", "vp", {{"vp-l1", 1, 2500}}));
    EXPECT_EQ(movimientos("d1"), (Movs{{"A", 2}, {"B", 1}}));
    // Cost follows the packs returned, not the rounded units: one pack of two takes 300 / 2 = 150
    // for "A", even though 2 of its 3 units go back.
    EXPECT_EQ(capas("d1"), (Capas{{"A", 2, 150}, {"B", 1, 100}}));
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM movimientos_stock WHERE documento_id = 'd1'"
                       " AND lote = 'L-7' AND ubicacion = 'sala'"),
              2);
    // The pack itself has no stock of its own; only its components move.
    EXPECT_EQ(t.stock("P"), 0);

    // The other pack puts back what is left, and nothing of B, all of which is back.
    devolver(devolucion_de("d2", "vp", {{"vp-l1", 1, 2500}}, "efectivo", 0, "2025-03-08T11:00:00.000Z"));
    EXPECT_EQ(movimientos("d2"), (Movs{{"A", 1}}));
    EXPECT_EQ(capas("d2"), (Capas{{"A", 1, 150}}));
    // The line's cost is split by packs too, 400 / 2 each time. The layers come to 250 and 150
    // instead, and agree with it only once both packs are back.
    EXPECT_EQ(*t.base().filas<std::int64_t>("SELECT costo FROM venta_lineas WHERE linea_origen_id = 'vp-l1'"
                                            " ORDER BY rowid"),
              (std::vector<std::tuple<std::int64_t>>{{-200}, {-200}}));
}

TEST_F(Devoluciones, SinCostoConocidoVuelveElStockSinCapa) {
    // "b" has no layer and no reference cost; the pack's "a" has a layer, its "b" none.
    t.producto("Q");
    t.receta("Q", {{"a", 1}, {"b", 1}});
    vender(venta_de("v1", {{"b", 100, 2}, {"Q", 500, 2}}));
    // Makes sure the starting point is right: one component of unknown cost is enough to leave the
    // whole pack line without a cost.
    ASSERT_EQ(t.contar("SELECT COUNT(*) FROM venta_lineas WHERE venta_id = 'v1' AND costo IS NULL"), 2);

    devolver(devolucion_de("d1", "v1", {{"v1-l1", 1, 100}, {"v1-l2", 1, 500}}));
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM venta_lineas WHERE venta_id = 'd1' AND costo IS NULL"), 2);
    // Stock returns whether or not the cost is known: first the plain line, then the pack's
    // components.
    EXPECT_EQ(movimientos("d1"), (Movs{{"b", 1}, {"a", 1}, {"b", 1}}));
    // Only "a" gets a layer, 1200 / 2 = 600, although the pack line it belongs to has no cost
    // itself.
    EXPECT_EQ(capas("d1"), (Capas{{"a", 1, 600}}));
}

TEST_F(Devoluciones, ElCostoVuelveSegunElMetodoDeCosteo) {
    struct Caso {
        const char* metodo;  // nullptr: not configured
        // A new layer's id cannot be known beforehand, so the query shows its origin in place of
        // the id.
        std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> capas;  // (id or origin, left, cost)
    };
    // The sale takes 2 of the 5 units and leaves 3 at 1800; the returned unit brings back 600.
    // Leaving the method unconfigured gives the same result as "fifo".
    const Caso casos[] = {
        // FIFO: a layer of its own, after the purchase's.
        {nullptr, {{"capa-a", 3, 1800}, {"devolucion", 1, 600}}},
        {"fifo", {{"capa-a", 3, 1800}, {"devolucion", 1, 600}}},
        // Average: into the oldest layer of the product, lot and place.
        {"promedio", {{"capa-a", 4, 2400}}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.metodo ? caso.metodo : "sin configurar");
        // A separate shop for each case, so the costing method and the layers of one do not affect
        // the next.
        Tienda tienda;
        tienda.producto("a");
        tienda.capa("capa-a", "a", 5, 3000);
        // Set before the sale, so that sale and return work under the same method.
        if (caso.metodo) tienda.configurar("metodo_costeo", caso.metodo);
        ASSERT_TRUE(registrar_venta(tienda.base(), venta_de("v1", {{"a", 1000, 2}})));
        auto r = registrar_devolucion(tienda.base(), devolucion_de("d1", "v1", {{"v1-l1", 1, 1000}}));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*(tienda.base().filas<std::string, std::int64_t, std::int64_t>(
                      "SELECT CASE id WHEN 'capa-a' THEN id ELSE origen END, cantidad_restante, costo_restante"
                      " FROM capas_costo ORDER BY rowid")),
                  caso.capas);
    }
}

// Rounded shares of partial returns would add up to more than was sold: one pack of 4 takes
// 0.5 of a component of 2, one unit of 4 takes 0.5 of a cost of 2, each rounded to 1. Each
// return takes at most what the earlier ones left, and the last one exactly the rest.
TEST_F(Devoluciones, DevolucionesParcialesNoDevuelvenMasDeLoVendido) {
    for (const char* id : {"c", "d", "A", "B", "P"}) t.producto(id);
    // Four single-unit returns use up each line. "c" and "A" round up too early, "d" rounds down
    // and leaves a remainder for the end, and "B" gives back 1.5 per pack, which becomes 2 three
    // times.
    venta_escrita("vc", {{"vc-c", "c", 4, 400, 2, {}},
                         {"vc-d", "d", 4, 400, 1001, {}},
                         {"vc-p", "P", 4, 400, 12, {{"A", 2, 5}, {"B", 6, 7}}}});
    for (int n = 1; n <= 4; ++n) {
        devolver(devolucion_de("r" + std::to_string(n), "vc", {{"vc-c", 1, 100}, {"vc-d", 1, 100}, {"vc-p", 1, 100}},
                               "efectivo", 0, "2025-03-08T1" + std::to_string(n) + ":00:00.000Z"));
    }

    EXPECT_EQ(movimientos("r1"), (Movs{{"c", 1}, {"d", 1}, {"A", 1}, {"B", 2}}));
    EXPECT_EQ(movimientos("r2"), (Movs{{"c", 1}, {"d", 1}, {"A", 1}, {"B", 2}}));
    // Both units of "A" are back by now, so the third pack brings only "B"; the fourth finds no
    // component left and moves nothing for its line.
    EXPECT_EQ(movimientos("r3"), (Movs{{"c", 1}, {"d", 1}, {"B", 2}}));
    EXPECT_EQ(movimientos("r4"), (Movs{{"c", 1}, {"d", 1}}));
    // A component's cost goes back whole with its last unit.
    EXPECT_EQ(capas("r1"), (Capas{{"c", 1, 1}, {"d", 1, 250}, {"A", 1, 1}, {"B", 2, 2}}));
    // The last unit of "A" takes the rest of its cost: 5 / 4 rounds to 1 the first time and the
    // remaining 4 goes now.
    EXPECT_EQ(capas("r2"), (Capas{{"c", 1, 1}, {"d", 1, 250}, {"A", 1, 4}, {"B", 2, 2}}));
    // The cost of "c" was used up by two shares of 1. Its later units still get a layer, with cost
    // 0, because the cost is known and merely spent.
    EXPECT_EQ(capas("r3"), (Capas{{"c", 1, 0}, {"d", 1, 250}, {"B", 2, 3}}));
    // 1001 / 4 rounds to 250 three times, so the last unit of "d" carries 251.
    EXPECT_EQ(capas("r4"), (Capas{{"c", 1, 0}, {"d", 1, 251}}));

    // Altogether exactly what the sale recorded.
    EXPECT_EQ(*(t.base().filas<std::string, std::int64_t, std::int64_t>(
                  "SELECT producto_id, SUM(cantidad_restante), SUM(costo_restante) FROM capas_costo"
                  " WHERE origen = 'devolucion' GROUP BY producto_id ORDER BY producto_id")),
              (Capas{{"A", 2, 5}, {"B", 6, 7}, {"c", 4, 2}, {"d", 4, 1001}}));
    EXPECT_EQ(*(t.base().filas<std::string, std::int64_t>(
                  "SELECT linea_origen_id, SUM(costo) FROM venta_lineas WHERE linea_origen_id IS NOT NULL"
                  " GROUP BY linea_origen_id ORDER BY linea_origen_id")),
              (std::vector<std::tuple<std::string, std::int64_t>>{{"vc-c", -2}, {"vc-d", -1001}, {"vc-p", -12}}));
}

// A sold line listed twice counts as returns one after the other: accepted while together
// they fit, the second listing taking what the first left.
TEST_F(Devoluciones, LineaRepetidaCuentaComoDevolucionesSucesivas) {
    t.producto("d");
    // Adds the layer without a stock movement, which is why the stock of "d" is 0 at the end: 3
    // sold and 3 returned.
    t.capa("capa-d", "d", 3, 1000);
    vender(venta_de("v1", {{"d", 334, 3, 2}}));

    devolver(devolucion_de("d1", "v1", {{"v1-l1", 1, 333}, {"v1-l1", 2, 667}}));
    EXPECT_EQ(movimientos("d1"), (Movs{{"d", 1}, {"d", 2}}));
    // The first listing takes 1000 / 3 = 333 of the cost and the second the 667 left. Each gets
    // its own layer even though both belong to one return.
    EXPECT_EQ(capas("d1"), (Capas{{"d", 1, 333}, {"d", 2, 667}}));
    EXPECT_EQ(*t.base().filas<std::int64_t>("SELECT costo FROM venta_lineas WHERE venta_id = 'd1' ORDER BY rowid"),
              (std::vector<std::tuple<std::int64_t>>{{-333}, {-667}}));
    EXPECT_EQ(t.stock("d"), 0);

    auto r = registrar_devolucion(t.base(), devolucion_de("d2", "v1", {{"v1-l1", 1, 333}}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No se pueden devolver 1 de «Producto d»: quedan 0");
}

// -------------------------------------------------------------------------------------
// The customer's account and the till.

TEST_F(Devoluciones, FiadoAbonaAunqueElSaldoQuedeNegativo) {
    t.cliente("cli", "Ana", 500);
    Venta v = venta_de("v1", {{"a", 250, 2}}, "fiado");
    v.clienteId = "cli";
    vender(v);
    // Settles the 500 the sale put on the account, so the return finds a balance of 0 and has no
    // debt to set its credit against.
    ASSERT_TRUE(anotar_cuenta_corriente(t.base(), "cli", "abono", 500, std::nullopt, "Pago",
                                        "2025-03-07T18:00:00.000Z"));
    ASSERT_EQ((**leer_cliente(t.base(), "cli")).saldo, 0);

    devolver(devolucion_de("d1", "v1", {{"v1-l1", 2, 500}}, "fiado"));
    // The credit is entered in full, 0 - 500, and is neither cut at zero nor refused.
    EXPECT_EQ((**leer_cliente(t.base(), "cli")).saldo, -500);
    auto abono = t.base().fila<std::string, std::string, std::int64_t, std::string, std::string>(
        "SELECT cliente_id, tipo, monto, motivo, ocurrido_en FROM cuenta_corriente WHERE documento_id = 'd1'");
    ASSERT_TRUE(abono) << abono.error();
    EXPECT_EQ(*abono, std::make_tuple("cli", "abono", 500, "Devolución", kInstante));
    // It travels inside the return's event, not in one of its own.
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM outbox WHERE tipo = 'cuenta_corriente.movimiento'"), 0);

    // A credit sale without a customer credits nobody.
    venta_escrita("sin-cliente", {{"sin-cliente-l1", "b", 1, 700, std::nullopt, {}}}, "fiado");
    devolver(devolucion_de("d2", "sin-cliente", {{"sin-cliente-l1", 1, 700}}, "fiado"));
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM cuenta_corriente WHERE documento_id = 'd2'"), 0);
}

TEST_F(Devoluciones, SinTurnoAbiertoAbreUnoYTomaElNumeroSiguiente) {
    vender(venta_de("v1", {{"a", 334, 3, 2}}));
    // With the shift closed, the return has to open its own. The sale numbered 41 leaves a gap
    // after number 1, so the expected 42 shows that numbering goes on from the highest number and
    // not from how many documents there are.
    t.ejecutar("UPDATE turnos SET cerrado_en = '2025-03-07T20:00:00.000Z' WHERE cerrado_en IS NULL;"
               "INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb)"
               " VALUES ('otra', 'CAJA01', 41, 't', 'CL', 0, 0, 0, 1900);");
    EXPECT_EQ(devolver(devolucion_de("d1", "v1", {{"v1-l1", 1, 333}}, "efectivo", 0, "2025-03-08T09:15:00.000Z")),
              "CAJA01-000042");

    auto turno = turno_abierto(t.base(), "CAJA01");
    ASSERT_TRUE(turno && *turno);
    EXPECT_EQ((*turno)->numero, 2);
    // The new shift starts at the return's own creation time, not at the time the test runs, and
    // with an opening fund of 0.
    EXPECT_EQ((*turno)->abierto_en, "2025-03-08T09:15:00.000Z");
    EXPECT_EQ((*turno)->fondo_inicial, 0);
    EXPECT_EQ(*t.base().valor<std::string>("SELECT turno_id FROM ventas WHERE id = 'd1'"), (*turno)->id);
}

}  // namespace
}  // namespace pos
