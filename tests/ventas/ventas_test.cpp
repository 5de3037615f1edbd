/*
 * Drives registrar_venta and the functions that read sales back against a test database. A Venta
 * built by venta_de is sent through registration, and the tests then query the tables it filled,
 * or compare dumps to show that a refusal changed nothing. Returns and other terminals' documents
 * are inserted with plain SQL, so numbering, the recent list and the returned quantities can be
 * checked apart from the code that would create them. Instants, line ids and payment ids come from
 * the sale itself, which lets the tests compare exact text, down to the outbox body.
 */
#include "ventas/ventas.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "apoyo/tienda.hpp"
#include "registros/marco.hpp"
#include "ventas/caja.hpp"

namespace pos {
namespace {

using prueba::LineaPrueba;
using prueba::Tienda;
using prueba::venta_de;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

class Ventas : public ::testing::Test {
protected:
    // Products "a" and "b" are sold by unit and "k" by weight, with quantities in grams. Only "a"
    // has a cost layer, 5 units for 3000 in total. The layer and the stock movement are separate
    // records: the layer gives sales their cost and the movement gives the stock, so both have to
    // be set.
    Ventas() {
        t.producto("a", "u");
        t.producto("b", "u");
        t.producto("k", "kg");
        t.capa("capa-a", "a", 5, 3000);
        t.movimiento("a", 5);
    }

    // Returns a value, so it cannot use the ASSERT_ macros, which need a void function. It throws
    // instead, and GoogleTest reports the uncaught exception as a failure of the test. It suits
    // sales that must succeed; tests of refusals call registrar_venta directly.
    std::string registrar(const Venta& v) {
        auto r = registrar_venta(t.base(), v);
        if (!r) throw std::runtime_error(r.error());
        return *r;
    }

    // A document written straight, as a return or another terminal's sale would be.
    void documento(const std::string& id, const std::string& terminal, std::int64_t numero,
                   const std::string& tipo = "venta", const std::string& creada_en = "2025-03-01T00:00:00.000Z") {
        // Writes the header row alone, with zero totals and no lines or payments. The number is
        // stored as given, without asking siguiente_numero, so callers can build any sequence.
        ASSERT_TRUE(t.base().ejecutar("INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva,"
                                      " tasa_iva_pb, tipo) VALUES (?1, ?2, ?3, ?4, 'CL', 0, 0, 0, 1900, ?5)",
                                      id, terminal, numero, creada_en, tipo));
    }

    Tienda t;
};

// -------------------------------------------------------------------------------------
// The checks and every refusal: nothing at all is written.

TEST_F(Ventas, AritmeticaYRechazosSinEscribirNada) {
    t.cliente("cli", "Ana", 0);
    using Cambio = std::function<void(Venta&)>;
    struct Caso {
        const char* nombre;
        std::vector<LineaPrueba> lineas;
        Cambio cambio;
        const char* error;  // nullptr: recorded
    };
    // One unit at 1000, for which 840 net and 160 tax add up. The cases that spoil totals or
    // payments mostly start from it.
    const std::vector<LineaPrueba> una{{"a", 1000, 1}};
    const auto nada = [](Venta&) {};
    // Turns a change to a payment into a change to a sale by applying it to the first payment. The
    // function is captured by value because the returned lambda outlives this call.
    const auto pago = [](auto f) { return [f](Venta& v) { f(v.pagos[0]); }; };
    // A line needs a positive quantity, a discount between 0 and the gross, and a subtotal equal
    // to gross less discount. By weight the gross is divided by 1000 and rounded: 1990 * 250 /
    // 1000 = 497.5 becomes 498. A payment needs document total plus adjustment to equal the amount
    // charged, and received less charged to equal the change: 1234 - 4 = 1230 and 2000 - 1230 =
    // 770.
    const Caso casos[] = {
        {"sin lineas", {}, nada, "La venta no tiene productos"},
        {"kilos redondeados", {{"k", 1990, 250, 0, "kg"}}, [](Venta& v) { EXPECT_EQ(v.lineas[0].subtotal, 498); }, nullptr},
        {"kilos con descuento", {{"k", 1990, 250, 98, "kg"}}, nada, nullptr},
        {"kilos sin redondear", {{"k", 1990, 250, 0, "kg"}},
         [](Venta& v) {
             // Lowers line, totals and payment together to 497, so the rounding of the line is the
             // one rule left to refuse the sale.
             v.lineas[0].subtotal = 497;
             v.totales = {497, 418, 79, 1900};
             for (auto& p : v.pagos) p.totalDocumento = p.totalCobrado = p.montoRecibido = 497;
         },
         "Subtotal inválido en la línea C-k"},
        {"cantidad cero", {{"a", 1000, 1}, {"b", 500, 0}}, nada, "Subtotal inválido en la línea C-b"},
        {"cantidad negativa", {{"a", 1000, -1}}, nada, "Subtotal inválido en la línea C-a"},
        {"descuento mayor que el bruto", {{"a", 1000, 1, 1001}}, nada, "Subtotal inválido en la línea C-a"},
        {"descuento negativo", {{"a", 1000, 1, -1}}, nada, "Subtotal inválido en la línea C-a"},
        {"descuento igual al bruto", {{"a", 1000, 1, 1000}}, nada, nullptr},
        {"subtotal que no resta el descuento", {{"a", 1000, 2, 100}},
         [](Venta& v) { v.lineas[0].subtotal = 2000; }, "Subtotal inválido en la línea C-a"},
        {"neto e iva cuadran", una, [](Venta& v) { v.totales = {1000, 840, 160, 1900}; }, nullptr},
        {"neto de mas", una, [](Venta& v) { v.totales = {1000, 841, 160, 1900}; },
         "Los totales no cuadran con las líneas"},
        {"total distinto de las lineas", una, [](Venta& v) { v.totales.total = 999; },
         "Los totales no cuadran con las líneas"},
        {"la tasa no se revisa", una, [](Venta& v) { v.totales.tasaIvaPb = -7; }, nullptr},
        {"sin pagos", una, [](Venta& v) { v.pagos.clear(); }, "La venta no tiene pagos"},
        {"efectivo redondeado con vuelto", {{"a", 1234, 1}},
         pago([](Pago& p) { p = {p.id, "efectivo", 1234, -4, 1230, 2000, 770}; }), nullptr},
        {"vuelto equivocado", {{"a", 1234, 1}},
         pago([](Pago& p) { p = {p.id, "efectivo", 1234, -4, 1230, 2000, 769}; }), "El pago no cuadra con el total"},
        {"vuelto negativo", una, pago([](Pago& p) { p.montoRecibido = 900, p.vuelto = -100; }),
         "El pago no cuadra con el total"},
        {"total del documento distinto", una, pago([](Pago& p) { p.totalDocumento = 999; }),
         "El pago no cuadra con el total"},
        {"ajuste que no suma", una, pago([](Pago& p) { p.ajusteRedondeo = 10; }), "El pago no cuadra con el total"},
        {"dos pagos con el total completo", una,
         [](Venta& v) { v.pagos.push_back({"p2", "debito", 1000, 0, 1000, 1000, 0}); },
         "El pago no cuadra con el total"},
        {"pago dividido", una,
         [](Venta& v) {
             // 600 + 400 covers the 1000, yet it is refused, as are two payments of 1000 each, so
             // a sale cannot be split between payment means.
             v.pagos[0] = {"p1", "efectivo", 600, 0, 600, 600, 0};
             v.pagos.push_back({"p2", "debito", 400, 0, 400, 400, 0});
         },
         "El pago no cuadra con el total"},
        // Arithmetic beyond 64 bits is refused with the text of its line or total, also where
        // wrapped-around 64-bit arithmetic would have matched.
        {"bruto que no cabe", {{"a", kMax, 2}}, nada, "Subtotal inválido en la línea C-a"},
        {"kilos que no caben", {{"k", kMax, 2000, 0, "kg"}}, nada, "Subtotal inválido en la línea C-k"},
        {"suma que no cabe", {{"a", kMax, 1}, {"b", 1, 1}}, nada, "Los totales no cuadran con las líneas"},
        {"neto mas iva que no cabe", una, [](Venta& v) { v.totales.neto = kMin, v.totales.iva = kMin + 1000; },
         "Los totales no cuadran con las líneas"},
        {"ajuste que no cabe", una,
         pago([](Pago& p) { p.ajusteRedondeo = kMax, p.totalCobrado = p.montoRecibido = kMin + 999; }),
         "El pago no cuadra con el total"},
        {"vuelto que no cabe", una, pago([](Pago& p) { p.montoRecibido = kMin, p.vuelto = kMax - 999; }),
         "El pago no cuadra con el total"},
        {"pack que no cabe", {{"pack-grande", 1, kMax}}, nada, "Subtotal inválido en la línea C-pack-grande"},
        // Refusals found while writing roll everything back.
        {"producto inexistente", {{"a", 1000, 1}, {"fantasma", 10, 1}}, nada,
         "El producto de la línea C-fantasma no existe"},
        {"unidad distinta", {{"a", 1000, 1}, {"k", 1000, 1}}, nada,
         "La unidad de la línea C-k no corresponde al producto"},
        {"fiado sin cliente", {{"a", 1000, 3}}, pago([](Pago& p) { p.medio = "fiado"; }),
         "Elige el cliente para vender fiado"},
        {"fiado de cero no necesita cliente", {{"a", 10, 1}},
         pago([](Pago& p) { p = {p.id, "fiado", 10, -10, 0, 0, 0}; }), nullptr},
        {"cliente que no existe", una, [](Venta& v) { v.clienteId = "nadie"; }, "FOREIGN KEY constraint failed"},
        {"linea repetida", {{"a", 1000, 1}, {"b", 1000, 1}}, [](Venta& v) { v.lineas[1].id = v.lineas[0].id; },
         "UNIQUE constraint failed: venta_lineas.id"},
        {"venta repetida", una, [](Venta& v) { v.id = "ya-registrada"; }, "UNIQUE constraint failed: ventas.id"},
        {"cualquier medio, pais, lote y ubicacion", una,
         [](Venta& v) {
             // None of these values is checked against a list, so the sale goes through with them
             // as they are.
             v.pais = "XX";
             v.pagos[0].medio = "cheque";
             v.lineas[0].lote = "L-1";
             v.lineas[0].ubicacion = "sala";
         },
         nullptr},
    };
    // Price 1 times kMax fits in 64 bits, so the pack case gets past the line's own product. It is
    // the recipe's 2 units of "a" per pack that overflow.
    t.producto("pack-grande");
    t.receta("pack-grande", {{"a", 2}});
    // Takes the id that the "venta repetida" case tries to reuse.
    registrar(venta_de("ya-registrada", {{"b", 5, 1}}, "efectivo", "2025-03-07T09:00:00.000Z"));

    int n = 0;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Venta v = venta_de("v" + std::to_string(++n), caso.lineas);
        caso.cambio(v);
        // Nothing is open, so a refused sale must not leave the shift it opened either.
        t.ejecutar("UPDATE turnos SET cerrado_en = 'cerrado' WHERE cerrado_en IS NULL");
        // Taken after the shifts are closed, since that update is itself a change. Comparing dumps
        // catches leftovers that a count of rows in ventas would miss.
        const auto antes = t.volcado();
        auto r = registrar_venta(t.base(), v);
        if (caso.error) {
            ASSERT_FALSE(r) << *r;
            EXPECT_EQ(r.error(), caso.error);
            EXPECT_EQ(t.volcado(), antes);
            EXPECT_FALSE(t.base().en_transaccion());
        } else {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(t.contar("SELECT COUNT(*) FROM ventas WHERE id = '" + v.id + "'"), 1);
        }
    }
}

// -------------------------------------------------------------------------------------
// Numbering.

TEST(Folio, SeisDigitosAlMenos) {
    const std::pair<std::int64_t, const char*> casos[] = {
        {1, "CAJA01-000001"}, {42, "CAJA01-000042"}, {999999, "CAJA01-999999"}, {1234567, "CAJA01-1234567"},
    };
    for (const auto& [numero, folio] : casos) EXPECT_EQ(formatear_folio("CAJA01", numero), folio);
}

// Sales and returns of a terminal draw on one sequence, and the next number is the highest used
// plus one. After 1 to 4 on CAJA01 comes 5, while CAJA02 goes from 77 to 78 on its own. Gaps are
// not filled: once 1234566 is stored, 1234567 follows.
TEST_F(Ventas, NumeracionPorTerminalCompartidaConDevoluciones) {
    EXPECT_EQ(*siguiente_numero(t.base(), "CAJA01"), 1);
    documento("d1", "CAJA01", 1);
    documento("d2", "CAJA01", 2, "devolucion");
    documento("d3", "CAJA01", 3);
    documento("d4", "CAJA01", 4, "devolucion");
    documento("otra", "CAJA02", 77);
    EXPECT_EQ(registrar(venta_de("v5", {{"a", 100, 1}})), "CAJA01-000005");
    EXPECT_EQ(registrar(venta_de("v6", {{"a", 100, 1}}, "efectivo", "2025-03-07T12:01:00.000Z", "CAJA02")),
              "CAJA02-000078");
    documento("d-grande", "CAJA01", 1234566, "devolucion");
    EXPECT_EQ(registrar(venta_de("v7", {{"a", 100, 1}})), "CAJA01-1234567");
}

TEST(TotalFiado, SoloElMedioExacto) {
    // The amounts counted are in totalCobrado, the fifth field. 700 + 300 make the 1000; "Fiado"
    // with a capital is a different payment means to this comparison, so its 50 is left out.
    const std::vector<Pago> pagos{{"1", "fiado", 0, 0, 700, 0, 0},
                                  {"2", "Fiado", 0, 0, 50, 0, 0},
                                  {"3", "efectivo", 0, 0, 90, 0, 0},
                                  {"4", "fiado", 0, 0, 300, 0, 0}};
    EXPECT_EQ(total_fiado(pagos), 1000);
    EXPECT_EQ(total_fiado({}), 0);
}

// -------------------------------------------------------------------------------------
// What a sale writes.

TEST_F(Ventas, EscribeDocumentoLineasMovimientosYPago) {
    // Being inactive does not stop a product from being sold, as its line further down shows.
    t.producto("inactivo", "u", std::nullopt, false);
    // The sale carries no user, so the one stored in usuario_id has to come from this temporary
    // session row.
    t.ejecutar("INSERT INTO usuarios (id, nombre, rol, pin_hash, activo, creado_en, modificado_en)"
               " VALUES ('u1', 'Caja', 'cajero', 'h', 1, 't', 't');"
               "INSERT INTO temp.sesion (usuario_id) VALUES ('u1');");
    t.cliente("cli", "Ana", 0);
    // 7 of "a" with 5 units in a layer costing 3000: the 2 uncovered units have no cost.
    Venta v = venta_de("v1", {{"a", 990, 7, 30}, {"k", 1990, 250, 0, "kg"}, {"inactivo", 100, 1}});
    v.clienteId = "cli";  // a cash sale with a customer charges nothing
    v.pagos[0].montoRecibido = 10000;
    v.pagos[0].vuelto = 10000 - v.totales.total;
    EXPECT_EQ(registrar(v), "CAJA01-000001");

    auto venta = t.base().fila<std::string, std::int64_t, std::string, std::string, std::int64_t, std::int64_t,
                               std::int64_t, std::int64_t, std::string, std::optional<std::string>,
                               std::optional<std::string>, std::optional<std::string>>(
        "SELECT terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb, tipo, venta_origen_id, usuario_id,"
        " cliente_id FROM ventas WHERE id = 'v1'");
    ASSERT_TRUE(venta) << venta.error();
    // 6900 + 498 + 100 = 7498, where the first line is 990 * 7 - 30. The net 6301 and the tax 1197
    // add up to the same total.
    EXPECT_EQ(*venta, std::make_tuple("CAJA01", 1, "2025-03-07T12:00:00.000Z", "CL", 7498, 6301, 1197, 1900, "venta",
                                      std::nullopt, "u1", "cli"));

    auto lineas = t.base().filas<std::string, std::string, std::int64_t, std::int64_t, std::int64_t,
                                 std::optional<std::int64_t>, std::int64_t, std::string, std::string, std::string>(
        "SELECT id, producto_id, precio_unitario, cantidad, subtotal, costo, descuento, unidad, lote, ubicacion"
        " FROM venta_lineas WHERE venta_id = 'v1' ORDER BY rowid");
    ASSERT_TRUE(lineas) << lineas.error();
    using L = std::tuple<std::string, std::string, std::int64_t, std::int64_t, std::int64_t,
                         std::optional<std::int64_t>, std::int64_t, std::string, std::string, std::string>;
    // "a" gets the 3000 of the 5 units its layer covered, although 7 were sold; "k" and "inactivo"
    // have no layer at all and store null, not zero.
    EXPECT_EQ(*lineas, (std::vector<L>{
                           {"v1-l1", "a", 990, 7, 6900, 3000, 30, "u", "sin lote", "bodega principal"},
                           {"v1-l2", "k", 1990, 250, 498, std::nullopt, 0, "kg", "sin lote", "bodega principal"},
                           {"v1-l3", "inactivo", 100, 1, 100, std::nullopt, 0, "u", "sin lote", "bodega principal"},
                       }));

    // The stock may go below zero; every movement carries the sale and its instant.
    EXPECT_EQ(t.stock("a"), 5 - 7);
    EXPECT_EQ(t.stock("k"), -250);
    EXPECT_EQ(t.stock("inactivo"), -1);
    // One movement per line is expected. The length check tells that the ids have a 36-character
    // form, without pinning down their values.
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM movimientos_stock WHERE documento_id = 'v1' AND tipo = 'venta'"
                       " AND ocurrido_en = '2025-03-07T12:00:00.000Z' AND lote = 'sin lote'"
                       " AND ubicacion = 'bodega principal' AND length(id) = 36"),
              3);
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM consumos_capa WHERE venta_linea_id = 'v1-l1' AND capa_id = 'capa-a'"
                       " AND cantidad = 5 AND costo = 3000"),
              1);

    auto pagos = t.base().fila<std::string, std::string, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                               std::int64_t>(
        "SELECT id, medio, total_documento, ajuste_redondeo, total_cobrado, monto_recibido, vuelto FROM venta_pagos"
        " WHERE venta_id = 'v1'");
    ASSERT_TRUE(pagos) << pagos.error();
    EXPECT_EQ(*pagos, std::make_tuple("v1-p1", "efectivo", 7498, 0, 7498, 10000, 2502));
    // A debt is booked by payment means, not by the presence of a customer.
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM cuenta_corriente"), 0);
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM venta_linea_componentes"), 0);
}

TEST_F(Ventas, PrimeraVentaAbreElTurno) {
    // The answer has two levels: the result tells whether the query worked, and the optional
    // inside it whether there is a shift. Having no shift is a valid answer.
    EXPECT_FALSE(*resumen_turno(t.base(), "CAJA01"));
    registrar(venta_de("v1", {{"a", 1000, 1}}, "efectivo", "2025-03-07T08:30:00.000Z"));
    registrar(venta_de("v2", {{"b", 500, 2}}, "debito", "2025-03-07T08:45:00.000Z"));

    auto r = resumen_turno(t.base(), "CAJA01");
    ASSERT_TRUE(r && *r);
    EXPECT_EQ((*r)->numero, 1);
    // The shift starts at the instant of the sale that opened it, not at the clock time of the
    // test run, and with no initial cash.
    EXPECT_EQ((*r)->abiertoEn, "2025-03-07T08:30:00.000Z");
    EXPECT_EQ((*r)->fondoInicial, 0);
    EXPECT_EQ((*r)->ventas, 2);
    // Both sales are of 1000, but the debit one brings no cash, so 1000 is expected in the drawer
    // and not 2000.
    EXPECT_EQ((*r)->efectivoEsperado, 1000);
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM turnos"), 1);
    EXPECT_EQ(t.contar("SELECT COUNT(DISTINCT turno_id) FROM ventas"), 1);
    EXPECT_EQ(*t.base().valor<std::string>("SELECT turno_id FROM ventas WHERE id = 'v1'"), (*r)->turnoId);
}

TEST_F(Ventas, PackConsumeSusComponentes) {
    // A costs 100 a unit (a layer of 10 for 1000); B has no cost at all.
    t.producto("A");
    t.producto("B");
    t.producto("P");
    t.receta("P", {{"A", 2}, {"B", 1}});
    t.capa("capa-A", "A", 10, 1000);
    t.movimiento("P", 50);  // its own rows do not move

    registrar(venta_de("v1", {{"P", 2500, 3}}));

    auto movs = t.base().filas<std::string, std::int64_t>(
        "SELECT producto_id, cantidad FROM movimientos_stock WHERE documento_id = 'v1' ORDER BY producto_id");
    EXPECT_EQ(*movs, (std::vector<std::tuple<std::string, std::int64_t>>{{"A", -6}, {"B", -3}}));
    auto componentes = t.base().filas<std::string, std::int64_t, std::optional<std::int64_t>>(
        "SELECT componente_id, cantidad, costo FROM venta_linea_componentes WHERE venta_linea_id = 'v1-l1'"
        " ORDER BY componente_id");
    using C = std::tuple<std::string, std::int64_t, std::optional<std::int64_t>>;
    EXPECT_EQ(*componentes, (std::vector<C>{{"A", 6, 600}, {"B", 3, std::nullopt}}));
    // One component without a cost leaves the whole line without one; a partial sum of 600 would
    // pass for the full cost. A plain product partly covered by its layers behaves differently: it
    // keeps the cost of the covered part.
    EXPECT_FALSE(*t.base().valor<std::optional<std::int64_t>>("SELECT costo FROM venta_lineas WHERE id = 'v1-l1'"));
    EXPECT_EQ(t.stock("P"), 50);

    // With every component costed, the line's cost is their sum.
    t.capa("capa-B", "B", 10, 500);
    // The first sale left 4 units of A in its layer, enough for this one, so the cost is 2 * 100 +
    // 1 * 50 = 250.
    registrar(venta_de("v2", {{"P", 2500, 1}}, "efectivo", "2025-03-07T12:10:00.000Z"));
    EXPECT_EQ(*t.base().valor<std::optional<std::int64_t>>("SELECT costo FROM venta_lineas WHERE id = 'v2-l1'"),
              200 + 50);
}

TEST_F(Ventas, FiadoDentroYSobreElLimite) {
    t.cliente("cli", "Ana Pérez", 10000);
    t.cliente("baja", "Beto", 0, false);
    Venta primera = venta_de("v1", {{"a", 1000, 7}}, "fiado");
    primera.clienteId = "cli";
    EXPECT_EQ(registrar(primera), "CAJA01-000001");
    auto cargo = t.base().fila<std::string, std::int64_t, std::optional<std::string>, std::string, std::string>(
        "SELECT tipo, monto, documento_id, motivo, ocurrido_en FROM cuenta_corriente");
    ASSERT_TRUE(cargo) << cargo.error();
    // The reason text carries the folio, so the sale's number has to be known before the charge is
    // written.
    EXPECT_EQ(*cargo, std::make_tuple("cargo", 7000, "v1", "Venta CAJA01-000001", "2025-03-07T12:00:00.000Z"));

    // Up to the limit exactly, then one peso over it.
    Venta justa = venta_de("v2", {{"b", 3000, 1}}, "fiado", "2025-03-07T12:01:00.000Z");
    justa.clienteId = "cli";
    EXPECT_EQ(registrar(justa), "CAJA01-000002");
    // The message counts what the debt would become, 7000 + 3000 + 1 = 10001, and not the amount
    // of this sale.
    Venta sobre = venta_de("v3", {{"b", 1, 1}}, "fiado", "2025-03-07T12:02:00.000Z");
    sobre.clienteId = "cli";
    const auto antes = t.volcado();
    auto r = registrar_venta(t.base(), sobre);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Ana Pérez superaría su límite de fiado (10001 de 10000)");
    EXPECT_EQ(t.volcado(), antes);

    // An inactive customer is answered like one who does not exist. The dump in antes is still the
    // right one to compare with, since the sale refused in between changed nothing.
    Venta inactivo = venta_de("v4", {{"b", 1, 1}}, "fiado", "2025-03-07T12:03:00.000Z");
    inactivo.clienteId = "baja";
    auto r2 = registrar_venta(t.base(), inactivo);
    ASSERT_FALSE(r2);
    EXPECT_EQ(r2.error(), "El cliente no existe");
    EXPECT_EQ(t.volcado(), antes);
}

TEST_F(Ventas, CuerpoDeVentaRegistrada) {
    // 1190 * 2 - 190 = 2190, split as 1840 + 350. The ids are fixed so that the body holds no
    // generated values and can be compared as one string.
    Venta v = venta_de("0195f0a1-0000-7000-8000-000000000001", {{"a", 1190, 2, 190}});
    v.lineas[0].id = "0195f0a1-0000-7000-8000-000000000002";
    v.pagos[0] = {"0195f0a1-0000-7000-8000-000000000003", "efectivo", 2190, 0, 2190, 5000, 2810};
    EXPECT_EQ(registrar(v), "CAJA01-000001");

    auto fila = t.base().fila<std::string, std::int64_t, std::string, std::string, std::string, std::string,
                              std::int64_t, std::optional<std::string>>(
        "SELECT tipo, version, terminal, ocurrido_en, cuerpo, estado, intentos, ultimo_error FROM outbox");
    ASSERT_TRUE(fila) << fila.error();
    const auto& [tipo, version, terminal, ocurrido_en, cuerpo, estado, intentos, ultimo_error] = *fila;
    EXPECT_EQ(tipo, "venta.registrada");
    EXPECT_EQ(version, 1);
    EXPECT_EQ(terminal, "CAJA01");
    EXPECT_EQ(ocurrido_en, "2025-03-07T12:00:00.000Z");
    EXPECT_EQ(estado, "pendiente");
    EXPECT_EQ(intentos, 0);
    EXPECT_FALSE(ultimo_error);
    // Keys come in alphabetical order at each level, and folio, which the sale did not have when
    // it was passed in, is included. With no customer the clienteId key is left out rather than
    // set to null. Since the body is compared as text, any new or renamed field needs a change
    // here.
    EXPECT_EQ(cuerpo,
              R"({"creadaEn":"2025-03-07T12:00:00.000Z","folio":"CAJA01-000001",)"
              R"("id":"0195f0a1-0000-7000-8000-000000000001",)"
              R"("lineas":[{"cantidad":2,"codigo":"C-a","descuento":190,"id":"0195f0a1-0000-7000-8000-000000000002",)"
              R"("lote":"sin lote","nombre":"Producto a","precioUnitario":1190,"productoId":"a","subtotal":2190,)"
              R"("ubicacion":"bodega principal","unidad":"u"}],)"
              R"("pagos":[{"ajusteRedondeo":0,"id":"0195f0a1-0000-7000-8000-000000000003","medio":"efectivo",)"
              R"("montoRecibido":5000,"totalCobrado":2190,"totalDocumento":2190,"vuelto":2810}],)"
              R"("pais":"CL","terminal":"CAJA01","totales":{"iva":350,"neto":1840,"tasaIvaPb":1900,"total":2190}})");

    // With a customer the body carries it.
    t.cliente("cli", "Ana", 0);
    Venta con_cliente = venta_de("v2", {{"b", 100, 1}}, "efectivo", "2025-03-07T12:05:00.000Z");
    con_cliente.clienteId = "cli";
    registrar(con_cliente);
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM outbox WHERE json_extract(cuerpo, '$.clienteId') = 'cli'"
                       " AND json_extract(cuerpo, '$.folio') = 'CAJA01-000002'"),
              1);
}

// -------------------------------------------------------------------------------------
// Reading documents back.

TEST_F(Ventas, VentasRecientes) {
    EXPECT_TRUE(ventas_recientes(t.base(), 15)->empty());
    registrar(venta_de("v1", {{"a", 998, 1}}, "efectivo", "2025-03-07T12:00:00.000Z"));
    // A cash return stored with negative amounts: -998 for the goods, -2 of rounding, -1000 paid
    // out. The list reports total and totalCobrado separately, and the difference shows that each
    // comes from its own column.
    t.ejecutar("INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb, tipo,"
               " venta_origen_id) VALUES ('d1', 'CAJA01', 2, '2025-03-07T13:00:00.000Z', 'CL', -998, -839, -159, 1900,"
               " 'devolucion', 'v1');"
               "INSERT INTO venta_pagos (id, venta_id, medio, total_documento, ajuste_redondeo, total_cobrado,"
               " monto_recibido, vuelto) VALUES ('dp1', 'd1', 'efectivo', -998, -2, -1000, 0, 0);");
    // Without payment rows totalCobrado falls back to 0, and the document must not drop out of the
    // list. It shares its instant with the next one to force a tie.
    documento("sin-pagos", "CAJA02", 1, "venta", "2025-03-07T12:30:00.000Z");
    documento("empate", "CAJA02", 2, "venta", "2025-03-07T12:30:00.000Z");

    // A negative limit returns everything. The order is newest first, and in the tie at 12:30
    // number 2 comes before number 1.
    auto r = ventas_recientes(t.base(), -1);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(registros::respuesta(*r),
              R"([{"id":"d1","folio":"CAJA01-000002","creadaEn":"2025-03-07T13:00:00.000Z","total":-998,)"
              R"("totalCobrado":-1000,"tipo":"devolucion"},)"
              R"({"id":"empate","folio":"CAJA02-000002","creadaEn":"2025-03-07T12:30:00.000Z","total":0,)"
              R"("totalCobrado":0,"tipo":"venta"},)"
              R"({"id":"sin-pagos","folio":"CAJA02-000001","creadaEn":"2025-03-07T12:30:00.000Z","total":0,)"
              R"("totalCobrado":0,"tipo":"venta"},)"
              R"({"id":"v1","folio":"CAJA01-000001","creadaEn":"2025-03-07T12:00:00.000Z","total":998,)"
              R"("totalCobrado":998,"tipo":"venta"}])");
    EXPECT_EQ(ventas_recientes(t.base(), 1)->size(), 1u);
    // Zero is a real limit and gives an empty list, unlike -1.
    EXPECT_TRUE(ventas_recientes(t.base(), 0)->empty());
}

TEST_F(Ventas, ObtenerVentaConLoYaDevuelto) {
    // An unknown id is a successful answer holding no sale, not an error.
    EXPECT_FALSE(*obtener_venta(t.base(), "nadie"));

    // 998 charged as 1000 in cash.
    Venta v = venta_de("v1", {{"b", 199, 5, 5}, {"k", 1990, 250, 0, "kg"}});
    // The lines give 5 * 199 - 5 = 990 and 498, together 1488, or 1250 + 238. The cash payment
    // rounds that up by 2 to 1490, and 2000 - 1490 leaves 510 of change.
    v.totales = {990 + 498, 1250, 238, 1900};
    v.pagos[0] = {"v1-p1", "efectivo", 1488, 2, 1490, 2000, 510};
    registrar(v);
    auto sin = obtener_venta(t.base(), "v1");
    ASSERT_TRUE(sin && *sin) << (sin ? "" : sin.error());
    EXPECT_EQ(registros::respuesta(**sin),
              R"({"id":"v1","folio":"CAJA01-000001","tipo":"venta","creadaEn":"2025-03-07T12:00:00.000Z",)"
              R"("total":1488,"totalCobrado":1490,"reembolsado":0,"lineas":[)"
              R"({"id":"v1-l1","productoId":"b","codigo":"C-b","nombre":"Producto b","precioUnitario":199,)"
              R"("cantidad":5,"subtotal":990,"devuelta":0,"unidad":"u"},)"
              R"({"id":"v1-l2","productoId":"k","codigo":"C-k","nombre":"Producto k","precioUnitario":1990,)"
              R"("cantidad":250,"subtotal":498,"devuelta":0,"unidad":"kg"}],)"
              R"("pagos":[{"medio":"efectivo","totalCobrado":1490}]})");

    // Two returns of the first line (2, then 1) and one of 100 grams.
    for (const auto& [id, linea, cantidad, cobrado] :
         {std::tuple{"d1", "v1-l1", 2, -396}, std::tuple{"d2", "v1-l1", 1, -198}, std::tuple{"d3", "v1-l2", 100, -200}}) {
        // The number is one above the highest in the whole table, so the three returns take 2, 3
        // and 4.
        ASSERT_TRUE(t.base().ejecutar(
            "INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb, tipo,"
            " venta_origen_id) VALUES (?1, 'CAJA01', (SELECT MAX(numero) + 1 FROM ventas), 't', 'CL', ?2, 0, ?2, 1900,"
            " 'devolucion', 'v1')",
            id, std::int64_t{cobrado}));
        // The link is linea_origen_id. The return of "k" is written with product "b" as well,
        // which makes plain that devuelta is matched by the origin line and not by the product.
        ASSERT_TRUE(t.base().ejecutar(
            "INSERT INTO venta_lineas (id, venta_id, producto_id, codigo, nombre, precio_unitario, cantidad, subtotal,"
            " lote, ubicacion, linea_origen_id) VALUES (?1, ?2, 'b', 'C-b', 'B', 199, ?3, ?4, 'sin lote', 'b', ?5)",
            std::string(id) + "-l", id, std::int64_t{cantidad}, std::int64_t{cobrado}, linea));
        ASSERT_TRUE(t.base().ejecutar(
            "INSERT INTO venta_pagos (id, venta_id, medio, total_documento, ajuste_redondeo, total_cobrado,"
            " monto_recibido, vuelto) VALUES (?1, ?2, 'efectivo', ?3, 0, ?3, 0, 0)",
            std::string(id) + "-p", id, std::int64_t{cobrado}));
    }
    auto con = obtener_venta(t.base(), "v1");
    ASSERT_TRUE(con && *con);
    // Refunds are stored as negative amounts and reported as a positive sum, 794. Quantities in
    // return lines are positive and simply add up per origin line, 2 + 1 = 3 for the first.
    EXPECT_EQ((*con)->reembolsado, 396 + 198 + 200);
    EXPECT_EQ((*con)->lineas[0].devuelta, 3);
    EXPECT_EQ((*con)->lineas[1].devuelta, 100);

    // A return is answered too, with its negative amounts.
    auto devolucion = obtener_venta(t.base(), "d1");
    ASSERT_TRUE(devolucion && *devolucion);
    EXPECT_EQ((*devolucion)->tipo, "devolucion");
    EXPECT_EQ((*devolucion)->total, -396);
    EXPECT_EQ((*devolucion)->totalCobrado, -396);
    // Nothing was returned against the return itself, so its counters stay at 0 while its own
    // amounts are negative.
    EXPECT_EQ((*devolucion)->reembolsado, 0);
    EXPECT_EQ((*devolucion)->lineas.at(0).devuelta, 0);
}

}  // namespace
}  // namespace pos
