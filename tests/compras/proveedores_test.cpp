/*
 * Checks how suppliers are created and listed. Creation trims the name and the RUT, refuses names
 * that are too short and returns the stored record with a new id. Listing returns the active
 * suppliers in byte order of their names. Each test works on its own store.
 */
#include "compras/proveedores.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "apoyo/tienda.hpp"
#include "registros/marco.hpp"

namespace pos {
namespace {

constexpr const char* kAhora = "2025-03-07T10:00:00.000Z";

TEST(CrearProveedor, NombreYRutRecortados) {
    struct Caso {
        const char* nombre;
        std::optional<std::string> rut;
        const char* nombre_guardado;  // nullptr: refused
        std::optional<std::string> rut_guardado;
    };
    const Caso casos[] = {
        {" a ", std::nullopt, nullptr, std::nullopt},
        {"\u00d1", std::nullopt, nullptr, std::nullopt},  // one character of two bytes
        {"\u3000\t", "1-9", nullptr, std::nullopt},
        {"Al", std::nullopt, "Al", std::nullopt},
        {"\u00d1u", "", "\u00d1u", std::nullopt},
        {"\u00a0Distribuidora Sur\u2003", "   ", "Distribuidora Sur", std::nullopt},
        {"Sur", " 76.123.456-7 ", "Sur", "76.123.456-7"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        prueba::Tienda t;
        const auto antes = t.volcado();
        auto r = crear_proveedor(t.base(), c.nombre, c.rut, kAhora);
        if (!c.nombre_guardado) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "Escribe el nombre del proveedor");
            EXPECT_EQ(t.volcado(), antes);
            continue;
        }
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->nombre, c.nombre_guardado);
        EXPECT_EQ(r->rut, c.rut_guardado);
        // The id is new on each call, so only its length is checked: 36, that of a UUID in text
        // form.
        EXPECT_EQ(r->id.size(), 36u);
        auto fila = t.base().fila<std::string, std::string, std::optional<std::string>, std::int64_t, std::string,
                                  std::int64_t, std::int64_t>(
            "SELECT id, nombre, rut, activo, creado_en, plazo_entrega, dias_cobertura FROM proveedores");
        ASSERT_TRUE(fila) << fila.error();
        // The call passes no active flag, delivery time or days of cover; 1, 2 and 7 are what a
        // new supplier starts with.
        EXPECT_EQ(*fila, std::make_tuple(r->id, std::string(c.nombre_guardado), c.rut_guardado, std::int64_t{1},
                                         std::string(kAhora), std::int64_t{2}, std::int64_t{7}));
        // Unlike a purchase, a new supplier puts no event in the outbox.
        EXPECT_EQ(t.contar("SELECT COUNT(*) FROM outbox"), 0);
    }
}

// Names are not unique; the id alone tells two suppliers apart.
TEST(CrearProveedor, ElMismoNombreDosVeces) {
    prueba::Tienda t;
    auto a = crear_proveedor(t.base(), "Sur", std::nullopt, kAhora);
    auto b = crear_proveedor(t.base(), "Sur", std::nullopt, kAhora);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM proveedores WHERE nombre = 'Sur'"), 2);
}

TEST(ListarProveedores, ActivosPorLosBytesDelNombre) {
    prueba::Tienda t;
    auto vacia = listar_proveedores(t.base());
    ASSERT_TRUE(vacia) << vacia.error();
    EXPECT_TRUE(vacia->empty());

    for (const char* nombre : {"\u00d1and\u00fa", "alfa", "zorro", "Zeta"}) {
        ASSERT_TRUE(crear_proveedor(t.base(), nombre, std::nullopt, kAhora));
    }
    ASSERT_TRUE(crear_proveedor(t.base(), "Baja", "9-9", kAhora));
    // By name it would come first, so an inactive supplier that slipped through would show at
    // once.
    t.ejecutar("UPDATE proveedores SET activo = 0 WHERE nombre = 'Baja'");
    auto lista = listar_proveedores(t.base());
    ASSERT_TRUE(lista) << lista.error();
    std::vector<std::string> nombres;
    for (const Proveedor& p : *lista) nombres.push_back(p.nombre);
    EXPECT_EQ(nombres, (std::vector<std::string>{"Zeta", "alfa", "zorro", "\u00d1and\u00fa"}));
    EXPECT_EQ(registros::respuesta((*lista)[0]), R"({"id":")" + (*lista)[0].id + R"(","nombre":"Zeta","rut":null})");
}

}  // namespace
}  // namespace pos
