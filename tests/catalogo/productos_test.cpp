/*
 * Tests reading, creating and changing products, with the small lookups those operations lean on.
 * Stock is worked out from movement rows, or from the components when the product is a pack.
 * Creating and modifying check their input in a fixed order, write the product and queue an event;
 * a failure must leave the store's dump unchanged. The helpers leer and crear unwrap results so
 * tests can compare plain products. Events are compared by position, so a successful save added to
 * a test shifts the later indices.
 */
#include "catalogo/productos.hpp"

#include <gtest/gtest.h>

#include "apoyo/catalogo.hpp"
#include "apoyo/tienda.hpp"

namespace pos {
namespace {

using prueba::eventos;
using prueba::EventoGuardado;
using prueba::nuevo_producto;

class Productos : public ::testing::Test {
protected:
    almacen::Base& base() { return tienda.base(); }

    // A fatal ASSERT needs a function returning void, so a failure is recorded with EXPECT and an
    // empty Producto is returned. The test then goes on without dereferencing a failed result.
    Producto leer(const std::string& id) {
        auto p = leer_producto(base(), id);
        EXPECT_TRUE(p) << p.error();
        return p ? *p : Producto{};
    }

    // Returns the product as crear_producto reports it, with trimmed texts and the resulting
    // stock, which may differ from the input. Failures are handled as in leer.
    Producto crear(const NuevoProducto& nuevo) {
        auto p = crear_producto(base(), "CAJA01", nuevo);
        EXPECT_TRUE(p) << p.error();
        return p ? *p : Producto{};
    }

    // modificar_producto takes a full set of fields, not a partial change, so tests start from
    // this copy and alter what they need. activo is set to true whatever the stored row says.
    CambiosProducto cambios_de(const Producto& p) {
        return CambiosProducto{p.codigo, p.codigoBarras, p.nombre, p.precioUnitario, true, p.categoriaId, p.unidad};
    }

    prueba::Tienda tienda;
};

TEST_F(Productos, StockDelLibroYDePacks) {
    tienda.producto("vacio");
    tienda.producto("negativo");
    tienda.movimiento("negativo", 6);
    tienda.movimiento("negativo", -10, "venta");
    EXPECT_EQ(leer("vacio").stock, 0);
    // Stock is not held at zero: 6 - 10 gives -4.
    EXPECT_EQ(leer("negativo").stock, -4);

    // A pack's own rows never count while it has components.
    struct Caso {
        std::int64_t stock_a, cantidad_a, esperado;
    };
    // A pack's stock is the smallest number of packs that its components allow, and B always
    // allows 3 / 1 = 3. So 7 / 2 gives 3, and 8 / 2 = 4 is capped at 3 by B. Division drops the
    // fraction toward zero: -3 / 2 is -1 and -1 / 2 is 0, where rounding down would give -2 and
    // -1.
    const Caso casos[] = {{7, 2, 3}, {-3, 2, -1}, {-1, 2, 0}, {8, 2, 3}};
    int n = 0;
    for (const Caso& c : casos) {
        // The numbered suffix gives each case its own three products, so movements from one case
        // do not reach the next.
        const std::string s = std::to_string(++n);
        tienda.producto("A" + s);
        tienda.producto("B" + s);
        tienda.producto("P" + s);
        tienda.movimiento("A" + s, c.stock_a);
        tienda.movimiento("B" + s, 3);
        // If these 100 units were counted, the result would be far from every expected value.
        tienda.movimiento("P" + s, 100);
        tienda.receta("P" + s, {{"A" + s, c.cantidad_a}, {"B" + s, 1}});
        const Producto pack = leer("P" + s);
        EXPECT_EQ(pack.stock, c.esperado) << "A=" << c.stock_a << "/" << c.cantidad_a;
        EXPECT_TRUE(pack.esPack);
        EXPECT_FALSE(leer("A" + s).esPack);
    }

    // A component without rows caps the pack at 0, whatever the pack's own rows hold.
    tienda.producto("sin_mov");
    tienda.producto("pack_sin");
    tienda.movimiento("pack_sin", 50);
    tienda.receta("pack_sin", {{"sin_mov", 1}});
    // The missing rows must count as 0 in the minimum. A query that skipped components without
    // movements would leave this pack with no limit from its component.
    EXPECT_EQ(leer("pack_sin").stock, 0);
    // Emptying its recipe makes its own rows count again.
    ASSERT_TRUE(base().ejecutar("DELETE FROM pack_componentes WHERE pack_id = 'pack_sin'"));
    // Deleting the recipe rows is enough to change both answers; nothing on the product itself has
    // to be updated.
    EXPECT_EQ(leer("pack_sin").stock, 50);
    EXPECT_FALSE(leer("pack_sin").esPack);
}

TEST_F(Productos, LeerProducto) {
    tienda.producto("off", "kg", std::nullopt, false);
    tienda.movimiento("off", 2500);
    ASSERT_TRUE(base().ejecutar("INSERT INTO precios_especiales (id, producto_id, tipo, desde_cantidad, precio)"
                                " VALUES ('e1', 'off', 'cantidad', 3, 900)"));
    // An inactive product can still be read. Its special prices stay empty although e1 exists,
    // because leer_producto does not load them; cargar_precios_especiales does that as a separate
    // step.
    const Producto p = leer("off");
    EXPECT_EQ(p.codigo, "C-off");
    EXPECT_EQ(p.stock, 2500);
    EXPECT_EQ(p.unidad, "kg");
    EXPECT_TRUE(p.preciosEspeciales.empty());
    EXPECT_EQ(p.codigoBarras, std::nullopt);

    // An unknown id comes back as the database layer's message, not as the "El producto no existe"
    // that modificar_producto gives.
    auto falta = leer_producto(base(), "nadie");
    ASSERT_FALSE(falta);
    EXPECT_EQ(falta.error(), "Query returned no rows");
}

TEST_F(Productos, LecturasAuxiliares) {
    tienda.producto("p1");                            // code C-p1
    tienda.producto("p2", "u", std::nullopt, false);  // code C-p2, switched off
    struct Caso {
        std::string codigo;
        std::optional<std::string_view> excluir;
        bool esperado;
    };
    // The code is trimmed, U+00A0 included, but compared with its exact case. An inactive product
    // still holds its code. excluir leaves one product out of the search, so a product saved with
    // its own code does not collide with itself: C-p1 is free for p1 but taken for p2.
    const Caso casos[] = {
        {" C-p1\u00a0", std::nullopt, true},
        {"c-p1", std::nullopt, false},
        {"C-p2", std::nullopt, true},
        {"C-p1", "p1", false},
        {"C-p1", "p2", true},
        {"C-p9", std::nullopt, false},
    };
    for (const Caso& c : casos) {
        auto r = codigo_ocupado(base(), c.codigo, c.excluir);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, c.esperado) << c.codigo;
    }

    // Texts made of blanks count as no barcode, so a product never appears to have an empty one.
    const std::pair<std::optional<std::string>, std::optional<std::string>> barras[] = {
        {std::nullopt, std::nullopt}, {"", std::nullopt}, {" \t\u3000", std::nullopt}, {" 780123 ", "780123"}};
    for (const auto& [entrada, esperado] : barras) EXPECT_EQ(normalizar_codigo_barras(entrada), esperado);

    ASSERT_TRUE(base().ejecutar("INSERT INTO categorias (id, nombre) VALUES ('cat', 'Bebidas')"));
    // Having no category is a valid choice. An empty string is not the same thing: it is looked up
    // as an id and refused, and ids are not trimmed, so " cat" fails too.
    EXPECT_TRUE(categoria_existe(base(), std::nullopt));
    EXPECT_TRUE(categoria_existe(base(), "cat"));
    for (const char* id : {"", "otra", " cat"}) {
        auto r = categoria_existe(base(), std::string(id));
        ASSERT_FALSE(r) << id;
        EXPECT_EQ(r.error(), "La categoría elegida no existe");
    }

    auto precio = precio_actual(base(), "p1");
    ASSERT_TRUE(precio) << precio.error();
    EXPECT_EQ(*precio, 1000);
    // An unknown product is not a failure here: the query succeeds and the inner optional is
    // empty. Callers have to check both levels.
    auto sin = precio_actual(base(), "nadie");
    ASSERT_TRUE(sin) << sin.error();
    EXPECT_EQ(*sin, std::nullopt);
}

TEST_F(Productos, CrearRechazaEnOrdenSinEscribirNada) {
    // Being inactive does not free a code, which the last case below relies on.
    tienda.producto("viejo", "u", std::nullopt, false);  // code C-viejo, inactive
    struct Caso {
        NuevoProducto producto;
        const char* error;
    };
    // Starts from a valid product and lets the lambda spoil it, so a case shows nothing but its
    // fault. The auto parameter is needed because every lambda has its own type.
    auto con = [](auto cambiar) {
        NuevoProducto p = nuevo_producto("n1", "A1", "Arroz");
        cambiar(p);
        return p;
    };
    // The cases keep pointers into this string through c_str(), so it must outlive them and stay
    // unchanged.
    const std::string kCodigo = "El código interno no puede estar vacío ni tener espacios";
    // A code with blanks is refused, not trimmed, and that holds for tabs and U+00A0 as well. Two
    // cases break two rules to fix the order: a bad code is reported before a negative stock, and
    // a missing category before an unknown unit. The name is trimmed before it is measured, so "
    // x  " is too short. Units match exactly, so "U" and " kg" fail.
    const Caso casos[] = {
        {con([](auto& p) { p.codigo = ""; }), kCodigo.c_str()},
        {con([](auto& p) { p.codigo = " A1"; }), kCodigo.c_str()},
        {con([](auto& p) { p.codigo = "A1 "; }), kCodigo.c_str()},
        {con([](auto& p) { p.codigo = "A 1"; }), kCodigo.c_str()},
        {con([](auto& p) { p.codigo = "A\t1"; }), kCodigo.c_str()},
        {con([](auto& p) { p.codigo = "A\u00a01"; }), kCodigo.c_str()},
        {con([](auto& p) { p.codigo = "A 1"; p.stockInicial = -1; }), kCodigo.c_str()},
        {con([](auto& p) { p.nombre = "  x  "; }), "Falta la descripción del producto"},
        {con([](auto& p) { p.precioUnitario = -1; }), "El precio no puede ser negativo"},
        {con([](auto& p) { p.stockInicial = -1; }), "El stock inicial no puede ser negativo"},
        {con([](auto& p) { p.categoriaId = "nada"; p.unidad = "lt"; }), "La categoría elegida no existe"},
        {con([](auto& p) { p.categoriaId = ""; }), "La categoría elegida no existe"},
        {con([](auto& p) { p.unidad = "U"; }), "Unidad desconocida: debe ser por unidad o por kilo"},
        {con([](auto& p) { p.unidad = " kg"; }), "Unidad desconocida: debe ser por unidad o por kilo"},
        {con([](auto& p) { p.codigo = "C-viejo"; }), "Ya existe un producto con el código C-viejo"},
    };
    const auto antes = tienda.volcado();
    for (const Caso& c : casos) {
        auto r = crear_producto(base(), "CAJA01", c.producto);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error) << "codigo=" << c.producto.codigo;
    }
    // One comparison after the loop covers every refusal, since a write by any of them would
    // remain in the dump.
    EXPECT_EQ(tienda.volcado(), antes);
}

TEST_F(Productos, CrearEscribeFilaMovimientoYEvento) {
    // Price 0 is the lowest one allowed. The trimmed name "Ñu" is long enough with two characters.
    NuevoProducto nuevo = nuevo_producto("p-1", "780", "  Ñu  ", 0, 12);
    nuevo.codigoBarras = "  ";
    const Producto p = crear(nuevo);
    EXPECT_EQ(registros::respuesta(p),
              R"({"id":"p-1","codigo":"780","codigoBarras":null,"nombre":"Ñu","precioUnitario":0,"stock":12,)"
              R"("unidad":"u"})");
    // The query has no WHERE, so it relies on this being the store's first movement.
    auto mov = base().fila<std::string, std::int64_t, std::string, std::string, std::string, std::string, std::string>(
        "SELECT producto_id, cantidad, tipo, lote, ubicacion, documento_id, ocurrido_en FROM movimientos_stock");
    ASSERT_TRUE(mov) << mov.error();
    // Initial stock is kept as a movement of 12 whose document is the product itself, with a fixed
    // lot and location. Its time is the one the creation event carries, so both records agree.
    EXPECT_EQ(*mov, std::make_tuple(std::string("p-1"), std::int64_t{12}, std::string("ajuste_inicial"),
                                    std::string("sin lote"), std::string("bodega principal"), std::string("p-1"),
                                    std::string("2025-03-07T12:00:00.000Z")));
    // Initial stock brings no cost with it: no capas_costo row is written and costo_referencia
    // stays NULL.
    EXPECT_EQ(tienda.contar("SELECT COUNT(*) FROM capas_costo"), 0);
    EXPECT_EQ(tienda.contar("SELECT COUNT(*) FROM productos WHERE codigo_barras IS NULL AND costo_referencia IS NULL"
                            " AND activo = 1"),
              1);

    ASSERT_TRUE(base().ejecutar("INSERT INTO categorias (id, nombre) VALUES ('cat', 'Granel')"));
    NuevoProducto kilo = nuevo_producto("p-2", "QUESO", "Queso gauda", 9990, 0, "kg");
    kilo.codigoBarras = " 2000123 ";
    kilo.categoriaId = "cat";
    // Replacing the helper's default time shows that the event takes its instant from the product
    // data, not from a clock.
    kilo.creadoEn = "2025-03-08T09:00:00.000Z";
    const Producto q = crear(kilo);
    EXPECT_EQ(q.stock, 0);
    EXPECT_EQ(q.codigoBarras, "2000123");
    EXPECT_EQ(q.categoriaId, "cat");
    EXPECT_EQ(q.unidad, "kg");
    // A stock of 0 writes no movement at all, not a row of zero. This matters later, because a
    // product with movements can no longer change its unit.
    EXPECT_EQ(tienda.contar("SELECT COUNT(*) FROM movimientos_stock WHERE producto_id = 'p-2'"), 0);

    // Barcodes may repeat.
    NuevoProducto otro = nuevo_producto("p-3", "QUESO2", "Queso laminado");
    otro.codigoBarras = "2000123";
    crear(otro);

    const auto lista = eventos(base());
    ASSERT_EQ(lista.size(), 3u);
    // The blank barcode is already null in the event, so receivers see the value as stored. Keys
    // are in alphabetical order, unlike those of the product's own JSON above.
    EXPECT_EQ(lista[0], (EventoGuardado{"producto.creado", "CAJA01", "2025-03-07T12:00:00.000Z",
                                        R"({"categoriaId":null,"codigo":"780","codigoBarras":null,"id":"p-1",)"
                                        R"("nombre":"Ñu","precioUnitario":0,"stockInicial":12,"unidad":"u"})"}));
    // stockInicial is sent even when it is 0 and no movement was written.
    EXPECT_EQ(lista[1], (EventoGuardado{"producto.creado", "CAJA01", "2025-03-08T09:00:00.000Z",
                                        R"({"categoriaId":"cat","codigo":"QUESO","codigoBarras":"2000123",)"
                                        R"("id":"p-2","nombre":"Queso gauda","precioUnitario":9990,)"
                                        R"("stockInicial":0,"unidad":"kg"})"}));
}

TEST_F(Productos, CrearConIdRepetidoFallaEnLaBaseYNoDejaNada) {
    crear(nuevo_producto("p-1", "A1", "Arroz", 1000, 5));
    const auto antes = tienda.volcado();
    // Code A2 is free, so the checks on the input pass and the repeated id is first met by the
    // table's constraint. The caller gets the database's message, and the dump shows that the
    // failed creation left nothing behind.
    auto r = crear_producto(base(), "CAJA01", nuevo_producto("p-1", "A2", "Azúcar", 1000, 5));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "UNIQUE constraint failed: productos.id");
    EXPECT_EQ(tienda.volcado(), antes);
}

TEST_F(Productos, Modificar) {
    ASSERT_TRUE(base().ejecutar("INSERT INTO categorias (id, nombre) VALUES ('cat', 'Granel')"));
    NuevoProducto a = nuevo_producto("a", "A1", "Arroz", 1000, 5);
    a.categoriaId = "cat";
    const Producto pa = crear(a);
    const Producto pb = crear(nuevo_producto("b", "B1", "Bebida"));

    // Its own code passes; a new price, a cleared category, switched off.
    CambiosProducto c = cambios_de(pa);
    c.precioUnitario = 1200;
    // An empty category means clear it, not keep it, because the full set of fields is written.
    c.categoriaId.reset();
    c.activo = false;
    c.nombre = " Arroz grado 1 ";
    c.codigoBarras = " 7801 ";
    auto r = modificar_producto(base(), "CAJA01", "a", c, "2025-03-09T10:00:00.000Z");
    ASSERT_TRUE(r) << r.error();
    // The stock of 5 is untouched by the change. This JSON has no activo, so the switch-off is
    // checked with a query of its own.
    EXPECT_EQ(registros::respuesta(*r),
              R"({"id":"a","codigo":"A1","codigoBarras":"7801","nombre":"Arroz grado 1","precioUnitario":1200,)"
              R"("stock":5,"unidad":"u"})");
    EXPECT_EQ(tienda.contar("SELECT activo FROM productos WHERE id = 'a'"), 0);

    // Unchanged fields still write the row and queue the event; the unit changes without movements.
    CambiosProducto cb = cambios_de(pb);
    ASSERT_TRUE(modificar_producto(base(), "CAJA01", "b", cb, "2025-03-09T11:00:00.000Z"));
    // b has no movement rows, so its unit is still open to change; product "a" in the next test
    // has initial stock and is refused.
    cb.unidad = "kg";
    auto kg = modificar_producto(base(), "CAJA01", "b", cb, "2025-03-09T12:00:00.000Z");
    ASSERT_TRUE(kg) << kg.error();
    EXPECT_EQ(kg->unidad, "kg");

    const auto lista = eventos(base());
    // Two creations and three changes make five, so index 2 is the change to "a" and index 3 the
    // save of "b" with nothing altered.
    ASSERT_EQ(lista.size(), 5u);
    // precioAnterior is the stored price from before the update, 1000, sent beside the new 1200.
    // It has to be read before the row is overwritten.
    EXPECT_EQ(lista[2], (EventoGuardado{"producto.modificado", "CAJA01", "2025-03-09T10:00:00.000Z",
                                        R"({"activo":false,"categoriaId":null,"codigo":"A1","codigoBarras":"7801",)"
                                        R"("id":"a","nombre":"Arroz grado 1","precioAnterior":1000,)"
                                        R"("precioUnitario":1200,"unidad":"u"})"}));
    // The event goes out with both prices equal, so a receiver cannot take its arrival as proof of
    // a price change.
    EXPECT_EQ(lista[3].cuerpo, R"({"activo":true,"categoriaId":null,"codigo":"B1","codigoBarras":null,"id":"b",)"
                               R"("nombre":"Bebida","precioAnterior":1000,"precioUnitario":1000,"unidad":"u"})");
}

TEST_F(Productos, ModificarRechazaEnOrdenSinEscribirNada) {
    // The 5 units of initial stock create the movement that later blocks the change of unit.
    crear(nuevo_producto("a", "A1", "Arroz", 1000, 5));
    crear(nuevo_producto("b", "B1", "Bebida"));
    auto con = [](auto cambiar) {
        // These values repeat what is stored for "a", so applied to it unaltered they would be
        // accepted and each refusal comes from the case's own change.
        CambiosProducto c{"A1", std::nullopt, "Arroz", 1000, true, std::nullopt, "u"};
        cambiar(c);
        return c;
    };
    struct Caso {
        std::string id;
        CambiosProducto cambios;
        std::string error;
    };
    // The cases for "nadie" fix the order: with a bad code or name the field message wins, and
    // with valid fields the missing product is reported. So the fields are checked before the
    // product is looked up. For "a", a missing category is reported before an unknown unit, as in
    // creation.
    const Caso casos[] = {
        {"nadie", con([](auto& c) { c.codigo = "A 1"; }), "El código interno no puede estar vacío ni tener espacios"},
        {"nadie", con([](auto& c) { c.nombre = "A"; }), "Falta la descripción del producto"},
        {"a", con([](auto& c) { c.precioUnitario = -5; }), "El precio no puede ser negativo"},
        {"a", con([](auto& c) { c.categoriaId = "x"; c.unidad = "kilo"; }), "La categoría elegida no existe"},
        {"a", con([](auto& c) { c.unidad = "KG"; }), "Unidad desconocida: debe ser por unidad o por kilo"},
        {"nadie", con([](auto&) {}), "El producto no existe"},
        // Its only movement is the initial stock.
        {"a", con([](auto& c) { c.unidad = "kg"; }),
         "No se puede cambiar la unidad de un producto con stock o ventas: crea uno nuevo"},
        {"a", con([](auto& c) { c.codigo = "B1"; }), "Ya existe otro producto con el código B1"},
    };
    const auto antes = tienda.volcado();
    for (const Caso& c : casos) {
        auto r = modificar_producto(base(), "CAJA01", c.id, c.cambios, "2025-03-09T10:00:00.000Z");
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(tienda.volcado(), antes);
}

TEST_F(Productos, SugerirCodigo) {
    // With no products at all the suggestion starts at 1 instead of failing.
    auto vacio = sugerir_codigo(base());
    ASSERT_TRUE(vacio) << vacio.error();
    EXPECT_EQ(*vacio, "1");

    // The suggestion is the highest numeric code plus one. Codes with letters are skipped, and so
    // is the ten-digit 1234567890, which leaves nothing to count in the first list and gives 1.
    // Values are compared as numbers: 0012 is 12, above 7, so the third list gives 13. The
    // nine-digit 999999999 does count, and the result may grow to ten digits.
    const std::vector<std::vector<std::string>> catalogos = {
        {"ABC1", "1234567890"}, {"1001", "0042", "ABC1", "1234567890"}, {"7", "0012", "A15"}, {"999999999"}};
    const std::string esperados[] = {"1", "1002", "13", "1000000000"};
    for (std::size_t idx = 0; idx < catalogos.size(); ++idx) {
        // A separate store for each list keeps the highest code of one from leaking into the next.
        prueba::Tienda otra;
        int n = 0;
        for (const std::string& codigo : catalogos[idx]) {
            // The rows have activo 0, so codes of switched-off products count too. This agrees
            // with codigo_ocupado, which treats such codes as taken; skipping them could suggest a
            // code that creation would refuse.
            ASSERT_TRUE(otra.base().ejecutar("INSERT INTO productos (id, codigo, nombre, precio_unitario, activo)"
                                             " VALUES (?1, ?2, 'x', 1, 0)",
                                             std::to_string(++n), codigo));
        }
        auto r = sugerir_codigo(otra.base());
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, esperados[idx]);
    }
}

}  // namespace
}  // namespace pos
