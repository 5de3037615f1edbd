/*
 * Checks how catalogue JSON is read into categories, departments, promotions and pack components,
 * and how the stored forms are written back as answers. Reading goes through a table of texts and
 * exact results, so it fixes which of several errors wins as well as what is accepted. One extra
 * read then looks at the values themselves, which the table does not. The input and output types
 * differ: a promotion group is read with product ids but written with full products.
 */
#include "registros/catalogo.hpp"

#include <gtest/gtest.h>

#include "registros/lectura.hpp"

namespace pos::prueba {
namespace {

TEST(RegistrosCatalogo, CasosDeLectura) {
    // Present values are checked in sorted key order, and a nested list is read completely at its
    // turn. With `desde` 5 and a bad group, the 5 is reported first; with `hasta` 5 the group's
    // `nombre` 1 wins, because `grupos` sorts before `hasta`. Missing fields come after all that
    // and follow the struct's order, so a group with just `productoIds` is told about `nombre`.
    // Unknown keys such as `categorias` are ignored.
    const Caso casos[] = {
        {"categoria sin departamento", &lectura_de<DatosCategoria>, R"({"id":"c","nombre":"Lacteos"})", "ok"},
        {"categoria departamento null", &lectura_de<DatosCategoria>,
         R"({"id":"c","nombre":"Lacteos","departamentoId":null})", "ok"},
        {"categoria arreglo de 3", &lectura_de<DatosCategoria>, R"(["c","Lacteos",null])", "ok"},
        {"categoria arreglo de 2", &lectura_de<DatosCategoria>, R"(["c","Lacteos"])",
         "invalid length 2, expected struct DatosCategoria with 3 elements"},
        {"categoria sin nada", &lectura_de<DatosCategoria>, R"({"departamentoId":"d"})", "missing field `id`"},
        {"departamento con extra", &lectura_de<DatosDepartamento>, R"({"id":"d","nombre":"Bebidas","categorias":4})",
         "ok"},
        {"departamento sin nombre", &lectura_de<DatosDepartamento>, R"({"id":"d"})", "missing field `nombre`"},
        {"departamento nombre 12", &lectura_de<DatosDepartamento>, R"({"id":"d","nombre":12})",
         "invalid type: integer `12`, expected a string"},
        {"promocion sin fechas", &lectura_de<DatosPromocion>,
         R"({"id":"p","nombre":"2x1","precio":1000,"activa":true,"grupos":[]})", "ok"},
        {"promocion grupos null", &lectura_de<DatosPromocion>,
         R"({"id":"p","nombre":"2x1","precio":1000,"activa":true,"grupos":null})",
         "invalid type: null, expected a sequence"},
        {"promocion arreglo de 6", &lectura_de<DatosPromocion>, R"(["p","2x1",1000,true,null,null])",
         "invalid length 6, expected struct DatosPromocion with 7 elements"},
        {"promocion arreglo de 7", &lectura_de<DatosPromocion>, R"(["p","2x1",1000,true,null,null,[]])", "ok"},
        // Byte order: activa, desde, grupos, hasta, id, nombre, precio.
        {"grupos despues de desde", &lectura_de<DatosPromocion>,
         R"({"desde":5,"grupos":[{"nombre":1}],"id":"p"})", "invalid type: integer `5`, expected a string"},
        {"grupos antes de hasta", &lectura_de<DatosPromocion>,
         R"({"hasta":5,"grupos":[{"nombre":1}],"precio":"x"})", "invalid type: integer `1`, expected a string"},
        {"faltantes de la promocion", &lectura_de<DatosPromocion>, R"({"id":"p","nombre":"2x1","precio":1})",
         "missing field `activa`"},
        {"grupo con numero en productoIds", &lectura_de<DatosPromocion>,
         R"({"id":"p","nombre":"2x1","precio":1,"activa":true,"grupos":[{"nombre":"A","cantidad":1,"productoIds":["a",2]}]})",
         "invalid type: integer `2`, expected a string"},
        {"grupo en arreglo", &lectura_de<DatosPromocion>,
         R"({"id":"p","nombre":"2x1","precio":1,"activa":true,"grupos":[["A",2,["a","b"]]]})", "ok"},
        {"grupo faltantes", &lectura_de<DatosPromocion>,
         R"({"id":"p","nombre":"2x1","precio":1,"activa":true,"grupos":[{"productoIds":[]}]})",
         "missing field `nombre`"},
        {"grupo texto", &lectura_de<DatosPromocion>,
         R"({"id":"p","nombre":"2x1","precio":1,"activa":true,"grupos":["A"]})",
         "invalid type: string \"A\", expected struct DatosGrupo"},
        {"componentes vacios", &lectura_de<std::vector<ComponenteNuevo>>, "[]", "ok"},
        {"componente cantidad 2.5", &lectura_de<std::vector<ComponenteNuevo>>, R"([{"productoId":"a","cantidad":2.5}])",
         "invalid type: floating point `2.5`, expected i64"},
        {"componente cantidad 0", &lectura_de<std::vector<ComponenteNuevo>>, R"([["a",0]])", "ok"},
        {"componente faltantes", &lectura_de<std::vector<ComponenteNuevo>>, R"([{"cantidad":1}])",
         "missing field `productoId`"},
        {"componente arreglo de 1", &lectura_de<std::vector<ComponenteNuevo>>, R"([["a"]])",
         "invalid length 1, expected struct ComponenteNuevo with 2 elements"},
    };
    // The row name is printed on failure, and `EXPECT_EQ` lets the remaining rows run.
    for (const auto& c : casos) EXPECT_EQ(c.leer(c.json), c.esperado) << c.nombre;

    // Positions are name, quantity and ids. Swapped text fields would still read as `ok` in the
    // table, so the values are compared here.
    auto g = registros::leer<DatosGrupo>(Json::parse(R"(["A",2,["a","b"]])"));
    // An assertion rather than an expectation, since the lines below dereference the result.
    ASSERT_TRUE(g);
    EXPECT_EQ(g->nombre, "A");
    EXPECT_EQ(g->cantidad, 2);
    // The parentheses are needed: the preprocessor does not treat braces as grouping, so the comma
    // in the list would split the macro's arguments.
    EXPECT_EQ(g->productoIds, (std::vector<std::string>{"a", "b"}));
}

TEST(RegistrosCatalogo, Respuestas) {
    EXPECT_EQ(registros::respuesta(std::vector<Departamento>{}), "[]");
    // The two missing optionals are the department's id and its name; both keys must still appear,
    // as `null`.
    EXPECT_EQ(registros::respuesta(std::vector<Categoria>{{"c", "Lacteos", std::nullopt, std::nullopt, 3}}),
              R"([{"id":"c","nombre":"Lacteos","departamentoId":null,"departamento":null,"productos":3}])");
    // One date is empty and the other set, and one group has products while the other has none, so
    // a single value covers both forms of each.
    const Promocion p{"p", "2x1", 1000, false, std::nullopt, "2024-12-31",
                      {{"Bebidas", 2, {{"b1", "B1", "Cola"}}}, {"Vacio", 1, {}}}};
    EXPECT_EQ(registros::respuesta(p),
              R"({"id":"p","nombre":"2x1","precio":1000,"activa":false,"desde":null,"hasta":"2024-12-31",)"
              R"("grupos":[{"nombre":"Bebidas","cantidad":2,"productos":[{"id":"b1","codigo":"B1","nombre":"Cola"}]},)"
              R"({"nombre":"Vacio","cantidad":1,"productos":[]}]})");
    // A negative stock is written as it is, not raised to zero.
    EXPECT_EQ(registros::respuesta(ComponentePack{"a", "A", "Agua", 6, -2}),
              R"({"productoId":"a","codigo":"A","nombre":"Agua","cantidad":6,"stock":-2})");
}

}  // namespace
}  // namespace pos::prueba
