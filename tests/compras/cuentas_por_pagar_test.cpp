/*
 * Pins down the credit a shop owes its suppliers: which purchases are listed as open debts, and
 * what a payment writes. Each test registers purchases through the real operation, pays them, then
 * reads the tables back. The origin of a payment decides its side effects: a transfer only records
 * the payment, "caja" also moves cash in the terminal's shift, and "caja_chica" also takes it from
 * the petty cash fund. Any refused payment must leave the database exactly as it was.
 */
#include "compras/cuentas_por_pagar.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "apoyo/compras.hpp"
#include "apoyo/tienda.hpp"
#include "compras/caja_chica.hpp"
#include "compras/compras.hpp"
#include "registros/marco.hpp"
#include "ventas/caja.hpp"

namespace pos {
namespace {

using prueba::compra_de;
// Instant handed to the payments; the tests expect it back unchanged as the payment's date, the
// event's date and the opening time of a shift.
constexpr const char* kAhora = "2025-03-08T15:00:00.000Z";

// Supplier Sur, one product, and credit purchases written through the real operation.
class CuentasPorPagar : public ::testing::Test {
protected:
    void SetUp() override {
        t.producto("p1");
        prueba::proveedor(t, "sur", "Sur");
    }

    // A boleta on credit of exactly `total`.
    void a_credito(const std::string& id, std::int64_t total, std::optional<std::string> vence_en = std::nullopt,
                   std::optional<std::string> folio = std::nullopt,
                   const std::string& creada_en = "2025-03-07T10:00:00.000Z", const std::string& pago = "credito") {
        // One unit costing `total`, so the purchase total is the argument itself. With `pago` set
        // to "caja" instead of "credito" the same helper gives a purchase that owes nothing.
        Compra c = compra_de(id, "sur", {{"p1", 1, total}}, "boleta", pago, std::move(folio), creada_en);
        c.venceEn = std::move(vence_en);
        auto r = registrar_compra(t.base(), c);
        // ASSERT leaves only this helper, so after a failure here the calling test still runs on
        // without its purchase.
        ASSERT_TRUE(r) << r.error();
    }

    Hecho pagar(const std::string& id, const std::string& compra, std::int64_t monto, const std::string& origen,
                std::optional<std::string> nota = std::nullopt) {
        // Hands the result back unasserted, because some tests need the payment to go through and
        // others need its error text.
        return pagar_proveedor(t.base(), "CAJA01", PagoProveedor{id, compra, monto, origen, std::move(nota)}, kAhora);
    }

    std::vector<std::string> tipos_de_eventos() {
        auto filas = t.base().filas<std::string>("SELECT tipo FROM outbox ORDER BY rowid");
        // ASSERT macros need a function returning void, so a failed query is thrown and GoogleTest
        // reports it as the test's failure.
        if (!filas) throw std::runtime_error(filas.error());
        std::vector<std::string> v;
        for (auto& [tipo] : *filas) v.push_back(tipo);
        return v;
    }

    prueba::Tienda t;
};

// Debts go by due date, those without one last. The two due on 2025-03-20 are tied and go by
// creation date: marzo-a (4 March) comes before marzo-b (5 March) although it is registered after
// it.
TEST_F(CuentasPorPagar, DeudasAbiertasPorVencimiento) {
    auto vacia = cuentas_por_pagar(t.base());
    ASSERT_TRUE(vacia) << vacia.error();
    EXPECT_TRUE(vacia->empty());

    a_credito("sin-vence", 100, std::nullopt, std::nullopt, "2025-01-01T00:00:00.000Z");  // oldest, still last
    a_credito("abril", 10000, "2025-04-01", "123", "2025-03-02T00:00:00.000Z");
    a_credito("marzo-b", 300, "2025-03-20", std::nullopt, "2025-03-05T00:00:00.000Z");
    a_credito("marzo-a", 400, "2025-03-20", std::nullopt, "2025-03-04T00:00:00.000Z");
    a_credito("pagada", 500, "2025-03-01");
    a_credito("contado", 700, std::nullopt, std::nullopt, "2025-03-07T10:00:00.000Z", "caja");
    // A credit purchase of 0 is accepted but has no balance, so it must not be listed, just like
    // the settled and the cash purchases.
    a_credito("cero", 0);
    // Leaves abril listed with 10000 - 4000 = 6000; the next payment covers all 500 of pagada and
    // takes it off the list.
    ASSERT_TRUE(pagar("g1", "abril", 4000, "transferencia"));
    ASSERT_TRUE(pagar("g2", "pagada", 500, "transferencia"));

    auto deudas = cuentas_por_pagar(t.base());
    ASSERT_TRUE(deudas) << deudas.error();
    // Compares the serialized answer, which also fixes the names and order of the fields, and that
    // a missing folio or due date is written as null rather than left out.
    EXPECT_EQ(registros::respuesta(*deudas),
              R"([{"compraId":"marzo-a","proveedor":"Sur","tipoDocumento":"boleta","folioDocumento":null,)"
              R"("total":400,"pagado":0,"saldo":400,"venceEn":"2025-03-20","creadaEn":"2025-03-04T00:00:00.000Z"},)"
              R"({"compraId":"marzo-b","proveedor":"Sur","tipoDocumento":"boleta","folioDocumento":null,)"
              R"("total":300,"pagado":0,"saldo":300,"venceEn":"2025-03-20","creadaEn":"2025-03-05T00:00:00.000Z"},)"
              R"({"compraId":"abril","proveedor":"Sur","tipoDocumento":"boleta","folioDocumento":"123",)"
              R"("total":10000,"pagado":4000,"saldo":6000,"venceEn":"2025-04-01","creadaEn":"2025-03-02T00:00:00.000Z"},)"
              R"({"compraId":"sin-vence","proveedor":"Sur","tipoDocumento":"boleta","folioDocumento":null,)"
              R"("total":100,"pagado":0,"saldo":100,"venceEn":null,"creadaEn":"2025-01-01T00:00:00.000Z"}])");
}

// Each refusal has its own message, and the database is compared only after all of them, so one
// stray row from any case fails the test.
TEST_F(CuentasPorPagar, RechazosSinHuella) {
    a_credito("c1", 10000);
    a_credito("contado", 700, std::nullopt, std::nullopt, "2025-03-07T10:00:00.000Z", "caja");
    a_credito("chica", 5000);
    ASSERT_TRUE(pagar("g0", "c1", 4000, "transferencia"));
    // One short of the 5000 owed by chica: the payment of 5000 passes the check against the debt
    // and is stopped by the fund alone.
    ASSERT_TRUE(operar_caja_chica(t.base(), "CAJA01", {"op1", "ingreso_externo", 4999, "Fondo inicial", std::nullopt},
                                  kAhora));
    struct Caso {
        PagoProveedor pago;
        const char* error;
    };
    // c1 owes 10000 - 4000 = 6000, so 6001 is the smallest amount over the balance. The largest
    // int64 must get that same answer, which a sum with the 4000 already paid would overflow.
    // Origins and purchase ids match by exact case: "Caja" and "C1" are unknown. The last row is
    // valid except for its id, already used by g0, so it gets as far as the table's own
    // constraint.
    const Caso casos[] = {
        {{"g1", "c1", 0, "Caja", std::nullopt}, "Origen del pago desconocido"},  // before the amount
        {{"g1", "c1", 100, "efectivo", std::nullopt}, "Origen del pago desconocido"},
        {{"g1", "c1", 0, "caja", std::nullopt}, "El monto debe ser mayor que cero"},
        {{"g1", "c1", -5, "transferencia", std::nullopt}, "El monto debe ser mayor que cero"},
        {{"g1", "nadie", 1, "caja", std::nullopt}, "Esa compra no tiene saldo por pagar"},
        {{"g1", "contado", 1, "caja", std::nullopt}, "Esa compra no tiene saldo por pagar"},
        {{"g1", "C1", 1, "caja", std::nullopt}, "Esa compra no tiene saldo por pagar"},
        {{"g1", "c1", 6001, "transferencia", std::nullopt}, "El pago supera el saldo (6000)"},
        {{"g1", "c1", std::numeric_limits<std::int64_t>::max(), "caja", std::nullopt}, "El pago supera el saldo (6000)"},
        {{"g1", "chica", 5000, "caja_chica", std::nullopt}, "La caja chica no tiene saldo suficiente"},
        {{"g0", "c1", 10, "caja", std::nullopt}, "UNIQUE constraint failed: pagos_proveedor.id"},
    };
    // Taken after the preparation, so the purchases, the payment g0 and the deposit are part of
    // the expected state.
    const auto antes = t.volcado();
    for (const Caso& c : casos) {
        auto r = pagar_proveedor(t.base(), "CAJA01", c.pago, kAhora);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
    // The event is the last step: its failure takes the fund's row back too.
    t.ejecutar("CREATE TEMP TRIGGER sin_outbox BEFORE INSERT ON outbox BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;");
    // 4999 is all the fund holds and less than the 5000 owed, so every check passes and only the
    // trigger can stop the payment.
    auto r = pagar("g1", "chica", 4999, "caja_chica");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "disco lleno");
    // Removed before the dump, so that the comparison is about the rows alone.
    t.ejecutar("DROP TRIGGER temp.sin_outbox");
    EXPECT_EQ(t.volcado(), antes);
}

TEST_F(CuentasPorPagar, PagosParcialesHastaSaldar) {
    a_credito("c1", 10000);
    ASSERT_TRUE(pagar("g1", "c1", 4000, "transferencia", "abono por banco"));
    // 10000 - 4000.
    EXPECT_EQ((*cuentas_por_pagar(t.base()))[0].saldo, 6000);
    ASSERT_TRUE(pagar("g2", "c1", 6000, "transferencia"));  // equal to the balance: settles it
    EXPECT_TRUE(cuentas_por_pagar(t.base())->empty());
    // With nothing left to pay, even 1 gets the message used for an unknown purchase, not the one
    // about exceeding the balance.
    auto despues = pagar("g3", "c1", 1, "transferencia");
    ASSERT_FALSE(despues);
    EXPECT_EQ(despues.error(), "Esa compra no tiene saldo por pagar");

    auto pagos = t.base().filas<std::string, std::string, std::int64_t, std::string, std::optional<std::string>,
                                std::string>(
        "SELECT id, compra_id, monto, origen, nota, pagado_en FROM pagos_proveedor ORDER BY rowid");
    ASSERT_TRUE(pagos) << pagos.error();
    using Fila = std::tuple<std::string, std::string, std::int64_t, std::string, std::optional<std::string>, std::string>;
    // The payments keep their order and their own notes; an absent note is stored as NULL.
    EXPECT_EQ(*pagos, (std::vector<Fila>{{"g1", "c1", 4000, "transferencia", "abono por banco", kAhora},
                                         {"g2", "c1", 6000, "transferencia", std::nullopt, kAhora}}));
    // A transfer touches neither the till nor the fund.
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM movimientos_caja") + t.contar("SELECT COUNT(*) FROM caja_chica"), 0);
    // Filtered by type because registering the purchase also writes to the outbox.
    auto cuerpos = t.base().filas<std::string, std::string, std::string>(
        "SELECT terminal, ocurrido_en, cuerpo FROM outbox WHERE tipo = 'pago_proveedor.registrado' ORDER BY rowid");
    ASSERT_TRUE(cuerpos) << cuerpos.error();
    using Ev = std::tuple<std::string, std::string, std::string>;
    // The body is compared as text: its keys are in alphabetical order and an absent note is still
    // there as null.
    EXPECT_EQ(*cuerpos,
              (std::vector<Ev>{
                  {"CAJA01", kAhora, R"({"compraId":"c1","id":"g1","monto":4000,"nota":"abono por banco","origen":"transferencia"})"},
                  {"CAJA01", kAhora, R"({"compraId":"c1","id":"g2","monto":6000,"nota":null,"origen":"transferencia"})"}}));
}

TEST_F(CuentasPorPagar, DesdeLaCajaDelTerminal) {
    struct Caso {
        std::optional<std::string> folio;
        const char* motivo;
    };
    // The reason shown in the till names the supplier, and adds the document type and number only
    // when the purchase has a number.
    const Caso casos[] = {{std::nullopt, "Pago a Sur"}, {"123", "Pago a Sur (boleta 123)"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.motivo);
        // A store of its own for each case: the ids c1 and g1 repeat, and the second case also has
        // to start with no shift open.
        prueba::Tienda tienda;
        tienda.producto("p1");
        prueba::proveedor(tienda, "sur", "Sur");
        ASSERT_TRUE(registrar_compra(tienda.base(), compra_de("c1", "sur", {{"p1", 1, 3000}}, "boleta", "credito", c.folio)));
        ASSERT_TRUE(pagar_proveedor(tienda.base(), "CAJA02", {"g1", "c1", 1200, "caja", std::nullopt}, kAhora));

        // No shift was open: one opened with float 0 at the payment's instant.
        auto resumen = resumen_turno(tienda.base(), "CAJA02");
        // Two checks: the query worked, and it found a shift for CAJA02.
        ASSERT_TRUE(resumen && *resumen);
        EXPECT_EQ((*resumen)->abiertoEn, kAhora);
        EXPECT_EQ((*resumen)->fondoInicial, 0);
        EXPECT_EQ((*resumen)->salidas, 1200);
        // 0 of float - 1200 paid out. The payment is not limited by the cash in the till, so the
        // expected cash may be negative.
        EXPECT_EQ((*resumen)->efectivoEsperado, -1200);
        EXPECT_EQ(*tienda.base().valor<std::string>("SELECT motivo FROM movimientos_caja"), c.motivo);
        auto tipos = tienda.base().filas<std::string>("SELECT tipo FROM outbox ORDER BY rowid");
        ASSERT_TRUE(tipos);
        using T = std::tuple<std::string>;
        // The till movement is announced before the payment that caused it, and the shift opened
        // on the way has no event here.
        EXPECT_EQ(*tipos, (std::vector<T>{{"compra.registrada"}, {"caja.movimiento"}, {"pago_proveedor.registrado"}}));
    }
}

// Paying a supplier from the fund lowers its balance but is not counted as an expense.
TEST_F(CuentasPorPagar, DesdeLaCajaChicaNoEsUnGasto) {
    a_credito("c1", 10000, std::nullopt, "F-9");
    ASSERT_TRUE(operar_caja_chica(t.base(), "CAJA01", {"op1", "ingreso_externo", 5000, "Fondo", std::nullopt}, kAhora));
    ASSERT_TRUE(pagar("g1", "c1", 5000, "caja_chica"));  // the whole balance
    EXPECT_EQ(*saldo_caja_chica(t.base()), 0);
    // The deposit is in the same table, hence the filter. documento_id holds the purchase (c1),
    // not the payment (g1).
    auto fila = t.base().fila<std::string, std::int64_t, std::string, std::string, std::optional<std::string>,
                              std::string>(
        "SELECT tipo, monto, categoria, motivo, documento_id, ocurrido_en FROM caja_chica WHERE tipo = 'egreso'");
    ASSERT_TRUE(fila) << fila.error();
    EXPECT_EQ(*fila, std::make_tuple(std::string("egreso"), std::int64_t{5000}, std::string("proveedor"),
                                     std::string("Pago a Sur (boleta F-9)"), std::optional<std::string>("c1"),
                                     std::string(kAhora)));
    // The 5000 went out on 8 March, inside the range, and still adds nothing to the month's
    // expenses.
    EXPECT_EQ(*gastos_caja_chica(t.base(), "2025-03-01", "2025-03-31"), 0);
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM movimientos_caja"), 0);
    // The fund moved twice, once in and once out, yet only one caja_chica.movimiento is expected.
    EXPECT_EQ(tipos_de_eventos(), (std::vector<std::string>{"compra.registrada", "caja_chica.movimiento",
                                                            "pago_proveedor.registrado"}));
}

}  // namespace
}  // namespace pos
