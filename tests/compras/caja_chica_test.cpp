/*
 * Tests the petty cash fund against a test store's SQLite database: operations go in through
 * operar_caja_chica or straight through movimiento_caja_chica, and the tests read back rows,
 * balance, till movements and outbox events. An operation checks its input, then writes the fund's
 * row, a till exit when the money comes from the till, and an event, all or nothing. The tests fix
 * the order of the checks and compare dumps of the database around failures. Expected ids,
 * balances and events depend on the order of the calls within a test.
 */
#include "compras/caja_chica.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

#include "apoyo/tienda.hpp"
#include "apoyo/zona_horaria.hpp"
#include "registros/marco.hpp"
#include "ventas/caja.hpp"
#include "ventas/costos.hpp"

namespace pos {
namespace {

constexpr const char* kAhora = "2025-03-07T10:00:00.000Z";

class CajaChica : public ::testing::Test {
protected:
    // Each call takes a fresh id, counted from op-1, so the third call of a test is op-3. The
    // event bodies are compared with those ids, so a call added in front of them changes the
    // expected text.
    Hecho operar(const std::string& accion, std::int64_t monto, const std::string& motivo,
                 std::optional<std::string> categoria = std::nullopt, const std::string& instante = kAhora) {
        return operar_caja_chica(t.base(), "CAJA01", {"op-" + std::to_string(++n), accion, monto, motivo, categoria},
                                 instante);
    }
    // Throws on a failed read because the ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    std::int64_t saldo() {
        auto s = saldo_caja_chica(t.base());
        if (!s) throw std::runtime_error(s.error());
        return *s;
    }

    prueba::Tienda t;
    int n = 0;
};

TEST_F(CajaChica, RechazosSinHuella) {
    ASSERT_TRUE(operar("ingreso_externo", 1000, "Fondo inicial"));
    struct Caso {
        OperacionCajaChica operacion;
        const char* error;
    };
    // Some inputs break several rules at once, which fixes the order: amount, then reason, then
    // operation. The third case leaves two letters once its blanks are taken off, a no-break space
    // among them, and that counts as missing. With 1000 in the fund an expense of 1001 is one too
    // many, and an income of max - 999 would bring the sum to max + 1.
    const Caso casos[] = {
        {{"x", "nada", 0, "", std::nullopt}, "El monto debe ser mayor que cero"},  // the amount first
        {{"x", "gasto", -1, "Luz", "servicios"}, "El monto debe ser mayor que cero"},
        {{"x", "nada", 10, " \u00a0ab\t", std::nullopt}, "Falta el motivo"},
        {{"x", "Gasto", 10, "Luz de marzo", "servicios"}, "Operación desconocida"},
        {{"x", "", 10, "Luz de marzo", std::nullopt}, "Operación desconocida"},
        {{"x", "gasto", 10, "Luz de marzo", std::nullopt}, "Elige la categoría del gasto"},
        {{"x", "gasto", 10, "Luz de marzo", "Servicios"}, "Elige la categoría del gasto"},
        {{"x", "gasto", 10, "Luz de marzo", "proveedor"}, "Elige la categoría del gasto"},
        {{"x", "gasto", 1001, "Luz de marzo", "servicios"}, "La caja chica no tiene saldo suficiente"},
        // Income that would leave the ledger unsummable.
        {{"x", "ingreso_externo", std::numeric_limits<std::int64_t>::max() - 999, "Herencia", std::nullopt},
         kCostoFueraDeRango},
        {{"x", "reponer_desde_caja", std::numeric_limits<std::int64_t>::max(), "Del cajón", std::nullopt},
         kCostoFueraDeRango},
    };
    // Taken once the fund holds 1000, so one dump serves the rejections and the failed top-up
    // after them: a row left behind by either would show in the last comparison.
    const auto antes = t.volcado();
    for (const Caso& c : casos) {
        auto r = operar_caja_chica(t.base(), "CAJA01", c.operacion, kAhora);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
    // A failing event takes the till exit of a top-up back with the fund's row.
    t.ejecutar("CREATE TEMP TRIGGER sin_outbox BEFORE INSERT ON outbox WHEN NEW.tipo = 'caja_chica.movimiento'"
               " BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;");
    // The trigger lets the till's event pass and stops only the fund's, which comes after it.
    // RAISE(ABORT) undoes just the failing statement, so the shift, the till exit and its event go
    // back only if the operation rolls back its own work.
    auto r = operar("reponer_desde_caja", 500, "Del cajón");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "disco lleno");
    t.ejecutar("DROP TRIGGER temp.sin_outbox");
    EXPECT_EQ(t.volcado(), antes);
}

TEST_F(CajaChica, FondoVacio) {
    // An empty ledger must read as 0, although SUM over no rows is NULL in SQL.
    EXPECT_EQ(saldo(), 0);
    auto r = operar("gasto", 1, "Un clavo", "otros");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "La caja chica no tiene saldo suficiente");
    EXPECT_TRUE(operar("ingreso_externo", 1, "Una moneda"));
    EXPECT_EQ(saldo(), 1);
}

TEST_F(CajaChica, IngresoGastoYReposicion) {
    // The balance runs 20000, 5000, 10000, 0. The blanks around the reasons and the categories on
    // both incomes are there to tell what is stored from what was sent.
    ASSERT_TRUE(operar("ingreso_externo", 20000, "  Aporte del dueño ", "sueldos"));
    ASSERT_TRUE(operar("gasto", 15000, "Flete", "transporte"));
    ASSERT_TRUE(operar("reponer_desde_caja", 5000, "\tDel cajón", "arriendo"));
    ASSERT_TRUE(operar("gasto", 10000, "Arriendo bodega", "arriendo"));  // the whole balance
    EXPECT_EQ(saldo(), 0);

    // The four rows share one instant, so only rowid gives their order.
    auto filas = t.base().filas<std::string, std::int64_t, std::string, std::string, std::optional<std::string>,
                                std::string>(
        "SELECT tipo, monto, categoria, motivo, documento_id, ocurrido_en FROM caja_chica ORDER BY rowid");
    ASSERT_TRUE(filas) << filas.error();
    using Fila = std::tuple<std::string, std::int64_t, std::string, std::string, std::optional<std::string>, std::string>;
    // Reasons stored trimmed; income is "reposicion" whatever category was sent.
    EXPECT_EQ(*filas, (std::vector<Fila>{{"ingreso", 20000, "reposicion", "Aporte del dueño", std::nullopt, kAhora},
                                         {"egreso", 15000, "transporte", "Flete", std::nullopt, kAhora},
                                         {"ingreso", 5000, "reposicion", "Del cajón", std::nullopt, kAhora},
                                         {"egreso", 10000, "arriendo", "Arriendo bodega", std::nullopt, kAhora}}));
    // The rows get generated ids of 36 characters; the op- ids of the requests appear in the event
    // bodies instead.
    EXPECT_EQ(t.contar("SELECT COUNT(DISTINCT id) FROM caja_chica WHERE length(id) = 36"), 4);

    // The top-up left the till of a shift it opened with float 0.
    auto resumen = resumen_turno(t.base(), "CAJA01");
    // The first check is for an error, the second for an absent summary.
    ASSERT_TRUE(resumen && *resumen);
    EXPECT_EQ((*resumen)->fondoInicial, 0);
    EXPECT_EQ((*resumen)->abiertoEn, kAhora);
    EXPECT_EQ((*resumen)->salidas, 5000);
    EXPECT_EQ(*t.base().valor<std::string>("SELECT motivo FROM movimientos_caja"), "Reposición de caja chica: Del cajón");

    auto eventos = t.base().filas<std::string, std::string>("SELECT tipo, cuerpo FROM outbox ORDER BY rowid");
    ASSERT_TRUE(eventos) << eventos.error();
    // Four operations give five events, because the top-up also writes one for the till.
    ASSERT_EQ(eventos->size(), 5u);
    // The body keeps the request as received, with the blanks and the category that the stored row
    // replaced.
    EXPECT_EQ((*eventos)[0], std::make_tuple(std::string("caja_chica.movimiento"),
                                             std::string(R"({"accion":"ingreso_externo","categoria":"sueldos",)"
                                                         R"("id":"op-1","monto":20000,"motivo":"  Aporte del dueño "})")));
    EXPECT_EQ(std::get<0>((*eventos)[2]), "caja.movimiento");
    EXPECT_EQ((*eventos)[3], std::make_tuple(std::string("caja_chica.movimiento"),
                                             std::string(R"({"accion":"reponer_desde_caja","categoria":"arriendo",)"
                                                         R"("id":"op-3","monto":5000,"motivo":"\tDel cajón"})")));
}

TEST_F(CajaChica, EstadoConLosMasNuevos) {
    ASSERT_TRUE(operar("ingreso_externo", 100000, "Fondo", std::nullopt, "2025-03-01T09:00:00.000Z"));
    // The day is 2 + (i - 1) / 2 in whole numbers: 1 and 2 fall on the 2nd, 15 and 16 on the 9th.
    // A 17th expense would need a two-digit day, which the fixed 0 in the text does not allow.
    for (int i = 1; i <= 16; ++i) {
        // Pairs of rows share an instant; the larger id goes first.
        const std::string instante = "2025-03-0" + std::to_string(2 + (i - 1) / 2) + "T09:00:00.000Z";
        ASSERT_TRUE(operar("gasto", i, "Gasto " + std::to_string(i), "otros", instante));
    }
    auto estado = estado_caja_chica(t.base(), 15);
    ASSERT_TRUE(estado) << estado.error();
    // The balance covers all 17 rows, not just the 15 returned: 1 to 16 add up to 136.
    EXPECT_EQ(estado->saldo, 100000 - 136);
    ASSERT_EQ(estado->movimientos.size(), 15u);
    std::vector<std::int64_t> montos;
    for (const MovimientoCajaChica& m : estado->movimientos) montos.push_back(m.monto);
    // The smallest expense and the opening income fall outside the limit. For 16 to come before
    // 15, which has the same instant, ids must sort in the order they were made.
    EXPECT_EQ(montos, (std::vector<std::int64_t>{16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    EXPECT_GT(estado->movimientos[0].id, estado->movimientos[1].id);
    EXPECT_EQ(registros::respuesta(estado->movimientos[0]),
              R"({"id":")" + estado->movimientos[0].id +
                  R"(","tipo":"egreso","monto":16,"categoria":"otros","motivo":"Gasto 16","ocurridoEn":"2025-03-09T09:00:00.000Z"})");

    // A negative limit returns the whole ledger; 0 returns no rows but still the balance.
    EXPECT_EQ(estado_caja_chica(t.base(), -1)->movimientos.size(), 17u);
    auto ninguno = estado_caja_chica(t.base(), 0);
    ASSERT_TRUE(ninguno);
    EXPECT_EQ(registros::respuesta(*ninguno), R"({"saldo":99864,"movimientos":[]})");
}

TEST_F(CajaChica, GastosDeLosDiasLocales) {
    const prueba::ZonaHoraria santiago("America/Santiago");  // UTC−3 in March 2025
    // Dated later than the first two expenses, which pass all the same: the balance check goes by
    // what is recorded, not by instants.
    ASSERT_TRUE(operar("ingreso_externo", 100000, "Fondo", std::nullopt, "2025-03-07T12:00:00.000Z"));
    ASSERT_TRUE(operar("gasto", 1, "Antes del día", "otros", "2025-03-07T02:59:59.999Z"));    // 6 March, local
    ASSERT_TRUE(operar("gasto", 10, "Al abrir", "servicios", "2025-03-07T03:00:00.000Z"));     // 7 March, 00:00
    ASSERT_TRUE(operar("gasto", 100, "Al cerrar", "sueldos", "2025-03-08T02:59:59.999Z"));    // 7 March, 23:59
    ASSERT_TRUE(operar("gasto", 1000, "Al otro día", "arriendo", "2025-03-08T03:00:00.000Z"));  // 8 March
    // Falls within 7 March but stays out of the sums below: a payment to a supplier is not counted
    // as an expense. It is written directly because operar_caja_chica refuses this category.
    ASSERT_TRUE(movimiento_caja_chica(t.base(), "egreso", 10000, "proveedor", "Pago a Sur", std::string_view("c1"),
                                      "2025-03-07T15:00:00.000Z"));
    struct Caso {
        const char* desde;
        const char* hasta;
        std::int64_t gastos;
    };
    // 7 March gives 10 + 100 and the three days 1 + 10 + 100 + 1000. A reversed range, or text
    // that is no date, gives 0 rather than an error.
    const Caso casos[] = {
        {"2025-03-07", "2025-03-07", 110},
        {"2025-03-06", "2025-03-08", 1111},
        {"2025-03-08", "2025-03-06", 0},
        {"marzo", "marzo", 0},
    };
    for (const Caso& c : casos) {
        auto g = gastos_caja_chica(t.base(), c.desde, c.hasta);
        ASSERT_TRUE(g) << g.error();
        EXPECT_EQ(*g, c.gastos) << c.desde << " " << c.hasta;
    }
}

TEST(MovimientoCajaChica, ElEsquemaRechazaLoQueNoCompruebaYAnotaAlUsuario) {
    prueba::Tienda t;
    // Type and amount reach the table unchecked here, so the errors are SQLite's own and quote the
    // CHECK expression. Rewording that expression in the schema changes the expected texts.
    auto tipo = movimiento_caja_chica(t.base(), "entrada", 10, "otros", "motivo", std::nullopt, kAhora);
    ASSERT_FALSE(tipo);
    EXPECT_EQ(tipo.error(), "CHECK constraint failed: tipo IN ('ingreso', 'egreso')");
    auto monto = movimiento_caja_chica(t.base(), "ingreso", 0, "otros", "motivo", std::nullopt, kAhora);
    ASSERT_FALSE(monto);
    EXPECT_EQ(monto.error(), "CHECK constraint failed: monto > 0");

    t.ejecutar("INSERT INTO usuarios (id, nombre, rol, pin_hash, activo, creado_en, modificado_en)"
               " VALUES ('u1', 'Ana', 'administrador', 'h', 1, 't', 't');"
               "INSERT INTO temp.sesion (usuario_id) VALUES ('u1');");
    // The row takes its user from the session table, and the reason keeps its blanks: trimming
    // belongs to operar_caja_chica.
    auto id = movimiento_caja_chica(t.base(), "ingreso", 10, "reposicion", "  tal cual ", std::nullopt, kAhora);
    ASSERT_TRUE(id) << id.error();
    auto fila = t.base().fila<std::string, std::optional<std::string>>("SELECT motivo, usuario_id FROM caja_chica WHERE id = ?1", *id);
    ASSERT_TRUE(fila) << fila.error();
    EXPECT_EQ(*fila, std::make_tuple(std::string("  tal cual "), std::optional<std::string>("u1")));
}

}  // namespace
}  // namespace pos
