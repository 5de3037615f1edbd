/*
 * Tests the recording of purchases against a test store's SQLite database: registrar_compra takes
 * a whole purchase, checks it and writes the header, lines, stock movements, cost layers,
 * reference costs, an optional till exit and an event, all or nothing. Most tests build a purchase
 * with compra_de, change the part under test, register it and read the tables back. Rejections are
 * followed by a comparison of database dumps, which shows that nothing stayed behind. The rest
 * covers the two costing methods, sums at the edge of 64 bits, failures of the database itself and
 * the list of recent purchases.
 */
#include "compras/compras.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <tuple>

#include "apoyo/compras.hpp"
#include "apoyo/tienda.hpp"
#include "ventas/caja.hpp"
#include "ventas/costos.hpp"

namespace pos {
namespace {

using prueba::compra_de;
using prueba::LineaCompraPrueba;
// The cases below are built around this edge: a sum that reaches kMax still fits, one more does
// not.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// A unit product, a product sold by the kilo, a pack of the first and one supplier.
class Compras : public ::testing::Test {
protected:
    // Quantities of k1 are grams while its cost is per kilo; those of p1 are units at a cost per
    // unit. The pack pk is made of six p1 and exists to be refused as a purchase line.
    void SetUp() override {
        t.producto("p1");
        t.producto("k1", "kg");
        t.producto("pk");
        t.receta("pk", {{"p1", 6}});
        prueba::proveedor(t, "pr1", "Distribuidora Sur");
    }

    // Returns type and body in the order written. It throws on a failed read, since ASSERT cannot
    // be used in a function that returns a value.
    std::vector<std::tuple<std::string, std::string>> eventos() {
        auto filas = t.base().filas<std::string, std::string>("SELECT tipo, cuerpo FROM outbox ORDER BY rowid");
        if (!filas) throw std::runtime_error(filas.error());
        return *filas;
    }

    prueba::Tienda t;
};

TEST_F(Compras, RechazosEnSuOrdenSinHuella) {
    // The lines cost 12 × 850 = 10200 and 250 g at 1002 per kilo = 250.5, rounded to 251, so the
    // net is 10451. Each case spoils a copy of this purchase.
    const Compra valida = compra_de("c1", "pr1", {{"p1", 12, 850}, {"k1", 250, 1002, true}});
    struct Caso {
        const char* nombre;
        // Applied to the copy after its totals were worked out. A change to the lines therefore
        // leaves the old totals in place unless the case sets new ones, and the earlier check must
        // still be the one that answers.
        std::function<void(Compra&)> cambio;
        const char* error;
    };
    // Cases with two faults fix the order of the checks. Packs are looked for on all lines first,
    // even behind an unknown product, then unknown products, then the document type, and only then
    // whether there are lines at all. Positive quantities and costs come before the totals. A
    // changed net no longer matches the lines, while a changed VAT leaves the net right and breaks
    // net + VAT = total.
    const Caso casos[] = {
        {"pack con tipo desconocido",
         [](Compra& c) {
             c.lineas[1].productoId = "pk";
             c.tipoDocumento = "x";
         },
         "Los packs no se compran: registra la compra de sus componentes"},
        {"pack después de un producto desconocido", [](Compra& c) {
             // The unknown product stands on the first line and the pack on the second, so a
             // single pass that stopped at the first bad line would give the other message.
             c.lineas[0].productoId = "nadie";
             c.lineas[1].productoId = "pk";
         },
         "Los packs no se compran: registra la compra de sus componentes"},
        {"producto desconocido con tipo desconocido",
         [](Compra& c) {
             c.lineas[1].productoId = "nadie";
             c.tipoDocumento = "x";
         },
         "Uno de los productos de la compra no existe"},
        {"Factura", [](Compra& c) { c.tipoDocumento = "Factura"; }, "Tipo de documento desconocido"},
        {"sin líneas y tipo desconocido",
         [](Compra& c) {
             c.lineas.clear();
             c.tipoDocumento = "ticket";
         },
         "Tipo de documento desconocido"},
        {"contado", [](Compra& c) { c.pago = "contado"; }, "Forma de pago desconocida"},
        {"pago vacío", [](Compra& c) { c.pago = ""; }, "Forma de pago desconocida"},
        {"sin líneas", [](Compra& c) { c.lineas.clear(); }, "La compra no tiene productos"},
        {"cantidad 0", [](Compra& c) { c.lineas[0].cantidad = 0; }, "Cantidades y costos deben ser positivos"},
        {"costo -1", [](Compra& c) { c.lineas[1].costoUnitario = -1; }, "Cantidades y costos deben ser positivos"},
        // Every line is checked before any sum is taken.
        {"línea enorme antes de una cantidad 0",
         [](Compra& c) {
             // Multiplying this line out first would overflow, and the error would then be the one
             // about totals instead of the zero quantity on the next line.
             c.lineas[0].cantidad = kMax;
             c.lineas[0].costoUnitario = kMax;
             c.lineas[1].cantidad = 0;
         },
         "Cantidades y costos deben ser positivos"},
        {"neto de más", [](Compra& c) { c.totales.neto += 1; }, "Los totales de la compra no cuadran con sus líneas"},
        {"neto + iva no es total", [](Compra& c) { c.totales.iva += 1; },
         "Los totales de la compra no cuadran con sus líneas"},
        {"factura declarada como boleta", [](Compra& c) { c.tipoDocumento = "boleta"; },
         "Los totales de la compra no cuadran con sus líneas"},
        // Products and sums beyond 64 bits never add up, whatever they would wrap to.
        {"costo de línea fuera de 64 bits",
         [](Compra& c) {
             // In 64 bits kMax × 2 wraps to -2, the very total declared here, so a check with
             // plain wrapping arithmetic would accept the purchase.
             c.lineas = {{"c1-l1", "p1", kMax, 2, "sin lote", "bodega principal"}};
             c.totales = {-2, 0, -2};
         },
         "Los totales de la compra no cuadran con sus líneas"},
        {"gramos fuera de 64 bits",
         [](Compra& c) {
             // Even after dividing by 1000 to go from grams to kilos, the cost is far beyond 64
             // bits, so it can't equal the declared kMax.
             c.lineas = {{"c1-l1", "k1", kMax, kMax, "sin lote", "bodega principal"}};
             c.totales = {kMax, 0, kMax};
         },
         "Los totales de la compra no cuadran con sus líneas"},
        {"suma de líneas fuera de 64 bits",
         [](Compra& c) {
             // Each line fits by itself; it is the sum kMax + 2 that wraps to the lowest value
             // plus 1, which is what the totals declare.
             c.lineas = {{"c1-l1", "p1", kMax, 1, "sin lote", "bodega principal"},
                         {"c1-l2", "p1", 2, 1, "sin lote", "bodega principal"}};
             c.totales = {std::numeric_limits<std::int64_t>::min() + 1, 0, std::numeric_limits<std::int64_t>::min() + 1};
         },
         "Los totales de la compra no cuadran con sus líneas"},
        {"neto + iva fuera de 64 bits",
         [](Compra& c) {
             // The net matches the line exactly, so only the addition of the VAT goes out of
             // range: kMax + 2 would wrap to the declared total.
             c.lineas = {{"c1-l1", "p1", kMax, 1, "sin lote", "bodega principal"}};
             c.totales = {kMax, 2, std::numeric_limits<std::int64_t>::min() + 1};
         },
         "Los totales de la compra no cuadran con sus líneas"},
        {"proveedor desconocido", [](Compra& c) { c.proveedorId = "nadie"; }, "El proveedor no existe"},
        {"id de línea repetido", [](Compra& c) { c.lineas[1].id = c.lineas[0].id; },
         "UNIQUE constraint failed: compra_lineas.id"},
        // A till movement must be above 0: the purchase goes back whole, the shift it opened too.
        {"total 0 desde la caja",
         [](Compra& c) {
             // A line at cost 0 is valid, and so are totals of 0; it is the till exit, written
             // after the shift is opened, that the table refuses.
             c.pago = "caja";
             c.lineas = {{"c1-l1", "p1", 5, 0, "sin lote", "bodega principal"}};
             c.totales = {0, 0, 0};
         },
         "CHECK constraint failed: monto > 0"},
    };
    // Gives the dump something to compare and provides the id that is repeated at the end of the
    // test.
    ASSERT_TRUE(registrar_compra(t.base(), compra_de("c0", "pr1", {{"p1", 1, 800}})));
    const auto antes = t.volcado();
    for (const Caso& c : casos) {
        Compra compra = valida;
        c.cambio(compra);
        auto r = registrar_compra(t.base(), compra);
        ASSERT_FALSE(r) << c.nombre;
        EXPECT_EQ(r.error(), c.error) << c.nombre;
    }
    // The line id would be repeated as well, but the error names compras.id: the header is
    // inserted before its lines.
    auto repetida = registrar_compra(t.base(), compra_de("c0", "pr1", {{"p1", 1, 800}}));
    ASSERT_FALSE(repetida);
    EXPECT_EQ(repetida.error(), "UNIQUE constraint failed: compras.id");
    EXPECT_EQ(t.volcado(), antes);
}

TEST_F(Compras, CostoDeCadaLinea) {
    struct Caso {
        const char* producto;
        // For k1 the quantity is in grams and costo_unitario is per kilo; costo is the expected
        // cost of the whole line in whole pesos.
        std::int64_t cantidad, costo_unitario, costo;
    };
    // The cost by weight is quantity × unit cost / 1000 with halves rounded up: 0.499 gives 0, 0.5
    // gives 1 and 1.5 gives 2. Rounding halves to even would give 0 for 0.5 and 250 for 250.5.
    // Unit products are multiplied without the division, and a cost of 0 is accepted.
    const Caso casos[] = {
        {"k1", 250, 1002, 251},  // 250.5 rounds up
        {"k1", 1, 499, 0},
        {"k1", 1, 500, 1},
        {"k1", 1, 1500, 2},
        {"p1", 12, 850, 10200},
        {"p1", 3, 0, 0},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.producto << " " << c.cantidad << " × " << c.costo_unitario);
        // All cases share one store, so each needs its own purchase id, which also picks out its
        // line and its layer in the queries.
        const std::string id = "c" + std::to_string(++n);
        Compra compra = compra_de(id, "pr1", {{c.producto, c.cantidad, c.costo_unitario}});
        // Sets the totals to the expected cost, so registering already fails if the line comes out
        // at another figure. The document is a factura with VAT 0 and still passes: the VAT is not
        // compared with a rate.
        compra.totales = {c.costo, 0, c.costo};
        auto r = registrar_compra(t.base(), compra);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(t.contar("SELECT costo_total FROM compra_lineas WHERE compra_id = '" + id + "'"), c.costo);
        EXPECT_EQ(t.contar("SELECT costo_restante FROM capas_costo WHERE documento_id = '" + id + "'"), c.costo);
        // The reference is the unit cost as entered, not the rounded line cost. Each purchase
        // overwrites it, and the last case sets it to 0.
        EXPECT_EQ(t.contar("SELECT costo_referencia FROM productos WHERE id = '" + std::string(c.producto) + "'"),
                  c.costo_unitario);
    }
}

TEST_F(Compras, LaSumaSegunElDocumento) {
    // Lines of 10000 and 1495: net on the documents that give VAT credit, gross on the others.
    struct Caso {
        const char* tipo;
        TotalesCompra totales;
        bool cuadra;
    };
    // The lines add up to 11495. For factura and guia that must be the net, so 11495 + 2184 =
    // 13679 passes; for boleta and sin_documento it must be the total, so 9660 + 1835 = 11495
    // passes for a boleta. The factura with VAT -11495 and total 0 shows that only the sums are
    // checked, not the sign of the VAT.
    const Caso casos[] = {
        {"factura", {11495, 2184, 13679}, true},   {"factura", {11495, -11495, 0}, true},
        {"factura", {9660, 1835, 11495}, false},   {"guia", {11495, 2184, 13679}, true},
        {"guia", {9660, 1835, 11495}, false},      {"boleta", {9660, 1835, 11495}, true},
        {"boleta", {11495, 2184, 13679}, false},   {"sin_documento", {11495, 0, 11495}, true},
        {"sin_documento", {11495, 2184, 13679}, false},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.tipo << " " << c.totales.neto << " " << c.totales.total);
        // One product on two lines, so the check has to add up lines and not look at a single one.
        Compra compra = compra_de("c" + std::to_string(++n), "pr1", {{"p1", 10, 1000}, {"p1", 1, 1495}}, c.tipo);
        compra.totales = c.totales;
        auto r = registrar_compra(t.base(), compra);
        if (c.cuadra) {
            EXPECT_TRUE(r) << r.error();
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "Los totales de la compra no cuadran con sus líneas");
        }
    }
}

TEST_F(Compras, AlCreditoEscribeCadaFilaYSuEvento) {
    // Opens a session for u1 in the temporary table, from which the purchase header takes its
    // user.
    t.ejecutar("INSERT INTO usuarios (id, nombre, rol, pin_hash, activo, creado_en, modificado_en)"
               " VALUES ('u1', 'Ana', 'administrador', 'h', 1, 't', 't');"
               "INSERT INTO temp.sesion (usuario_id) VALUES ('u1');");
    // One product on two lines at two costs, and grams of another in a batch of its own.
    Compra compra = compra_de("c1", "pr1",
                              {{"p1", 12, 850, false, "L1"}, {"p1", 3, 900, false, "L1"},
                               {"k1", 250, 1002, true, "L2", "vitrina"}});
    // Set apart from the creation instant, so the header would show if one were stored in place of
    // the other.
    compra.fechaDocumento = "2025-03-01";
    auto r = registrar_compra(t.base(), compra);
    ASSERT_TRUE(r) << r.error();

    auto cabecera = t.base().fila<std::string, std::string, std::string, std::optional<std::string>, std::string,
                                  std::int64_t, std::int64_t, std::int64_t, std::string, std::optional<std::string>,
                                  std::string, std::optional<std::string>>(
        "SELECT terminal, proveedor_id, tipo_documento, folio_documento, fecha_documento, neto, iva, total, pago,"
        " vence_en, creada_en, usuario_id FROM compras WHERE id = 'c1'");
    ASSERT_TRUE(cabecera) << cabecera.error();
    // The net is 10200 + 2700 + 251 = 13151; VAT at 19 % is 2498.69, rounded to 2499, and the
    // total 15650. The missing document number and due date are stored as NULL.
    EXPECT_EQ(*cabecera, std::make_tuple(std::string("CAJA01"), std::string("pr1"), std::string("factura"),
                                         std::optional<std::string>(), std::string("2025-03-01"), std::int64_t{13151},
                                         std::int64_t{2499}, std::int64_t{15650}, std::string("credito"),
                                         std::optional<std::string>(), std::string("2025-03-07T10:00:00.000Z"),
                                         std::optional<std::string>("u1")));

    using Fila = std::tuple<std::string, std::string, std::int64_t, std::int64_t, std::string, std::string>;
    auto lineas = t.base().filas<std::string, std::string, std::int64_t, std::int64_t, std::string, std::string>(
        "SELECT id, producto_id, cantidad, costo_total, lote, ubicacion FROM compra_lineas ORDER BY rowid");
    ASSERT_TRUE(lineas) << lineas.error();
    // The rows hold the cost of the whole line, while the event keeps the unit cost that was sent.
    EXPECT_EQ(*lineas, (std::vector<Fila>{{"c1-l1", "p1", 12, 10200, "L1", "bodega principal"},
                                          {"c1-l2", "p1", 3, 2700, "L1", "bodega principal"},
                                          {"c1-l3", "k1", 250, 251, "L2", "vitrina"}}));

    // Joins document, type and instant into one text, to compare them with a single stamp; in SQL
    // a NULL among them would make the whole text NULL. The length filter drops a row without a
    // generated 36-character id, which would then be missing from the comparison.
    auto movimientos = t.base().filas<std::string, std::int64_t, std::string, std::string, std::string>(
        "SELECT producto_id, cantidad, lote, ubicacion, documento_id || ' ' || tipo || ' ' || ocurrido_en"
        " FROM movimientos_stock WHERE length(id) = 36 ORDER BY rowid");
    ASSERT_TRUE(movimientos) << movimientos.error();
    const std::string sello = "c1 compra 2025-03-07T10:00:00.000Z";
    using Mov = std::tuple<std::string, std::int64_t, std::string, std::string, std::string>;
    EXPECT_EQ(*movimientos, (std::vector<Mov>{{"p1", 12, "L1", "bodega principal", sello},
                                              {"p1", 3, "L1", "bodega principal", sello},
                                              {"k1", 250, "L2", "vitrina", sello}}));

    // FIFO: one layer per line, even for the same product, batch and place.
    auto capas = t.base().filas<std::string, std::int64_t, std::int64_t, std::string>(
        "SELECT producto_id, cantidad_restante, costo_restante,"
        " origen || ' ' || documento_id || ' ' || lote || ' ' || ubicacion || ' ' || creada_en"
        " FROM capas_costo ORDER BY rowid");
    ASSERT_TRUE(capas) << capas.error();
    using Capa = std::tuple<std::string, std::int64_t, std::int64_t, std::string>;
    // The first two layers differ only in quantity and cost. Merging them would lose the order in
    // which FIFO uses up the two costs, 850 and then 900 per unit.
    EXPECT_EQ(*capas, (std::vector<Capa>{{"p1", 12, 10200, "compra c1 L1 bodega principal 2025-03-07T10:00:00.000Z"},
                                         {"p1", 3, 2700, "compra c1 L1 bodega principal 2025-03-07T10:00:00.000Z"},
                                         {"k1", 250, 251, "compra c1 L2 vitrina 2025-03-07T10:00:00.000Z"}}));
    EXPECT_EQ(t.contar("SELECT costo_referencia FROM productos WHERE id = 'p1'"), 900);  // the last line's
    EXPECT_EQ(t.contar("SELECT costo_referencia FROM productos WHERE id = 'k1'"), 1002);  // per kilo

    // No money moved; the body is the record as received, absent options as null.
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM turnos") + t.contar("SELECT COUNT(*) FROM movimientos_caja"), 0);
    auto evento = t.base().fila<std::string, std::int64_t, std::string, std::string, std::string>(
        "SELECT tipo, version, terminal, ocurrido_en, estado FROM outbox");
    ASSERT_TRUE(evento) << evento.error();
    // The event is left pending and carries the purchase's own terminal and instant.
    EXPECT_EQ(*evento, std::make_tuple(std::string("compra.registrada"), std::int64_t{1}, std::string("CAJA01"),
                                       std::string("2025-03-07T10:00:00.000Z"), std::string("pendiente")));
    // The keys of each object come in alphabetical order, whereas the lines keep the order in
    // which they were sent. The session's user is not part of the body.
    EXPECT_EQ(std::get<1>(eventos().at(0)),
              R"({"creadaEn":"2025-03-07T10:00:00.000Z","fechaDocumento":"2025-03-01","folioDocumento":null,)"
              R"("id":"c1","lineas":[)"
              R"({"cantidad":12,"costoUnitario":850,"id":"c1-l1","lote":"L1","productoId":"p1","ubicacion":"bodega principal"},)"
              R"({"cantidad":3,"costoUnitario":900,"id":"c1-l2","lote":"L1","productoId":"p1","ubicacion":"bodega principal"},)"
              R"({"cantidad":250,"costoUnitario":1002,"id":"c1-l3","lote":"L2","productoId":"k1","ubicacion":"vitrina"}],)"
              R"("pago":"credito","proveedorId":"pr1","terminal":"CAJA01","tipoDocumento":"factura",)"
              R"("totales":{"iva":2499,"neto":13151,"total":15650},"venceEn":null})");
}

TEST_F(Compras, PromedioFundeEnLaCapaMasAntigua) {
    t.configurar("metodo_costeo", "promedio");
    // Both layers belong to batch L1, so the age alone decides which one takes the entry.
    t.capa("vieja", "p1", 10, 8000, "2025-01-01T00:00:00.000Z", "L1");
    t.capa("otra", "p1", 5, 5000, "2025-02-01T00:00:00.000Z", "L1");
    // Of the two lines, one goes to L1, which already has layers, and the other to the default
    // batch, which has none.
    ASSERT_TRUE(registrar_compra(t.base(), compra_de("c1", "pr1", {{"p1", 12, 850, false, "L1"}, {"p1", 1, 900}})));
    auto capas = t.base().filas<std::string, std::int64_t, std::int64_t>(
        "SELECT documento_id || ' ' || lote, cantidad_restante, costo_restante FROM capas_costo ORDER BY rowid");
    ASSERT_TRUE(capas) << capas.error();
    using Capa = std::tuple<std::string, std::int64_t, std::int64_t>;
    // The batch that had layers took the entry into its oldest; the new batch got one of its own.
    EXPECT_EQ(*capas, (std::vector<Capa>{{"compra-1 L1", 22, 18200}, {"compra-1 L1", 5, 5000}, {"c1 sin lote", 1, 900}}));
}

TEST_F(Compras, PagadaDesdeLaCajaSacaElTotalDelTurno) {
    struct Caso {
        std::optional<std::string> folio;
        bool turno_abierto;
        const char* motivo;
    };
    // The first case must open a shift by itself, the second must use the one already open. The
    // reason gains the document type and number only when there is a number.
    const Caso casos[] = {
        {std::nullopt, false, "Compra a Distribuidora Sur"},
        {"1234", true, "Compra a Distribuidora Sur (factura 1234)"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.motivo);
        // A store for each case, because an open shift or a till movement from the first would be
        // found by the second.
        prueba::Tienda tienda;
        tienda.producto("p1");
        prueba::proveedor(tienda, "pr1", "Distribuidora Sur");
        std::string turno;
        // Opening the shift writes no event, since both cases expect the same two below. The float
        // of 5000 is less than the purchase, which is still accepted: the till exit is not limited
        // by the cash in the shift.
        if (c.turno_abierto) turno = *abrir_turno(tienda.base(), "CAJA02", 5000, "2025-03-07T08:00:00.000Z");
        const Compra compra = compra_de("c1", "pr1", {{"p1", 12, 850}}, "factura", "caja", c.folio,
                                        "2025-03-07T10:00:00.000Z", "CAJA02");
        auto r = registrar_compra(tienda.base(), compra);
        ASSERT_TRUE(r) << r.error();

        auto abierto = turno_abierto(tienda.base(), "CAJA02");
        ASSERT_TRUE(abierto && *abierto);
        if (c.turno_abierto) {
            EXPECT_EQ((*abierto)->id, turno);
        } else {
            // A shift opened by the purchase takes the purchase's own instant and starts with no
            // float.
            EXPECT_EQ((*abierto)->abierto_en, "2025-03-07T10:00:00.000Z");
            EXPECT_EQ((*abierto)->fondo_inicial, 0);
        }
        auto mov = tienda.base().fila<std::string, std::string, std::string, std::int64_t, std::string, std::string>(
            "SELECT turno_id, terminal, tipo, monto, motivo, creado_en FROM movimientos_caja");
        ASSERT_TRUE(mov) << mov.error();
        // 12 × 850 = 10200 plus 1938 of VAT gives 12138: the till pays the total, not the net.
        EXPECT_EQ(*mov, std::make_tuple((*abierto)->id, std::string("CAJA02"), std::string("salida"),
                                        std::int64_t{12138}, std::string(c.motivo),
                                        std::string("2025-03-07T10:00:00.000Z")));
        auto tipos = tienda.base().filas<std::string, std::string, std::string>(
            "SELECT tipo, terminal, ocurrido_en FROM outbox ORDER BY rowid");
        ASSERT_TRUE(tipos) << tipos.error();
        using Ev = std::tuple<std::string, std::string, std::string>;
        // The till's event is written before that of the purchase, so the outbox tells of the cash
        // exit first.
        EXPECT_EQ(*tipos, (std::vector<Ev>{{"caja.movimiento", "CAJA02", "2025-03-07T10:00:00.000Z"},
                                           {"compra.registrada", "CAJA02", "2025-03-07T10:00:00.000Z"}}));
    }
}

TEST_F(Compras, ProveedorInactivoSeAcepta) {
    // The last argument makes the supplier inactive. Only a supplier that doesn't exist is
    // refused.
    prueba::proveedor(t, "baja", "Antiguo", false);
    auto r = registrar_compra(t.base(), compra_de("c1", "baja", {{"p1", 1, 100}}));
    EXPECT_TRUE(r) << r.error();
}

// SQLite refuses reading one column, as a locked or damaged file would refuse the read.
int negar_lectura(void* columna, int accion, const char* tabla, const char* nombre, const char*, const char*) {
    const auto* objetivo = static_cast<const std::pair<std::string, std::string>*>(columna);
    // For SQLITE_READ the two texts are the table and the column. Other actions may pass null
    // there, and comparing a std::string with a null pointer is undefined, so both are tested
    // first.
    if (accion == SQLITE_READ && tabla && nombre && objetivo->first == tabla && objetivo->second == nombre) {
        return SQLITE_DENY;
    }
    return SQLITE_OK;
}

TEST_F(Compras, UnaFallaDeLaBaseNoEsUnRegistroQueFalta) {
    // One read for each lookup that has a message of its own for a missing record: the product's
    // unit and the supplier's name. A refused read must come back as SQLite's error and not as
    // that message.
    const std::pair<std::string, std::string> lecturas[] = {{"productos", "unidad"}, {"proveedores", "nombre"}};
    const auto antes = t.volcado();
    for (const auto& objetivo : lecturas) {
        // SQLite keeps the bare pointer, so objetivo has to outlive the authorizer. The cast only
        // fits the void* of the interface; the callback reads the pair as const.
        sqlite3_set_authorizer(t.base().crudo(), &negar_lectura, const_cast<std::pair<std::string, std::string>*>(&objetivo));
        auto r = registrar_compra(t.base(), compra_de("c1", "pr1", {{"p1", 1, 100}}, "factura", "caja"));
        // Taken off before anything else reads the database, or the same refusal would reach later
        // statements.
        sqlite3_set_authorizer(t.base().crudo(), nullptr, nullptr);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "access to " + objetivo.first + "." + objetivo.second + " is prohibited");
    }
    // The last step fails: the till movement and the shift it opened go back with the purchase.
    t.ejecutar("CREATE TEMP TRIGGER sin_outbox BEFORE INSERT ON outbox WHEN NEW.tipo = 'compra.registrada'"
               " BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;");
    // The trigger matches only the purchase's event, so the till's event, written earlier in the
    // same call, gets through and has to be undone as well.
    auto r = registrar_compra(t.base(), compra_de("c1", "pr1", {{"p1", 1, 100}}, "factura", "caja"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "disco lleno");
    t.ejecutar("DROP TRIGGER temp.sin_outbox");
    EXPECT_EQ(t.volcado(), antes);
}

TEST_F(Compras, ExistenciasYCajaQueNoCabenEn64BitsSeRechazan) {
    // The stock ledger, the layers and the till's sums must stay summable after the purchase.
    struct Caso {
        const char* nombre;
        // Brings a fresh store close to the limit that the case is about.
        std::function<void(prueba::Tienda&)> antes;
        const char* pago;
        // Lines that take the sum to kMax + 1, and lines that take it exactly to kMax.
        std::vector<LineaCompraPrueba> no_caben, caben;
    };
    // In the first case 4 and 2 each fit in the 5 units left, but not together, so the check has
    // to count the earlier lines of the same purchase. Cost 0 keeps money out of the two cases
    // about units. The third leaves room for 10 of cost and the last for 100 of till exits.
    const Caso casos[] = {
        {"stock", [](prueba::Tienda& t) { t.movimiento("p1", kMax - 5); }, "credito",
         {{"p1", 4, 0}, {"p1", 2, 0}}, {{"p1", 5, 0}}},
        {"unidades en capas", [](prueba::Tienda& t) { t.capa("k", "p1", kMax - 5, 0); }, "credito",
         {{"p1", 6, 0}}, {{"p1", 5, 0}}},
        {"costo en capas", [](prueba::Tienda& t) { t.capa("k", "p1", 1, kMax - 10); }, "credito",
         {{"p1", 1, 11}}, {{"p1", 1, 10}}},
        {"salidas del turno",
         [](prueba::Tienda& t) {
             ASSERT_TRUE(anotar_movimiento_caja(t.base(), "CAJA01", {"salida", kMax - 100, "retiro"}, "t"));
         },
         "caja", {{"p1", 1, 101}}, {{"p1", 1, 100}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        prueba::Tienda tienda;
        tienda.producto("p1");
        prueba::proveedor(tienda, "pr1", "Sur");
        c.antes(tienda);
        const auto antes = tienda.volcado();
        // As a boleta the total equals the sum of the lines, with no VAT on top, so 101 in the
        // lines is exactly 101 leaving the till.
        auto r = registrar_compra(tienda.base(), compra_de("c1", "pr1", c.no_caben, "boleta", c.pago));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), kCostoFueraDeRango);
        EXPECT_EQ(tienda.volcado(), antes);
        // Using c1 again works only because the refused purchase left no row with that id.
        r = registrar_compra(tienda.base(), compra_de("c1", "pr1", c.caben, "boleta", c.pago));
        EXPECT_TRUE(r) << r.error();
    }
}

TEST_F(Compras, RecientesConSuProveedor) {
    prueba::proveedor(t, "pr2", "Agrícola Norte");
    // Registered in the order c1, c2, c3 but dated the 5th, 7th and 6th, so that newest first
    // cannot be confused with order of entry.
    ASSERT_TRUE(registrar_compra(t.base(), compra_de("c1", "pr1", {{"p1", 1, 100}}, "boleta", "caja", "55",
                                                     "2025-03-05T10:00:00.000Z")));
    ASSERT_TRUE(registrar_compra(t.base(), compra_de("c2", "pr2", {{"p1", 2, 100}}, "factura", "credito", std::nullopt,
                                                     "2025-03-07T10:00:00.000Z")));
    ASSERT_TRUE(registrar_compra(t.base(), compra_de("c3", "pr1", {{"p1", 3, 100}}, "guia", "credito", std::nullopt,
                                                     "2025-03-06T10:00:00.000Z")));
    auto todas = compras_recientes(t.base(), -1);
    ASSERT_TRUE(todas) << todas.error();
    // The list shows the supplier's name instead of its id. The totals are 200 and 300 plus 19 %,
    // 238 and 357, and the plain 100 of the boleta.
    EXPECT_EQ(registros::respuesta(*todas),
              R"([{"id":"c2","proveedor":"Agrícola Norte","tipoDocumento":"factura","folioDocumento":null,)"
              R"("total":238,"pago":"credito","creadaEn":"2025-03-07T10:00:00.000Z"},)"
              R"({"id":"c3","proveedor":"Distribuidora Sur","tipoDocumento":"guia","folioDocumento":null,)"
              R"("total":357,"pago":"credito","creadaEn":"2025-03-06T10:00:00.000Z"},)"
              R"({"id":"c1","proveedor":"Distribuidora Sur","tipoDocumento":"boleta","folioDocumento":"55",)"
              R"("total":100,"pago":"caja","creadaEn":"2025-03-05T10:00:00.000Z"}])");
    // The limit counts purchases: -1 above returned all three, 1 returns one and 0 gives an empty
    // list, not an error.
    EXPECT_EQ(compras_recientes(t.base(), 1)->size(), 1u);
    EXPECT_TRUE(compras_recientes(t.base(), 0)->empty());
}

}  // namespace
}  // namespace pos
