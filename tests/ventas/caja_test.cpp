/*
 * Tests the life of a cash shift: opening it, recording money in and out, summing it and closing
 * it against a count. The first fixture inserts documents and movements straight into the tables,
 * so the sums can be checked apart from the code that normally writes them. The second goes
 * through the real operations and also looks at the messages queued in the outbox. Refused
 * operations are checked by comparing a dump of the database before and after. Closing a shift
 * opens the next one on the same terminal, so later steps of a test depend on earlier ones.
 */
#include "ventas/caja.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "apoyo/tienda.hpp"
#include "registros/marco.hpp"

namespace pos {
namespace {

class Turnos : public ::testing::Test {
protected:
    // A document of the shift with its payments (medium, collected), written straight.
    void documento(const std::string& turno, const std::string& tipo, std::int64_t total,
                   const std::vector<std::pair<std::string, std::int64_t>>& pagos) {
        // The counter also feeds the ids in movimiento_caja, so document numbers can skip values
        // but stay unique within a test.
        const std::string id = "doc-" + std::to_string(++docs_);
        // The same parameter fills the total and the tax, with a net of 0, so net plus tax still
        // equals the total, also for the negative total of a return.
        ASSERT_TRUE(t.base().ejecutar("INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva,"
                                      " tasa_iva_pb, turno_id, tipo) VALUES (?1, 'CAJA01', ?2, 't', 'CL', ?3, 0, ?3,"
                                      " 1900, ?4, ?5)",
                                      id, std::int64_t{docs_}, total, turno, tipo));
        int n = 0;
        for (const auto& [medio, cobrado] : pagos) {
            // One amount fills the document total, the collected and the received columns, with no
            // rounding and no change. The payments are not checked against the document's total,
            // so each test must keep them equal.
            ASSERT_TRUE(t.base().ejecutar("INSERT INTO venta_pagos (id, venta_id, medio, total_documento,"
                                          " ajuste_redondeo, total_cobrado, monto_recibido, vuelto)"
                                          " VALUES (?1, ?2, ?3, ?4, 0, ?4, ?4, 0)",
                                          id + "-" + std::to_string(++n), id, medio, cobrado));
        }
    }
    // Skips the checks, the opening of a shift and the outbox message of
    // registrar_movimiento_caja; the shift must exist already.
    void movimiento_caja(const std::string& turno, const std::string& tipo, std::int64_t monto) {
        ASSERT_TRUE(t.base().ejecutar("INSERT INTO movimientos_caja (id, turno_id, terminal, tipo, monto, motivo,"
                                      " creado_en) VALUES (?1, ?2, 'CAJA01', ?3, ?4, 'motivo', 't')",
                                      "mc-" + std::to_string(++docs_), turno, tipo, monto));
    }
    // Throws on a failed query and also when no shift is open, so a test can use the result
    // directly and still fails with a message.
    ResumenTurno resumen(const std::string& terminal = "CAJA01") {
        auto r = resumen_turno(t.base(), terminal);
        if (!r) throw std::runtime_error(r.error());
        if (!*r) throw std::runtime_error("no open shift");
        return **r;
    }

    prueba::Tienda t;
    int docs_ = 0;
};

TEST_F(Turnos, SeAbrenNumeradosPorTerminal) {
    auto nada = resumen_turno(t.base(), "CAJA01");
    ASSERT_TRUE(nada) << nada.error();
    // Having no open shift is a successful answer with an empty optional, not an error.
    EXPECT_FALSE(nada->has_value());

    auto primero = abrir_turno(t.base(), "CAJA01", 5000, "2025-03-07T09:00:00.000Z");
    ASSERT_TRUE(primero) << primero.error();
    // 36 characters is the length of a UUID written with its hyphens.
    EXPECT_EQ(primero->size(), 36u);
    auto otra_caja = abrir_turno(t.base(), "CAJA02", 0, "2025-03-07T09:01:00.000Z");
    ASSERT_TRUE(otra_caja) << otra_caja.error();

    auto abierto = turno_abierto(t.base(), "CAJA01");
    ASSERT_TRUE(abierto && *abierto);
    EXPECT_EQ((*abierto)->id, *primero);
    EXPECT_EQ((*abierto)->numero, 1);
    EXPECT_EQ((*abierto)->abierto_en, "2025-03-07T09:00:00.000Z");
    EXPECT_EQ((*abierto)->fondo_inicial, 5000);
    // Numbers run per terminal: the second register starts at 1 although another shift exists.
    EXPECT_EQ((**turno_abierto(t.base(), "CAJA02")).numero, 1);

    // A second open shift is the database's refusal, and nothing is written.
    auto segundo = abrir_turno(t.base(), "CAJA01", 0, "t");
    ASSERT_FALSE(segundo);
    EXPECT_EQ(segundo.error(), "UNIQUE constraint failed: turnos.terminal");
    auto negativo = abrir_turno(t.base(), "CAJA03", -1, "t");
    ASSERT_FALSE(negativo);
    EXPECT_EQ(negativo.error(), "CHECK constraint failed: fondo_inicial >= 0");
    // Just the two accepted openings are stored; neither the duplicate nor the negative float left
    // a row.
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM turnos"), 2);

    // Once closed, the next one takes the next number; the found-or-new one reuses an open shift.
    t.ejecutar("UPDATE turnos SET cerrado_en = 'x' WHERE terminal = 'CAJA01'");
    EXPECT_FALSE(*turno_abierto(t.base(), "CAJA01"));
    auto nuevo = turno_abierto_o_nuevo(t.base(), "CAJA01", "2025-03-08T09:00:00.000Z");
    ASSERT_TRUE(nuevo) << nuevo.error();
    // The second call finds the shift just opened and returns its id. Its different instant is
    // ignored, as the opening time checked below shows.
    EXPECT_EQ(*turno_abierto_o_nuevo(t.base(), "CAJA01", "otro instante"), *nuevo);
    const ResumenTurno r = resumen("CAJA01");
    EXPECT_EQ(r.numero, 2);
    // A shift opened on demand has had no cash counted into it, so its float is 0.
    EXPECT_EQ(r.fondoInicial, 0);
    EXPECT_EQ(r.abiertoEn, "2025-03-08T09:00:00.000Z");
}

// With no documents or movements the sums must come out as 0 and the list of media as empty, not
// as null. The expected cash is then the float alone.
TEST_F(Turnos, TurnoVacio) {
    ASSERT_TRUE(abrir_turno(t.base(), "CAJA01", 20000, "2025-03-07T09:00:00.000Z"));
    const ResumenTurno r = resumen();
    EXPECT_EQ(registros::respuesta(r),
              R"({"turnoId":")" + r.turnoId +
                  R"(","numero":1,"abiertoEn":"2025-03-07T09:00:00.000Z","fondoInicial":20000,"ventas":0,)"
                  R"("porMedio":[],"entradas":0,"salidas":0,"efectivoEsperado":20000})");
}

// Cash nets to 1000 - 1000 + 2990 = 2990. Credit, debit and the medium spelled "Efectivo" stay out
// of the drawer, so the expected cash is 10000 + 2990 + 400 - 200 = 13190.
TEST_F(Turnos, TotalesPorMedioYEfectivoEsperado) {
    const std::string turno = *abrir_turno(t.base(), "CAJA01", 10000, "t");
    documento(turno, "venta", 1000, {{"efectivo", 1000}});
    documento(turno, "devolucion", -1000, {{"efectivo", -1000}});  // its full return
    documento(turno, "venta", 5000, {{"fiado", 5000}});
    documento(turno, "venta", 700, {{"debito", 700}});
    documento(turno, "venta", 300, {{"Efectivo", 300}});  // not cash: the text is exact
    documento(turno, "venta", 2990, {{"efectivo", 2990}});
    movimiento_caja(turno, "entrada", 400);
    movimiento_caja(turno, "salida", 150);
    movimiento_caja(turno, "salida", 50);
    // Another shift's documents do not count.
    const std::string otro = *abrir_turno(t.base(), "CAJA02", 0, "t2");
    documento(otro, "venta", 999, {{"efectivo", 999}});
    movimiento_caja(otro, "entrada", 999);

    const ResumenTurno r = resumen();
    EXPECT_EQ(r.turnoId, turno);
    // Five of the six documents are sales; the return lowers the total of its medium but is not
    // counted.
    EXPECT_EQ(r.ventas, 5);
    // Media are ordered by their exact text, which puts the capital E before the lower-case names.
    EXPECT_EQ(registros::respuesta(r.porMedio),
              R"([{"medio":"Efectivo","total":300},{"medio":"debito","total":700},)"
              R"({"medio":"efectivo","total":2990},{"medio":"fiado","total":5000}])");
    EXPECT_EQ(r.entradas, 400);
    EXPECT_EQ(r.salidas, 200);
    EXPECT_EQ(r.efectivoEsperado, 10000 + 2990 + 400 - 200);
}

// The medium stays in the list with a total of 0 once its sale is fully returned: a medium that
// was used is not dropped for netting to nothing. The sale itself still counts.
TEST_F(Turnos, DevolucionCompletaDejaElMedioEnCero) {
    const std::string turno = *abrir_turno(t.base(), "CAJA01", 3000, "t");
    documento(turno, "venta", 1000, {{"efectivo", 1000}});
    documento(turno, "devolucion", -1000, {{"efectivo", -1000}});
    const ResumenTurno r = resumen();
    EXPECT_EQ(r.ventas, 1);
    EXPECT_EQ(registros::respuesta(r.porMedio), R"([{"medio":"efectivo","total":0}])");
    EXPECT_EQ(r.efectivoEsperado, 3000);
}

TEST_F(Turnos, SalidaMayorQueLoCobradoDaEsperadoNegativo) {
    const std::string turno = *abrir_turno(t.base(), "CAJA01", 0, "t");
    documento(turno, "venta", 500, {{"efectivo", 500}});
    movimiento_caja(turno, "salida", 2000);
    // 0 + 500 - 2000 gives -1500; the figure is not held at zero.
    EXPECT_EQ(resumen().efectivoEsperado, -1500);
}

// -------------------------------------------------------------------------------------
// Cash in and out of the drawer, and the close against a count.

class Caja : public ::testing::Test {
protected:
    // Returns the body of the newest message of a type, going by insertion order. Tests that close
    // twice rely on this to read the second message rather than the first.
    std::string cuerpo_ultimo(const std::string& tipo) {
        auto v = t.base().valor<std::string>("SELECT cuerpo FROM outbox WHERE tipo = ?1 ORDER BY rowid DESC LIMIT 1",
                                             tipo);
        if (!v) throw std::runtime_error(v.error());
        return *v;
    }

    prueba::Tienda t;
};

TEST_F(Caja, MovimientosRechazadosNoDejanNada) {
    struct Caso {
        MovimientoCaja movimiento;
        const char* error;
    };
    // The type is compared exactly, without trimming or folding case. The checks run in the order
    // type, amount, reason, and the reason is measured after trimming: "  ab \t" leaves two
    // characters, one too few.
    const Caso casos[] = {
        {{"Entrada", 100, "cambio"}, "El movimiento debe ser entrada o salida"},
        {{" salida", 100, "cambio"}, "El movimiento debe ser entrada o salida"},
        {{"salida", 0, ""}, "El monto debe ser mayor que cero"},  // the amount before the reason
        {{"entrada", -5, "cambio"}, "El monto debe ser mayor que cero"},
        {{"salida", 100, "  ab \t"}, "Falta el motivo"},
    };
    // No shift is open at this point, and an accepted movement would open one. The equal dumps
    // therefore also show that a refused movement opens no shift.
    const auto antes = t.volcado();
    for (const Caso& c : casos) {
        auto r = registrar_movimiento_caja(t.base(), "CAJA01", c.movimiento, "2025-03-07T10:00:00.000Z");
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(t.volcado(), antes);
}

TEST_F(Caja, MovimientoAbreTurnoYSeCuentaEnElEsperado) {
    // Three characters, one of them ñ (four bytes), pass; blanks around are not stored.
    ASSERT_TRUE(registrar_movimiento_caja(t.base(), "CAJA01", {"entrada", 5000, "  año\n"}, "2025-03-07T10:00:00.000Z"));
    // Joins the shift the first movement opened, so the opening time stays at 10:00 and both
    // amounts fall in the same summary.
    ASSERT_TRUE(registrar_movimiento_caja(t.base(), "CAJA01", {"salida", 7000, "retiro"}, "2025-03-07T10:05:00.000Z"));
    auto r = resumen_turno(t.base(), "CAJA01");
    ASSERT_TRUE(r && *r);
    EXPECT_EQ((*r)->abiertoEn, "2025-03-07T10:00:00.000Z");
    EXPECT_EQ((*r)->fondoInicial, 0);
    EXPECT_EQ((*r)->entradas, 5000);
    EXPECT_EQ((*r)->salidas, 7000);
    EXPECT_EQ((*r)->efectivoEsperado, -2000);  // an exit larger than the drawer is accepted

    auto fila = t.base().fila<std::string, std::string, std::optional<std::string>>(
        "SELECT motivo, turno_id, usuario_id FROM movimientos_caja ORDER BY rowid LIMIT 1");
    ASSERT_TRUE(fila) << fila.error();
    EXPECT_EQ(std::get<0>(*fila), "año");
    // The movement must carry the id of the shift opened for it in the same call.
    EXPECT_EQ(std::get<1>(*fila), (*r)->turnoId);
    EXPECT_EQ(std::get<2>(*fila), std::nullopt);  // nobody signed in
    auto id = t.base().valor<std::string>("SELECT id FROM movimientos_caja ORDER BY rowid LIMIT 1");
    // One message per movement, including the one that also had to open the shift.
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM outbox WHERE tipo = 'caja.movimiento'"), 2);
    auto cuerpo = t.base().valor<std::string>("SELECT cuerpo FROM outbox ORDER BY rowid LIMIT 1");
    // The message carries the trimmed reason and the same ids as the stored rows. Its keys are in
    // alphabetical order, and the comparison is of the exact text.
    EXPECT_EQ(*cuerpo, R"({"id":")" + *id + R"(","monto":5000,"motivo":"año","tipo":"entrada","turnoId":")" +
                           (*r)->turnoId + R"("})");
    // Opening the shift queued nothing of its own.
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM outbox"), 2);
}

// A movement that would carry the shift's cash sums past 64 bits is refused: that shift could
// never be summed or closed again.
TEST_F(Caja, MovimientoQueDesbordaLosTotalesDelTurno) {
    // The largest signed 64-bit value. Starting from a float of 0, one exit of this size gives an
    // expected cash of -max, which still fits.
    const std::int64_t maximo = std::numeric_limits<std::int64_t>::max();
    auto mover = [&](const std::string& tipo, std::int64_t monto) {
        return registrar_movimiento_caja(t.base(), "CAJA01", {tipo, monto, "motivo"}, "2025-03-07T10:00:00.000Z");
    };
    ASSERT_TRUE(mover("salida", maximo));  // expected cash −max
    auto antes = t.volcado();
    // The exits alone would add up to max + 1. The new amount is harmless by itself, so the check
    // has to look at the totals the shift would have afterwards.
    EXPECT_EQ(mover("salida", 1).error(), "La cantidad o el costo es demasiado grande");  // exits and expected past 64 bits
    EXPECT_EQ(t.volcado(), antes);
    ASSERT_TRUE(mover("entrada", maximo));  // entries max, expected back to 0
    // The dump is taken again because the entry just accepted changed the database; each refusal
    // is compared with the state right before it.
    antes = t.volcado();
    EXPECT_EQ(mover("entrada", 1).error(), "La cantidad o el costo es demasiado grande");  // entries past 64 bits
    EXPECT_EQ(t.volcado(), antes);
    // The shift can still be summed and closed.
    EXPECT_TRUE(cerrar_turno(t.base(), "CAJA01", {}, 0, "2025-03-07T20:00:00.000Z"));
}

TEST_F(Caja, CierreRechazadoNoDejaNada) {
    ASSERT_TRUE(abrir_turno(t.base(), "CAJA01", 1000, "2025-03-07T09:00:00.000Z"));
    // This is 2^62. Twice that is 2^63, one more than the type can hold, whether it comes from a
    // quantity of 2 or from adding two lines.
    const std::int64_t grande = std::numeric_limits<std::int64_t>::max() / 2 + 1;
    struct Caso {
        std::vector<Conteo> conteo;
        std::int64_t fondo;
        std::string terminal;
        const char* error;
    };
    // The order of the checks shows in the rows: a bad count is reported before a missing shift. A
    // face value of 0 is refused even with a positive quantity. The next float may not exceed the
    // count: 2 × 1000 allows 2000, so 2001 fails.
    const Caso casos[] = {
        {{{1000, 1}, {0, 3}}, 0, "CAJA01", "El conteo tiene cantidades inválidas"},
        {{{1000, -1}}, 0, "CAJA01", "El conteo tiene cantidades inválidas"},
        // A count that leaves 64 bits, in a product or in the sum.
        {{{grande, 2}}, 0, "CAJA01", "El conteo tiene cantidades inválidas"},
        {{{grande, 1}, {grande, 1}}, 0, "CAJA01", "El conteo tiene cantidades inválidas"},
        // An invalid count is reported even where no shift is open.
        {{{5, -1}}, 0, "CAJA09", "El conteo tiene cantidades inválidas"},
        {{{1000, 2}}, -1, "CAJA01", "El fondo para el próximo turno debe ser un monto positivo"},
        {{{1000, 2}}, 2001, "CAJA01", "El fondo para el próximo turno no puede ser mayor que lo contado"},
        {{{1000, 2}}, 0, "CAJA09", "No hay un turno abierto en esta caja"},
        // Two lines of one face value, both counted: the detail's key refuses the second.
        {{{1000, 1}, {1000, 2}}, 0, "CAJA01", "UNIQUE constraint failed: arqueo_detalle.arqueo_id, arqueo_detalle.valor"},
    };
    // Taken with the shift already open. The last case gets as far as the table of the count
    // before a key refuses it, so equal dumps also require that its earlier writes were undone.
    const auto antes = t.volcado();
    for (const Caso& c : casos) {
        auto r = cerrar_turno(t.base(), c.terminal, c.conteo, c.fondo, "2025-03-07T20:00:00.000Z");
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(t.volcado(), antes);
}

TEST_F(Caja, CierreConConteoAbreElSiguienteTurno) {
    auto turno = abrir_turno(t.base(), "CAJA01", 1000, "2025-03-07T09:00:00.000Z");
    ASSERT_TRUE(turno);
    ASSERT_TRUE(registrar_movimiento_caja(t.base(), "CAJA01", {"entrada", 500, "cambio"}, "2025-03-07T10:00:00.000Z"));
    // The type is not given, so the column's default applies, and the closing message below counts
    // the row as a sale.
    ASSERT_TRUE(t.base().ejecutar("INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva,"
                                  " tasa_iva_pb, turno_id) VALUES ('v1', 'CAJA01', 1, 't', 'CL', 2000, 1681, 319, 1900, ?1)",
                                  *turno));
    ASSERT_TRUE(t.base().ejecutar("INSERT INTO venta_pagos (id, venta_id, medio, total_documento, ajuste_redondeo,"
                                  " total_cobrado, monto_recibido, vuelto) VALUES ('p1', 'v1', 'efectivo', 2000, 0, 2000,"
                                  " 2000, 0)"));
    // Expected: 1000 + 2000 + 500. Counted: 3 × 1000 + 0 × 500 + 4 × 100, the 500s not stored.
    auto cierre = cerrar_turno(t.base(), "CAJA01", {{1000, 3}, {500, 0}, {100, 4}, {500, 0}}, 3400,
                               "2025-03-07T20:00:00.000Z");
    ASSERT_TRUE(cierre) << cierre.error();
    EXPECT_EQ(registros::respuesta(*cierre), R"({"turnoId":")" + *turno + R"(","numero":1,"efectivoEsperado":3500,)"
                                             R"("efectivoContado":3400,"diferencia":-100,"fondoSiguiente":3400})");
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM arqueo_detalle"), 2);
    // The message keeps the nonzero lines of the count in the order given, along with the totals
    // by medium. Its keys are alphabetical, unlike those of the value returned by the call.
    EXPECT_EQ(cuerpo_ultimo("turno.cerrado"),
              R"({"abiertoEn":"2025-03-07T09:00:00.000Z","cerradoEn":"2025-03-07T20:00:00.000Z",)"
              R"("conteo":[{"cantidad":3,"valor":1000},{"cantidad":4,"valor":100}],"diferencia":-100,)"
              R"("efectivoContado":3400,"efectivoEsperado":3500,"entradas":500,"fondoInicial":1000,)"
              R"("fondoSiguiente":3400,"numero":1,"porMedio":[{"medio":"efectivo","total":2000}],"salidas":0,)"
              R"("turnoId":")" + *turno + R"(","ventas":1})");

    // The next shift is open at once, with the float left for it; the closed one refuses changes.
    auto siguiente = resumen_turno(t.base(), "CAJA01");
    ASSERT_TRUE(siguiente && *siguiente);
    EXPECT_EQ((*siguiente)->numero, 2);
    EXPECT_EQ((*siguiente)->abiertoEn, "2025-03-07T20:00:00.000Z");
    EXPECT_EQ((*siguiente)->fondoInicial, 3400);
    auto cambio = t.base().ejecutar("UPDATE turnos SET fondo_inicial = 0 WHERE id = ?1", *turno);
    ASSERT_FALSE(cambio);
    // The refusal comes from the database itself, so even a direct UPDATE can't alter a closed
    // shift.
    EXPECT_EQ(cambio.error(), "el turno ya está cerrado");

    // An empty count right after closes the new shift: expected is its float, counted 0.
    auto otro = cerrar_turno(t.base(), "CAJA01", {}, 0, "2025-03-07T20:01:00.000Z");
    ASSERT_TRUE(otro) << otro.error();
    EXPECT_EQ(otro->numero, 2);
    EXPECT_EQ(otro->efectivoEsperado, 3400);
    EXPECT_EQ(otro->diferencia, -3400);
    // With nothing counted, the message still carries an empty list instead of leaving the key
    // out.
    EXPECT_NE(cuerpo_ultimo("turno.cerrado").find(R"("conteo":[],)"), std::string::npos);
    auto tercero = resumen_turno(t.base(), "CAJA01");
    // Even a close with an empty count and no float opens the next shift, so the numbering goes on
    // to 3.
    EXPECT_EQ((*tercero)->numero, 3);
}

}  // namespace
}  // namespace pos
