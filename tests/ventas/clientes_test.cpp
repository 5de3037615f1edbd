#include "ventas/clientes.hpp"

#include <gtest/gtest.h>

#include "apoyo/tienda.hpp"
#include "registros/marco.hpp"

namespace pos {
namespace {

// Sets the customer's balance with one entry (a charge, or a credit when negative).
void saldo_inicial(prueba::Tienda& t, const std::string& cliente, std::int64_t saldo) {
    if (saldo == 0) return;
    auto r = anotar_cuenta_corriente(t.base(), cliente, saldo > 0 ? "cargo" : "abono", saldo > 0 ? saldo : -saldo,
                                     std::nullopt, "inicial", "2025-01-01T00:00:00.000Z");
    ASSERT_TRUE(r) << r.error();
}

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
        const auto antes = t.volcado();
        auto r = cargar_a_cuenta(t.base(), "cli", c.cargo, "venta-1", "CAJA01-000001", "2025-03-07T12:00:00.000Z");
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.error);
            EXPECT_EQ(t.volcado(), antes);
            continue;
        }
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((**leer_cliente(t.base(), "cli")).saldo, c.saldo + c.cargo);
    }
}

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
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM cuenta_corriente WHERE length(id) = 36"), 2);
}

TEST(CargarACuenta, ClienteDesconocidoOInactivo) {
    prueba::Tienda t;
    t.cliente("baja", "Beto", 0, false);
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
    ASSERT_TRUE((**leer_cliente(t.base(), "cli")).saldo == 0);
    ASSERT_TRUE(anotar_cuenta_corriente(t.base(), "cli", "cargo", 5000, "v1", "Venta X", "2025-01-01T00:00:00.000Z"));
    ASSERT_TRUE(anotar_cuenta_corriente(t.base(), "cli", "abono", 1200, std::nullopt, "Pago del cliente", "2024-01-01T00:00:00.000Z"));
    ASSERT_TRUE(anotar_cuenta_corriente(t.base(), "otro", "cargo", 99, "v2", "Venta Y", "t"));
    t.ejecutar("UPDATE clientes SET rut = '12.345.678-5' WHERE id = 'cli'");
    auto c = leer_cliente(t.base(), "cli");
    ASSERT_TRUE(c && *c);
    EXPECT_EQ(registros::respuesta(**c),
              R"({"id":"cli","nombre":"Ana","rut":"12.345.678-5","telefono":null,"limiteCredito":30000,"saldo":3800})");

    auto cero = anotar_cuenta_corriente(t.base(), "cli", "cargo", 0, std::nullopt, "m", "t");
    ASSERT_FALSE(cero);
    EXPECT_EQ(cero.error(), "CHECK constraint failed: monto > 0");
}

}  // namespace
}  // namespace pos
