#include "ventas/caja.hpp"

#include <gtest/gtest.h>

#include "apoyo/tienda.hpp"
#include "registros/marco.hpp"

namespace pos {
namespace {

class Turnos : public ::testing::Test {
protected:
    // A document of the shift with its payments (medium, collected), written straight.
    void documento(const std::string& turno, const std::string& tipo, std::int64_t total,
                   const std::vector<std::pair<std::string, std::int64_t>>& pagos) {
        const std::string id = "doc-" + std::to_string(++docs_);
        ASSERT_TRUE(t.base().ejecutar("INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva,"
                                      " tasa_iva_pb, turno_id, tipo) VALUES (?1, 'CAJA01', ?2, 't', 'CL', ?3, 0, ?3,"
                                      " 1900, ?4, ?5)",
                                      id, std::int64_t{docs_}, total, turno, tipo));
        int n = 0;
        for (const auto& [medio, cobrado] : pagos) {
            ASSERT_TRUE(t.base().ejecutar("INSERT INTO venta_pagos (id, venta_id, medio, total_documento,"
                                          " ajuste_redondeo, total_cobrado, monto_recibido, vuelto)"
                                          " VALUES (?1, ?2, ?3, ?4, 0, ?4, ?4, 0)",
                                          id + "-" + std::to_string(++n), id, medio, cobrado));
        }
    }
    void movimiento_caja(const std::string& turno, const std::string& tipo, std::int64_t monto) {
        ASSERT_TRUE(t.base().ejecutar("INSERT INTO movimientos_caja (id, turno_id, terminal, tipo, monto, motivo,"
                                      " creado_en) VALUES (?1, ?2, 'CAJA01', ?3, ?4, 'motivo', 't')",
                                      "mc-" + std::to_string(++docs_), turno, tipo, monto));
    }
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
    EXPECT_FALSE(nada->has_value());

    auto primero = abrir_turno(t.base(), "CAJA01", 5000, "2025-03-07T09:00:00.000Z");
    ASSERT_TRUE(primero) << primero.error();
    EXPECT_EQ(primero->size(), 36u);
    auto otra_caja = abrir_turno(t.base(), "CAJA02", 0, "2025-03-07T09:01:00.000Z");
    ASSERT_TRUE(otra_caja) << otra_caja.error();

    auto abierto = turno_abierto(t.base(), "CAJA01");
    ASSERT_TRUE(abierto && *abierto);
    EXPECT_EQ((*abierto)->id, *primero);
    EXPECT_EQ((*abierto)->numero, 1);
    EXPECT_EQ((*abierto)->abierto_en, "2025-03-07T09:00:00.000Z");
    EXPECT_EQ((*abierto)->fondo_inicial, 5000);
    EXPECT_EQ((**turno_abierto(t.base(), "CAJA02")).numero, 1);

    // A second open shift is the database's refusal, and nothing is written.
    auto segundo = abrir_turno(t.base(), "CAJA01", 0, "t");
    ASSERT_FALSE(segundo);
    EXPECT_EQ(segundo.error(), "UNIQUE constraint failed: turnos.terminal");
    auto negativo = abrir_turno(t.base(), "CAJA03", -1, "t");
    ASSERT_FALSE(negativo);
    EXPECT_EQ(negativo.error(), "CHECK constraint failed: fondo_inicial >= 0");
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM turnos"), 2);

    // Once closed, the next one takes the next number; the found-or-new one reuses an open shift.
    t.ejecutar("UPDATE turnos SET cerrado_en = 'x' WHERE terminal = 'CAJA01'");
    EXPECT_FALSE(*turno_abierto(t.base(), "CAJA01"));
    auto nuevo = turno_abierto_o_nuevo(t.base(), "CAJA01", "2025-03-08T09:00:00.000Z");
    ASSERT_TRUE(nuevo) << nuevo.error();
    EXPECT_EQ(*turno_abierto_o_nuevo(t.base(), "CAJA01", "otro instante"), *nuevo);
    const ResumenTurno r = resumen("CAJA01");
    EXPECT_EQ(r.numero, 2);
    EXPECT_EQ(r.fondoInicial, 0);
    EXPECT_EQ(r.abiertoEn, "2025-03-08T09:00:00.000Z");
}

TEST_F(Turnos, TurnoVacio) {
    ASSERT_TRUE(abrir_turno(t.base(), "CAJA01", 20000, "2025-03-07T09:00:00.000Z"));
    const ResumenTurno r = resumen();
    EXPECT_EQ(registros::respuesta(r),
              R"({"turnoId":")" + r.turnoId +
                  R"(","numero":1,"abiertoEn":"2025-03-07T09:00:00.000Z","fondoInicial":20000,"ventas":0,)"
                  R"("porMedio":[],"entradas":0,"salidas":0,"efectivoEsperado":20000})");
}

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
    EXPECT_EQ(r.ventas, 5);
    EXPECT_EQ(registros::respuesta(r.porMedio),
              R"([{"medio":"Efectivo","total":300},{"medio":"debito","total":700},)"
              R"({"medio":"efectivo","total":2990},{"medio":"fiado","total":5000}])");
    EXPECT_EQ(r.entradas, 400);
    EXPECT_EQ(r.salidas, 200);
    EXPECT_EQ(r.efectivoEsperado, 10000 + 2990 + 400 - 200);
}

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
    EXPECT_EQ(resumen().efectivoEsperado, -1500);
}

}  // namespace
}  // namespace pos
