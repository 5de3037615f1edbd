/*
 * Exercises the name rule and the saving and listing of departments and categories against a test
 * store. The fixture's helpers fix the register and the instant, so a test varies id, name and
 * department alone. Rows are built through those helpers, then the listing is compared as JSON and
 * the queued events by position, so adding or removing a successful save shifts the later indices.
 * Refusals are checked by comparing a dump of the store taken before and after them.
 */
#include "catalogo/categorias.hpp"

#include <gtest/gtest.h>

#include "apoyo/catalogo.hpp"
#include "apoyo/tienda.hpp"

namespace pos {
namespace {

constexpr const char* kInstante = "2025-03-09T10:00:00.000Z";

// GoogleTest builds a new fixture for each test, so rows and event positions never carry over from
// one test to the next.
class Categorias : public ::testing::Test {
protected:
    almacen::Base& base() { return tienda.base(); }
    Hecho departamento(const std::string& id, const std::string& nombre) {
        return guardar_departamento(base(), "CAJA01", {id, nombre}, kInstante);
    }
    // Leaving dep out sends nullopt, which clears the stored department instead of keeping it.
    Hecho categoria(const std::string& id, const std::string& nombre, std::optional<std::string> dep = std::nullopt) {
        return guardar_categoria(base(), "CAJA01", {id, nombre, std::move(dep)}, kInstante);
    }
    prueba::Tienda tienda;
};

TEST(ValidarNombre, LargosEnCaracteres) {
    std::string acentos;
    for (int i = 0; i < 40; ++i) acentos += "á";
    // nullopt marks a name that must be refused. Length is measured after trimming, so " x "
    // counts as one character, and U+3000 is trimmed like an ordinary blank.
    const std::pair<std::string, std::optional<std::string>> casos[] = {
        {"  Bebidas\u3000", "Bebidas"},
        {" x ", std::nullopt},
        {"xy", "xy"},
        // 40 characters in 80 bytes pass; 41 characters do not.
        {acentos, acentos},
        {acentos + "a", std::nullopt},
        {std::string(41, 'a'), std::nullopt},
    };
    for (const auto& [nombre, esperado] : casos) {
        auto r = validar_nombre(nombre);
        if (esperado) {
            ASSERT_TRUE(r) << nombre;
            EXPECT_EQ(*r, *esperado);
        } else {
            ASSERT_FALSE(r) << nombre;
            EXPECT_EQ(r.error(), "El nombre debe tener entre 2 y 40 letras");
        }
    }
}

TEST_F(Categorias, DepartamentosUpsertNombresYOrden) {
    ASSERT_TRUE(departamento("d1", "  Bebidas "));
    ASSERT_TRUE(departamento("d2", "agua"));
    ASSERT_TRUE(departamento("d3", "cafe"));
    ASSERT_TRUE(departamento("d4", "LÁCTEOS"));
    const auto antes = tienda.volcado();
    for (const char* repetido : {"bebidas", "BEBIDAS", "lácteos"}) {
        // "nuevo" is not a stored id, so the clash is with another row. "lácteos" matching
        // "LÁCTEOS" shows that case is ignored for accented letters too.
        auto r = departamento("nuevo", repetido);
        ASSERT_FALSE(r) << repetido;
        EXPECT_EQ(r.error(), "Ya existe un departamento con ese nombre");
    }
    auto corto = departamento("nuevo", " a ");
    ASSERT_FALSE(corto);
    EXPECT_EQ(corto.error(), "El nombre debe tener entre 2 y 40 letras");
    EXPECT_EQ(tienda.volcado(), antes);

    // Accents are not folded; its own row does not count against a rename.
    ASSERT_TRUE(departamento("d5", "Lacteos"));
    ASSERT_TRUE(departamento("d1", "BEBIDAS"));
    ASSERT_TRUE(categoria("c1", "Gaseosas", "d1"));
    ASSERT_TRUE(categoria("c2", "Jugos", "d1"));

    auto lista = listar_departamentos(base());
    ASSERT_TRUE(lista) << lista.error();
    // The order ignores case: "agua" precedes "BEBIDAS", where byte order would put the capitals
    // first.
    EXPECT_EQ(registros::respuesta(*lista),
              R"([{"id":"d2","nombre":"agua","categorias":0},{"id":"d1","nombre":"BEBIDAS","categorias":2},)"
              R"({"id":"d3","nombre":"cafe","categorias":0},{"id":"d5","nombre":"Lacteos","categorias":0},)"
              R"({"id":"d4","nombre":"LÁCTEOS","categorias":0}])");

    const auto eventos = prueba::eventos(base());
    // Four departments, d5, the rename of d1 and two categories make eight; the refusals queued
    // nothing. Index 5 is therefore the rename.
    ASSERT_EQ(eventos.size(), 8u);
    // The event carries the trimmed name, not the text as it was passed in.
    EXPECT_EQ(eventos[0], (prueba::EventoGuardado{"departamento.guardado", "CAJA01", kInstante,
                                                  R"({"id":"d1","nombre":"Bebidas"})"}));
    EXPECT_EQ(eventos[5].cuerpo, R"({"id":"d1","nombre":"BEBIDAS"})");
}

TEST_F(Categorias, CategoriasConDepartamentoYConteoDeActivos) {
    ASSERT_TRUE(departamento("d1", "Bebidas"));
    // A department and a category may share a name.
    ASSERT_TRUE(categoria("c1", "Bebidas", "d1"));
    ASSERT_TRUE(categoria("c2", "abarrotes"));
    const auto antes = tienda.volcado();
    auto falta = categoria("c3", "Lácteos", "d9");
    ASSERT_FALSE(falta);
    EXPECT_EQ(falta.error(), "El departamento elegido no existe");
    // This call breaks two rules, a repeated name and an unknown department. The name message
    // wins, so the name is checked first.
    auto repetida = categoria("c3", "ABARROTES", "d9");
    ASSERT_FALSE(repetida);
    EXPECT_EQ(repetida.error(), "Ya existe una categoría con ese nombre");
    EXPECT_EQ(tienda.volcado(), antes);

    tienda.producto("p1");
    tienda.producto("p2");
    tienda.producto("p3", "u", std::nullopt, false);
    // Without a WHERE all three products land in c1, yet the listing counts 2 because p3 is
    // inactive.
    ASSERT_TRUE(base().ejecutar("UPDATE productos SET categoria_id = 'c1'"));

    auto lista = listar_categorias(base());
    ASSERT_TRUE(lista) << lista.error();
    EXPECT_EQ(registros::respuesta(*lista),
              R"([{"id":"c2","nombre":"abarrotes","departamentoId":null,"departamento":null,"productos":0},)"
              R"({"id":"c1","nombre":"Bebidas","departamentoId":"d1","departamento":"Bebidas","productos":2}])");

    // Saving without a department takes it out of its department.
    ASSERT_TRUE(categoria("c1", "Bebidas"));
    auto dep = base().valor<std::optional<std::string>>("SELECT departamento_id FROM categorias WHERE id = 'c1'");
    // The outer result tells whether the query worked; the inner optional is the column, empty for
    // NULL.
    ASSERT_TRUE(dep);
    EXPECT_EQ(*dep, std::nullopt);

    const auto eventos = prueba::eventos(base());
    ASSERT_EQ(eventos.size(), 4u);
    // Event bodies have their keys in alphabetical order, unlike the listing above, which starts
    // with id.
    EXPECT_EQ(eventos[1], (prueba::EventoGuardado{"categoria.guardada", "CAJA01", kInstante,
                                                  R"({"departamentoId":"d1","id":"c1","nombre":"Bebidas"})"}));
    EXPECT_EQ(eventos[3].cuerpo, R"({"departamentoId":null,"id":"c1","nombre":"Bebidas"})");
}

}  // namespace
}  // namespace pos
