/*
 * Checks the two product searches against a small fixed catalogue: free text over names and code
 * prefixes, and exact lookup by code or barcode. The fixture writes its rows straight into the
 * database before each test, and the tables of cases compare the ids returned, order included. A
 * further test compares the complete serialized answer, so stock and special prices are covered
 * too. The escaping of LIKE patterns, which needs no database, is tested on its own at the end.
 */
#include "ventas/busqueda.hpp"

#include <gtest/gtest.h>

#include "apoyo/tienda.hpp"

namespace pos {
namespace {

class Busqueda : public ::testing::Test {
protected:
    void SetUp() override {
        struct Fila {
            const char* id;
            const char* codigo;
            const char* nombre;
            std::optional<std::string> barras;
            bool activo;
        };
        // Several rows exist as decoys. "Descuento 500 off", "Vinoxtinto" and "RutaNorte" would
        // turn up for "50%", "o_t" and "a\n" if those characters acted as wildcards or escapes.
        // Three active products and one inactive share 111, either as code or as barcode.
        const Fila filas[] = {
            {"entera", "L1", "Leche Entera 1L", std::nullopt, true},
            {"polvo", "L2", "Leche en polvo entera", std::nullopt, true},
            {"descremada", "L3", "Leche descremada", std::nullopt, true},
            {"inactiva", "L9", "Leche entera inactiva", std::nullopt, false},
            {"cafe", "CM", "Café Molido", std::nullopt, true},
            {"nandu", "N1", "ñandu", std::nullopt, true},
            {"pct", "D1", "Descuento 50% off", std::nullopt, true},
            {"sinpct", "D2", "Descuento 500 off", std::nullopt, true},
            {"guion", "V1", "Vino_tinto", std::nullopt, true},
            {"singuion", "V2", "Vinoxtinto", std::nullopt, true},
            {"barra", "R1", "Ruta\\Norte", std::nullopt, true},
            {"sinbarra", "R2", "RutaNorte", std::nullopt, true},
            {"harina", "7801234", "Harina", std::nullopt, true},
            {"sal", "S1", "Sal", "780999", true},
            {"coca", "Coca Cola 2L", "Gaseosa", std::nullopt, true},
            {"alfa", "A1", "Alfa", "111", true},
            {"zeta", "Z1", "Zeta", "111", true},
            {"apagado", "X1", "Aaa apagado", "111", false},
            {"exacto", "111", "Zzz", std::nullopt, true},
        };
        for (const Fila& f : filas) {
            ASSERT_TRUE(tienda.base().ejecutar(
                "INSERT INTO productos (id, codigo, nombre, precio_unitario, activo, codigo_barras)"
                " VALUES (?1, ?2, ?3, 1000, ?4, ?5)",
                f.id, f.codigo, f.nombre, std::int64_t{f.activo ? 1 : 0}, f.barras));
        }
        // Only this product gets stock and a special price, which the test of the full answer
        // expects to find.
        tienda.movimiento("entera", 24);
        ASSERT_TRUE(tienda.base().ejecutar("INSERT INTO precios_especiales (id, producto_id, tipo, desde_cantidad,"
                                           " precio) VALUES ('e1', 'entera', 'cantidad', 6, 900)"));
    }

    std::vector<std::string> ids(const Resultado<std::vector<Producto>>& r) {
        // A failed search also yields an empty list, so without this check it would pass in the
        // cases that expect no results.
        EXPECT_TRUE(r) << r.error();
        std::vector<std::string> lista;
        if (r) {
            for (const Producto& p : *r) lista.push_back(p.id);
        }
        return lista;
    }

    prueba::Tienda tienda;
};

TEST_F(Busqueda, BuscarProductos) {
    struct Caso {
        std::string texto;
        std::int64_t limite;
        std::vector<std::string> esperado;
    };
    // Words may come in any order in a name, but a code is compared with the text as a whole, so
    // "cola coca" misses "Coca Cola 2L". Names sort with capitals first: "Leche Entera 1L", "Leche
    // descremada", "Leche en polvo entera". A limit of 2 therefore drops "polvo", 0 gives nothing
    // and -1 gives them all.
    const Caso casos[] = {
        {"", 8, {}},
        {" \t\u3000 ", 8, {}},
        {"LECHE entera", 8, {"entera", "polvo"}},
        {"entera   leche", 8, {"entera", "polvo"}},
        {"cafe", 8, {"cafe"}},
        {"MOLIDO café", 8, {"cafe"}},
        {"ÑANDÚ", 8, {"nandu"}},
        {"50%", 8, {"pct"}},
        {"%", 8, {"pct"}},
        {"o_t", 8, {"guion"}},
        {"a\\n", 8, {"barra"}},
        // Code prefixes, inner spaces and case folded included; barcodes are never looked at.
        {"780", 8, {"harina"}},
        {"coca cola", 8, {"coca"}},
        {"COCA COLA 2", 8, {"coca"}},
        {"cola coca", 8, {}},
        {"111", 8, {"exacto"}},
        {"inactiva", 8, {}},
        {"leche", 0, {}},
        {"leche", 2, {"entera", "descremada"}},
        {"leche", -1, {"entera", "descremada", "polvo"}},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(ids(buscar_productos(tienda.base(), c.texto, c.limite)), c.esperado)
            << "texto=" << c.texto << " limite=" << c.limite;
    }
}

TEST_F(Busqueda, BuscarPorCodigo) {
    struct Caso {
        std::string codigo;
        std::vector<std::string> esperado;
    };
    // The product's own code comes before barcodes: "Zzz" leads for 111, then "Alfa" and "Zeta" by
    // name. Blanks around the code are dropped, but case counts and prefixes do not match.
    const Caso casos[] = {
        {" 780999 ", {"sal"}},
        {"111", {"exacto", "alfa", "zeta"}},
        {"L1", {"entera"}},
        {"l1", {}},
        {"L", {}},
        {"L9", {}},
        {"", {}},
        {"780", {}},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(ids(buscar_por_codigo(tienda.base(), c.codigo)), c.esperado) << "codigo=" << c.codigo;
    }
}

TEST_F(Busqueda, AmbasTraenStockYPreciosEspeciales) {
    const std::string esperado =
        R"([{"id":"entera","codigo":"L1","codigoBarras":null,"nombre":"Leche Entera 1L","precioUnitario":1000,)"
        R"("stock":24,"preciosEspeciales":[{"id":"e1","tipo":"cantidad","desdeCantidad":6,"dias":null,)"
        R"("horaDesde":null,"horaHasta":null,"precio":900}],"unidad":"u"}])";
    // Both words occur only in this product's name, so the two searches must give the same single
    // record, character for character.
    auto texto = buscar_productos(tienda.base(), "leche 1l", 8);
    ASSERT_TRUE(texto) << texto.error();
    EXPECT_EQ(registros::respuesta(*texto), esperado);
    auto codigo = buscar_por_codigo(tienda.base(), "L1");
    ASSERT_TRUE(codigo) << codigo.error();
    EXPECT_EQ(registros::respuesta(*codigo), esperado);
}

TEST(EscaparLike, OrdenDeLosEscapes) {
    EXPECT_EQ(escapar_like("a\\b%c_d"), "a\\\\b\\%c\\_d");
    // The backslash has to be doubled before the others are escaped. From \% that gives \\% and
    // then \\\%. In the reverse order the added backslash would be doubled too, giving \\\\% and
    // leaving the percent sign a wildcard.
    EXPECT_EQ(escapar_like("\\%"), "\\\\\\%");
}

}  // namespace
}  // namespace pos
