/*
 * Exercises customer accounts against a test store: charging a sale to an account, reading,
 * creating and searching customers, taking payments and listing entries. A balance is never set
 * directly here; it arises from entries in cuenta_corriente, where a "cargo" adds and an "abono"
 * subtracts, so tests first write entries and then read the customer back. Most refusals are
 * checked by exact error text, and several also compare a dump of the store taken before the call,
 * to show that a refused operation wrote nothing. Each test builds its own prueba::Tienda, so no
 * state passes from one test to another.
 */
#include "ventas/clientes.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "apoyo/tienda.hpp"
#include "registros/marco.hpp"

namespace pos {
namespace {

// Sets the customer's balance with one entry (a charge, or a credit when negative).
void saldo_inicial(prueba::Tienda& t, const std::string& cliente, std::int64_t saldo) {
    // The table refuses an amount of 0, so a zero balance is expressed by writing no entry at all.
    if (saldo == 0) return;
    // Amounts are stored positive and the type carries the sign: a balance of -2000 becomes an
    // "abono" of 2000.
    auto r = anotar_cuenta_corriente(t.base(), cliente, saldo > 0 ? "cargo" : "abono", saldo > 0 ? saldo : -saldo,
                                     std::nullopt, "inicial", "2025-01-01T00:00:00.000Z");
    ASSERT_TRUE(r) << r.error();
}

// Runs each case in a fresh store: the balance is set up, the charge is tried, and either the
// error and an unchanged store or the new balance is checked. The limit bounds balance plus
// charge, so 7000 + 3000 = 10000 passes and 7000 + 3001 = 10001 does not. A customer in credit can
// charge more than the limit: -2000 + 12000 = 10000. The last case has no limit, yet is refused
// because the sum does not fit in 64 bits; the message still shows that sum exactly, so it cannot
// be computed in int64_t.
TEST(CargarACuenta, LimiteDeFiado) {
    struct Caso {
        std::int64_t limite, saldo, cargo;
        const char* error;  // nullptr: accepted
    };
    const Caso casos[] = {
        {0, 1000000, 5000000, nullptr},  // 0 is no limit
        {10000, 7000, 3000, nullptr},    // the new balance may equal the limit
        {10000, 7000, 3001, "Ana Pérez superaría su límite de fiado (10001 de 10000)"},
        {10000, -2000, 12000, nullptr},
        {10000, -2000, 12001, "Ana Pérez superaría su límite de fiado (10001 de 10000)"},
        {0, std::numeric_limits<std::int64_t>::max(), 1,
         "Ana Pérez superaría su límite de fiado (9223372036854775808 de 0)"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.limite << " " << c.saldo << " " << c.cargo);
        prueba::Tienda t;
        t.cliente("cli", "Ana Pérez", c.limite);
        saldo_inicial(t, "cli", c.saldo);
        // Taken after the opening balance is written, so the later comparison covers the refused
        // charge alone.
        const auto antes = t.volcado();
        auto r = cargar_a_cuenta(t.base(), "cli", c.cargo, "venta-1", "CAJA01-000001", "2025-03-07T12:00:00.000Z");
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.error);
            EXPECT_EQ(t.volcado(), antes);
            continue;
        }
        ASSERT_TRUE(r) << r.error();
        // The outer dereference opens the result of the query, the inner one the customer, which
        // may be absent.
        EXPECT_EQ((**leer_cliente(t.base(), "cli")).saldo, c.saldo + c.cargo);
    }
}

// The first charge is made with no row in temp.sesion and gets a null usuario_id; the second is
// made after the session row exists and gets "u1". The user is therefore not an argument of
// cargar_a_cuenta but comes from the session at the time of writing. The reason is "Venta "
// followed by the sale number passed in.
TEST(CargarACuenta, EscribeElCargoConSuMotivoYUsuario) {
    prueba::Tienda t;
    t.cliente("cli", "Ana", 0);
    ASSERT_TRUE(cargar_a_cuenta(t.base(), "cli", 2500, "venta-1", "CAJA01-000042", "2025-03-07T12:00:00.000Z"));
    t.ejecutar("INSERT INTO usuarios (id, nombre, rol, pin_hash, activo, creado_en, modificado_en)"
               " VALUES ('u1', 'Caja', 'cajero', 'h', 1, 't', 't');"
               "INSERT INTO temp.sesion (usuario_id) VALUES ('u1');");
    ASSERT_TRUE(cargar_a_cuenta(t.base(), "cli", 500, "venta-2", "CAJA01-000043", "2025-03-07T12:05:00.000Z"));

    auto filas = t.base().filas<std::string, std::string, std::int64_t, std::optional<std::string>, std::string,
                                std::string, std::optional<std::string>>(
        "SELECT cliente_id, tipo, monto, documento_id, motivo, ocurrido_en, usuario_id FROM cuenta_corriente"
        " ORDER BY ocurrido_en");
    ASSERT_TRUE(filas) << filas.error();
    using F = std::tuple<std::string, std::string, std::int64_t, std::optional<std::string>, std::string, std::string,
                         std::optional<std::string>>;
    EXPECT_EQ(*filas, (std::vector<F>{
                          {"cli", "cargo", 2500, "venta-1", "Venta CAJA01-000042", "2025-03-07T12:00:00.000Z", std::nullopt},
                          {"cli", "cargo", 500, "venta-2", "Venta CAJA01-000043", "2025-03-07T12:05:00.000Z", "u1"},
                      }));
    // The ids are generated, so the test can fix only their length, not their value.
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM cuenta_corriente WHERE length(id) = 36"), 2);
}

TEST(CargarACuenta, ClienteDesconocidoOInactivo) {
    prueba::Tienda t;
    t.cliente("baja", "Beto", 0, false);
    // An inactive customer and an id that was never stored give the same error, so a caller cannot
    // tell them apart by the text.
    for (const char* id : {"baja", "nadie"}) {
        auto r = cargar_a_cuenta(t.base(), id, 100, "v", "CAJA01-000001", "t");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "El cliente no existe");
    }
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM cuenta_corriente"), 0);
}

TEST(LeerCliente, SaldoDeTodosSusMovimientos) {
    prueba::Tienda t;
    t.cliente("cli", "Ana", 30000);
    t.cliente("otro", "Otro", 0);
    // A customer without entries reads as 0, not as null or an error.
    ASSERT_TRUE((**leer_cliente(t.base(), "cli")).saldo == 0);
    ASSERT_TRUE(anotar_cuenta_corriente(t.base(), "cli", "cargo", 5000, "v1", "Venta X", "2025-01-01T00:00:00.000Z"));
    // Dated before the charge on purpose: the balance sums entries whatever their order in time,
    // 5000 - 1200 = 3800. The 99 charged to the other customer must not enter.
    ASSERT_TRUE(anotar_cuenta_corriente(t.base(), "cli", "abono", 1200, std::nullopt, "Pago del cliente", "2024-01-01T00:00:00.000Z"));
    ASSERT_TRUE(anotar_cuenta_corriente(t.base(), "otro", "cargo", 99, "v2", "Venta Y", "t"));
    t.ejecutar("UPDATE clientes SET rut = '12.345.678-5' WHERE id = 'cli'");
    auto c = leer_cliente(t.base(), "cli");
    // Two checks: the query worked, and it found a customer.
    ASSERT_TRUE(c && *c);
    // Compares the whole text, so key names, key order and the explicit null for a missing phone
    // are all fixed by this test.
    EXPECT_EQ(registros::respuesta(**c),
              R"({"id":"cli","nombre":"Ana","rut":"12.345.678-5","telefono":null,"limiteCredito":30000,"saldo":3800})");

    // The positive amount is enforced by the table itself, and the database's message comes back
    // unchanged as the error.
    auto cero = anotar_cuenta_corriente(t.base(), "cli", "cargo", 0, std::nullopt, "m", "t");
    ASSERT_FALSE(cero);
    EXPECT_EQ(cero.error(), "CHECK constraint failed: monto > 0");
}

// -------------------------------------------------------------------------------------
// The customer commands.

TEST(CrearCliente, RechazosYRecortes) {
    prueba::Tienda t;
    const std::pair<NuevoCliente, const char*> rechazos[] = {
        {{" a ", std::nullopt, std::nullopt, 0}, "Escribe el nombre del cliente"},
        {{"", std::nullopt, std::nullopt, -1}, "Escribe el nombre del cliente"},  // the name before the limit
        {{"Ana", std::nullopt, std::nullopt, -1}, "El límite no puede ser negativo"},
    };
    const auto antes = t.volcado();
    for (const auto& [nuevo, error] : rechazos) {
        auto r = crear_cliente(t.base(), nuevo, "2025-03-07T10:00:00.000Z");
        ASSERT_FALSE(r) << error;
        EXPECT_EQ(r.error(), error);
    }
    EXPECT_EQ(t.volcado(), antes);

    // A RUT of blanks only is stored as null rather than as empty text; the phone loses its outer
    // spaces but keeps the inner ones.
    auto c = crear_cliente(t.base(), {"  Jo  ", std::string("   "), std::string(" 9 1234 5678 "), 5000},
                           "2025-03-07T10:00:00.000Z");
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(registros::respuesta(*c), R"({"id":")" + c->id +
                                            R"(","nombre":"Jo","rut":null,"telefono":"9 1234 5678","limiteCredito":5000,)"
                                            R"("saldo":0})");
    // Creating a customer queues no event, unlike a payment, which queues two.
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM outbox"), 0);
}

TEST(BuscarClientes, PorNombreSinTildesORut) {
    prueba::Tienda t;
    for (const auto& [nombre, rut] : std::vector<std::pair<std::string, std::string>>{
             {"José Pérez", "12.345.678-K"}, {"Ana Díaz", "9.876.543-2"}, {"Beto", "11.111.111-1"}}) {
        ASSERT_TRUE(crear_cliente(t.base(), {nombre, rut, std::nullopt, 0}, "2025-03-07T10:00:00.000Z"));
    }
    t.cliente("inactivo", "José Viejo", 0, false);
    // The id is generated on creation, so it is looked up through the search. The 500 charged to
    // it makes Beto the one customer with a balance, which the ordering checks below rely on.
    auto beto = buscar_clientes(t.base(), "beto", 1);
    saldo_inicial(t, (*beto)[0].id, 500);

    auto nombres = [&](std::string_view texto, std::int64_t limite) {
        auto r = buscar_clientes(t.base(), texto, limite);
        // Throws because the lambda returns a value, and the ASSERT macros can be used only in
        // functions returning void.
        if (!r) throw std::runtime_error(r.error());
        std::vector<std::string> v;
        for (const auto& c : *r) v.push_back(c.nombre);
        return v;
    };
    using V = std::vector<std::string>;
    // Outer spaces, case and accents do not count in the name. "José Viejo" would match too, but
    // is inactive and stays out.
    EXPECT_EQ(nombres("  JOSE ", 50), V{"José Pérez"});
    EXPECT_EQ(nombres("k", 50), V{"José Pérez"});           // LIKE ignores the case of the RUT's K
    EXPECT_EQ(nombres("12345678", 50), V{});                 // dots are not ignored
    EXPECT_EQ(nombres(" \t", 50), (V{"Beto", "Ana Díaz", "José Pérez"}));  // the largest balance, then by name
    EXPECT_EQ(nombres("", 2), (V{"Beto", "Ana Díaz"}));
    EXPECT_EQ(nombres("", 0), V{});
    // A negative limit sets no bound, as with LIMIT in SQLite, so the three active customers come
    // back.
    EXPECT_EQ(nombres("_", -1).size(), 3u);                  // typed wildcards act as such
}

TEST(AbonarCliente, CreditoCajaYEventosEnUnaTransaccion) {
    prueba::Tienda t;
    auto c = crear_cliente(t.base(), {"Ana", std::nullopt, std::nullopt, 0}, "2025-03-07T09:00:00.000Z");
    ASSERT_TRUE(c);
    // With no debt, even a payment of 1 is too much. For 0 the message is about the amount, which
    // shows that this check comes before the one on the debt.
    const std::pair<std::int64_t, std::string> rechazos_sin_deuda[] = {
        {1, "Ana debe 0: el abono no puede ser mayor"},
        {0, "El monto debe ser mayor que cero"},
    };
    for (const auto& [monto, error] : rechazos_sin_deuda) {
        auto r = abonar_cliente(t.base(), "CAJA01", c->id, monto, "2025-03-07T10:00:00.000Z");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), error);
    }
    // The amount is checked before the customer is even looked up.
    EXPECT_EQ(abonar_cliente(t.base(), "CAJA01", "nadie", 0, "t").error(), "El monto debe ser mayor que cero");
    EXPECT_EQ(abonar_cliente(t.base(), "CAJA01", "nadie", 1, "t").error(), "El cliente no existe");

    saldo_inicial(t, c->id, 3000);
    const auto antes = t.volcado();
    EXPECT_EQ(abonar_cliente(t.base(), "CAJA01", c->id, 3001, "t").error(), "Ana debe 3000: el abono no puede ser mayor");
    // The till writer fails on the outbox: nothing of the payment stays.
    t.ejecutar("CREATE TEMP TRIGGER sin_outbox BEFORE INSERT ON outbox BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;");
    // The message raised by the trigger comes back as the error of the payment.
    EXPECT_EQ(abonar_cliente(t.base(), "CAJA01", c->id, 1000, "t").error(), "disco lleno");
    // Must go before the successful payment below, which has to write to the outbox.
    t.ejecutar("DROP TRIGGER temp.sin_outbox;");
    EXPECT_EQ(t.volcado(), antes);

    // Paying exactly the debt is allowed and brings the balance to 0; the refused 3001 above marks
    // the other side of the bound.
    auto r = abonar_cliente(t.base(), "CAJA01", c->id, 3000, "2025-03-07T10:00:00.000Z");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->saldo, 0);
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM cuenta_corriente WHERE tipo = 'abono' AND documento_id IS NULL"
                       " AND motivo = 'Pago del cliente'"),
              1);
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM movimientos_caja WHERE tipo = 'entrada' AND monto = 3000"
                       " AND motivo = 'Abono de Ana'"),
              1);
    // Ordering by rowid gives the order of insertion: the cash event is queued before the account
    // event.
    auto eventos = t.base().filas<std::string, std::string>("SELECT tipo, cuerpo FROM outbox ORDER BY rowid");
    ASSERT_TRUE(eventos);
    ASSERT_EQ(eventos->size(), 2u);
    EXPECT_EQ(std::get<0>((*eventos)[0]), "caja.movimiento");
    EXPECT_EQ(std::get<0>((*eventos)[1]), "cuenta_corriente.movimiento");
    EXPECT_EQ(std::get<1>((*eventos)[1]), R"({"clienteId":")" + c->id + R"(","monto":3000,"tipo":"abono"})");
}

TEST(EstadoCuenta, ClienteYSusMovimientosMasNuevosPrimero) {
    prueba::Tienda t;
    auto c = crear_cliente(t.base(), {"Ana", std::nullopt, std::nullopt, 0}, "2025-03-07T09:00:00.000Z");
    ASSERT_TRUE(anotar_cuenta_corriente(t.base(), c->id, "cargo", 5000, std::string_view("v1"), "Venta CAJA01-000001",
                                        "2025-03-07T10:00:00.000Z"));
    ASSERT_TRUE(anotar_cuenta_corriente(t.base(), c->id, "abono", 2000, std::nullopt, "Pago del cliente",
                                        "2025-03-08T10:00:00.000Z"));
    // The last argument caps how many entries are listed; the newest comes first although it was
    // written second here.
    auto e = estado_cuenta(t.base(), c->id, 30);
    ASSERT_TRUE(e) << e.error();
    EXPECT_EQ(registros::respuesta(e->movimientos),
              R"([{"tipo":"abono","monto":2000,"motivo":"Pago del cliente","ocurridoEn":"2025-03-08T10:00:00.000Z"},)"
              R"({"tipo":"cargo","monto":5000,"motivo":"Venta CAJA01-000001","ocurridoEn":"2025-03-07T10:00:00.000Z"}])");
    auto cero = estado_cuenta(t.base(), c->id, 0);
    EXPECT_EQ(cero->cliente.saldo, 3000);  // the balance covers every entry, listed or not
    EXPECT_TRUE(cero->movimientos.empty());
    EXPECT_EQ(estado_cuenta(t.base(), "nadie", 30).error(), "El cliente no existe");
}

}  // namespace
}  // namespace pos
