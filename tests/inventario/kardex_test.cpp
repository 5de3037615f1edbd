/*
 * Builds a product's history directly in SQL and compares the stock card that kardex() derives
 * from it, as the exact JSON sent in answer. Movements give the running balance, the documents
 * behind them give the label and the cost, and the cost layers give the valuation. The three are
 * written separately, so a test can make them disagree and show which source each figure comes
 * from. Since the answer is compared as text, a change in field order or number format fails here
 * too.
 */
#include "inventario/kardex.hpp"

#include <gtest/gtest.h>

#include <string>

#include "apoyo/tienda.hpp"
#include "registros/marco.hpp"

namespace pos {
namespace {

class KardexTest : public ::testing::Test {
protected:
    // Writes for product 'p1' at 10:00 of the day given, so two movements of one day share their
    // instant.
    void movimiento(const std::string& id, const std::string& tipo, std::int64_t cantidad, const std::string& documento,
                    const std::string& dia) {
        t.ejecutar("INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion, documento_id,"
                   " ocurrido_en) VALUES ('" + id + "', 'p1', " + std::to_string(cantidad) + ", '" + tipo +
                   "', 'sin lote', 'bodega principal', '" + documento + "', '" + dia + "T10:00:00.000Z')");
    }
    // Sales and returns share the table and differ in `tipo`. The amounts are 0 because the card
    // takes its costs from the lines.
    void documento(const std::string& id, const std::string& tipo, std::int64_t numero) {
        t.ejecutar("INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb, tipo)"
                   " VALUES ('" + id + "', 'CAJA01', " + std::to_string(numero) + ", 't', 'CL', 0, 0, 0, 1900, '" +
                   tipo + "')");
    }
    // `costo` goes into the SQL unquoted, which lets a caller pass "NULL" as well as a number. The
    // static counter gives every line its own id.
    void linea(const std::string& venta, const std::string& producto, const std::string& costo) {
        static int n = 0;
        t.ejecutar("INSERT INTO venta_lineas (id, venta_id, producto_id, codigo, nombre, precio_unitario, cantidad,"
                   " subtotal, lote, ubicacion, costo) VALUES ('l" + std::to_string(++n) + "', '" + venta + "', '" +
                   producto + "', 'C', 'N', 1, 1, 1, 'sin lote', 'bodega principal', " + costo + ")");
    }

    prueba::Tienda t;
};

TEST_F(KardexTest, MovimientosConSaldoDocumentoYCosto) {
    t.producto("p1", "u", 1000);
    t.producto("otro");
    // Purchase c1 has p1 on two lines, 3000 and 2000, and another product at 9999 that must stay
    // out of p1's cost. Purchase c2 has no folio, so its label is expected to be the supplier's
    // name alone.
    t.ejecutar(
        "INSERT INTO proveedores (id, nombre, creado_en) VALUES ('s1', 'Distribuidora Sur', 't');"
        "INSERT INTO compras (id, terminal, proveedor_id, tipo_documento, folio_documento, fecha_documento, neto, iva,"
        " total, pago, creada_en) VALUES"
        " ('c1', 'CAJA01', 's1', 'factura', '1234', 'f', 0, 0, 0, 'credito', 't'),"
        " ('c2', 'CAJA01', 's1', 'boleta', NULL, 'f', 0, 0, 0, 'credito', 't');"
        "INSERT INTO compra_lineas (id, compra_id, producto_id, cantidad, costo_total, lote, ubicacion) VALUES"
        " ('cl1', 'c1', 'p1', 3, 3000, 'sin lote', 'bodega principal'),"
        " ('cl2', 'c1', 'otro', 9, 9999, 'sin lote', 'bodega principal'),"
        " ('cl3', 'c1', 'p1', 2, 2000, 'sin lote', 'bodega principal'),"
        " ('cl4', 'c2', 'p1', 4, 4000, 'sin lote', 'bodega principal');");
    documento("v42", "venta", 42);
    linea("v42", "p1", "1500");
    linea("v42", "p1", "9");  // a second line of the product: the first one found counts
    // Numbers are padded to six digits, 42 becoming "CAJA01-000042"; one of seven digits is
    // printed whole, not cut.
    documento("v1234567", "venta", 1234567);
    linea("v1234567", "p1", "NULL");
    documento("d43", "devolucion", 43);
    // Stored negative on a return, yet the card is expected to show 500.
    linea("d43", "p1", "-500");
    documento("vpack", "venta", 44);
    linea("vpack", "otro", "700");  // the product left as a pack's component: no line of its own

    movimiento("m1", "ajuste_inicial", 10, "p1", "2025-03-01");
    movimiento("m2", "compra", 3, "c1", "2025-03-02");
    movimiento("m3", "compra", 2, "c1", "2025-03-02");
    movimiento("m4", "venta", -3, "v42", "2025-03-03");
    movimiento("m5", "venta", -1, "v1234567", "2025-03-03");  // same instant: insertion order decides
    movimiento("m6", "devolucion", 1, "d43", "2025-03-04");
    movimiento("m7", "compra", 4, "c2", "2025-03-05");
    movimiento("m8", "merma", -2, "me1", "2025-03-06");
    movimiento("m9", "ajuste_inventario", -1, "inv1", "2025-03-07");
    movimiento("m10", "venta", -2, "vpack", "2025-03-08");
    // No purchase is called "nada", so the movement is listed with a null document and cost
    // instead of being left out. Being the earliest, it starts the balance at 1 and raises all the
    // later ones.
    movimiento("m11", "compra", 1, "nada", "2025-02-28");  // recorded last, earliest of all
    // The average comes from the layers alone: 1000 over 3 units gives 333, although the movements
    // add up to 12. The empty layer k0 must not disturb it.
    t.capa("k1", "p1", 3, 1000);
    t.capa("k0", "p1", 0, 0);

    // A limit of -1 returns the whole history.
    auto k = kardex(t.base(), "p1", -1);
    ASSERT_TRUE(k) << k.error();
    // Rows are listed newest first but balances add up from the oldest: 1, 11, 14, 16, 13, 12, 13,
    // 17, 15, 14, 12. Both movements of c1 show 5000, the product's total in that purchase,
    // because a movement does not say which line it came from.
    EXPECT_EQ(registros::respuesta(*k),
              R"({"stock":12,"unidadesValorizadas":3,"valorInventario":1000,"costoUnitarioPromedio":333,"ultimoCosto":1000,)"
              R"("movimientos":[)"
              R"({"fecha":"2025-03-08T10:00:00.000Z","tipo":"venta","documento":"CAJA01-000044","cantidad":-2,"saldo":12,"costo":null},)"
              R"({"fecha":"2025-03-07T10:00:00.000Z","tipo":"ajuste_inventario","documento":null,"cantidad":-1,"saldo":14,"costo":null},)"
              R"({"fecha":"2025-03-06T10:00:00.000Z","tipo":"merma","documento":null,"cantidad":-2,"saldo":15,"costo":null},)"
              R"({"fecha":"2025-03-05T10:00:00.000Z","tipo":"compra","documento":"Distribuidora Sur","cantidad":4,"saldo":17,"costo":4000},)"
              R"({"fecha":"2025-03-04T10:00:00.000Z","tipo":"devolucion","documento":"CAJA01-000043","cantidad":1,"saldo":13,"costo":500},)"
              R"({"fecha":"2025-03-03T10:00:00.000Z","tipo":"venta","documento":"CAJA01-1234567","cantidad":-1,"saldo":12,"costo":null},)"
              R"({"fecha":"2025-03-03T10:00:00.000Z","tipo":"venta","documento":"CAJA01-000042","cantidad":-3,"saldo":13,"costo":1500},)"
              R"({"fecha":"2025-03-02T10:00:00.000Z","tipo":"compra","documento":"Distribuidora Sur · factura 1234","cantidad":2,"saldo":16,"costo":5000},)"
              R"({"fecha":"2025-03-02T10:00:00.000Z","tipo":"compra","documento":"Distribuidora Sur · factura 1234","cantidad":3,"saldo":14,"costo":5000},)"
              R"({"fecha":"2025-03-01T10:00:00.000Z","tipo":"ajuste_inicial","documento":null,"cantidad":10,"saldo":11,"costo":null},)"
              R"({"fecha":"2025-02-28T10:00:00.000Z","tipo":"compra","documento":null,"cantidad":1,"saldo":1,"costo":null}]})");

    // A page keeps the balances of the whole history.
    auto pagina = kardex(t.base(), "p1", 2);
    ASSERT_TRUE(pagina);
    ASSERT_EQ(pagina->movimientos.size(), 2u);
    // The second newest row is m9. Added up over the two rows of the page its balance would be -1;
    // over the whole history it is 14.
    EXPECT_EQ(pagina->movimientos[1].saldo, 14);
    EXPECT_EQ(pagina->stock, 12);
    // Unlike -1, a limit of 0 means no rows.
    EXPECT_TRUE(kardex(t.base(), "p1", 0)->movimientos.empty());
}

TEST_F(KardexTest, CostoPromedioDeLasCapas) {
    t.producto("dos", "u");
    t.capa("a", "dos", 2, 1001);
    t.producto("sin-capas");
    // Stock without layers: the average must be null, not a division by zero units.
    t.movimiento("sin-capas", 5);
    t.producto("queso", "kg", 8000);
    t.capa("q", "queso", 500, 4000);
    // An empty layer in another lot changes neither the units nor the value.
    t.capa("q2", "queso", 0, 0, "2025-02-01T00:00:00.000Z", "otro lote");
    struct Caso {
        const char* producto;
        const char* respuesta;
    };
    // The layered products have no movements, so their stock is 0 while their value is not. The
    // unknown product "nada" gets an empty card rather than an error.
    const Caso casos[] = {
        // 500.5 goes away from zero.
        {"dos", R"({"stock":0,"unidadesValorizadas":2,"valorInventario":1001,"costoUnitarioPromedio":501,"ultimoCosto":null,"movimientos":[]})"},
        {"sin-capas", R"({"stock":5,"unidadesValorizadas":0,"valorInventario":0,"costoUnitarioPromedio":null,"ultimoCosto":null,)"
                      R"("movimientos":[{"fecha":"2025-01-01T00:00:00.000Z","tipo":"ajuste_inicial","documento":null,"cantidad":5,"saldo":5,"costo":null}]})"},
        // Grams: pesos per gram beside pesos per kilo.
        {"queso", R"({"stock":0,"unidadesValorizadas":500,"valorInventario":4000,"costoUnitarioPromedio":8,"ultimoCosto":8000,"movimientos":[]})"},
        {"nada", R"({"stock":0,"unidadesValorizadas":0,"valorInventario":0,"costoUnitarioPromedio":null,"ultimoCosto":null,"movimientos":[]})"},
    };
    for (const Caso& c : casos) {
        auto k = kardex(t.base(), c.producto, 50);
        ASSERT_TRUE(k) << k.error();
        EXPECT_EQ(registros::respuesta(*k), c.respuesta) << c.producto;
    }
}

}  // namespace
}  // namespace pos
