// The catalogue as the page drives it: pos-ipc on a fresh data directory, the outbox and
// the ledger read straight from its pos.db.

#include <gtest/gtest.h>

#include <optional>

#include "almacen/base.hpp"
#include "apoyo/catalogo.hpp"
#include "apoyo/ipc.hpp"
#include "apoyo/temporal.hpp"
#include "plataforma/reloj.hpp"

namespace pos {
namespace {

using nlohmann::json;

// Runs each test against its own pos-ipc process on a new temporary data directory, with a second
// connection open on the same pos.db. Commands go through ok or err, which return the reply's
// value or its error text, while the ledger rows a test needs are inserted through base and the
// outbox is read from there. Tests build their state with producto and look at it again with
// por_codigo, so most checks cover a full round trip through the process and the file. A refused
// command is followed by a count of events or a new lookup, to show that it left nothing behind.
class CatalogoIpc : public ::testing::Test {
protected:
    // The process must have answered one request before the second connection is opened, so its
    // start-up is over by then. A failed ASSERT here skips the test body, but gtest still calls
    // TearDown, which is why p is filled before the first check.
    void SetUp() override {
        p.emplace(prueba::OpcionesIpc{xdg.ruta(), {}, {}, true});
        ASSERT_EQ(p->pedir("hay_usuarios")["ok"], false);
        auto b = almacen::Base::abrir((xdg.ruta() / "com.mercavanti.pos" / "pos.db").string());
        ASSERT_TRUE(b) << b.error();
        base.emplace(std::move(*b));
    }
    // Every test also requires the process to finish with exit code 0, whatever the body checked.
    void TearDown() override { EXPECT_EQ(p->terminar(), 0); }

    // The reply of a command that must succeed.
    json ok(const std::string& cmd, const json& args = json::object()) {
        // The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
        // returns a value. On failure the caller goes on with null. A command that succeeds
        // without a result also gives null, so only the contains check tells the two apart.
        const json r = p->pedir(cmd, args);
        EXPECT_TRUE(r.contains("ok")) << cmd << ": " << r.dump();
        return r.value("ok", json());
    }
    // The error text of a command that must fail.
    std::string err(const std::string& cmd, const json& args = json::object()) {
        // An unexpected success yields an empty string here, so the caller's comparison with the
        // expected text fails as well.
        const json r = p->pedir(cmd, args);
        EXPECT_TRUE(r.contains("err")) << cmd << ": " << r.dump();
        return r.value("err", std::string());
    }

    json producto(const std::string& id, const std::string& codigo, const std::string& nombre, std::int64_t precio,
                  std::int64_t stock, std::optional<std::string> unidad = std::nullopt) {
        // The fixed creadoEn makes the creation event's time predictable, so a test can compare
        // that event whole.
        json pr = {{"id", id},           {"codigo", codigo},          {"codigoBarras", nullptr},
                   {"nombre", nombre},   {"precioUnitario", precio},  {"stockInicial", stock},
                   {"creadoEn", "2025-03-07T12:00:00.000Z"}};
        // Without a unit the key is not sent at all, instead of being sent as null, so the default
        // "u" in the reply comes from the process.
        if (unidad) pr["unidad"] = *unidad;
        return ok("crear_producto", {{"terminal", "CAJA01"}, {"producto", pr}});
    }

    void movimiento(const std::string& producto_id, std::int64_t cantidad) {
        // The counter keeps running across the tests of one run. That does no harm, since ids have
        // to be unique only within one database and each test has its own.
        static int n = 0;
        // The row goes straight into the ledger, past the process, so it adds no outbox event to
        // the counts the tests make. A negative cantidad takes stock out. The ASSERT leaves only
        // this helper on failure, not the calling test.
        ASSERT_TRUE(base->ejecutar("INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion,"
                                   " documento_id, ocurrido_en) VALUES (?1, ?2, ?3, 'venta', 'sin lote',"
                                   " 'bodega principal', 'doc', '2025-03-07T13:00:00.000Z')",
                                   "m" + std::to_string(++n), producto_id, cantidad));
    }

    // The reply is an array, empty when nothing matches. Callers take [0] from a non-const
    // temporary, where nlohmann::json fills a missing element with null, so a lookup without a
    // match fails the comparison instead of reading out of bounds.
    json por_codigo(const std::string& codigo) { return ok("buscar_por_codigo", {{"codigo", codigo}}); }

    // Members are destroyed in reverse order: the connection closes first, then the process object
    // goes, and the directory that holds the database goes last. Keep this order when adding
    // members.
    prueba::DirectorioTemporal xdg;
    std::optional<prueba::ProcesoIpc> p;
    std::optional<almacen::Base> base;
};

TEST_F(CatalogoIpc, ProductosPorUnidadYPorKiloConStockDelLibro) {
    EXPECT_EQ(ok("sugerir_codigo"), "1");
    EXPECT_EQ(producto("u1", "1001", "Pan amasado", 1990, 12),
              json::parse(R"({"id":"u1","codigo":"1001","codigoBarras":null,"nombre":"Pan amasado",)"
                          R"("precioUnitario":1990,"stock":12,"unidad":"u"})"));
    EXPECT_EQ(producto("k1", "0042", "Queso gauda", 12990, 2500, "kg")["unidad"], "kg");
    producto("x1", "ABC1", "Arroz", 1000, 0);
    producto("x2", "1234567890", "Azúcar", 1000, 0);
    // The suggestion is one past 1001. Neither the code with letters nor the ten-digit one moves
    // it, and 0042 is lower.
    EXPECT_EQ(ok("sugerir_codigo"), "1002");

    // Stock is the ledger's sum, below zero too.
    movimiento("u1", -15);
    movimiento("k1", -750);
    // The initial stock counts as part of the sum: 12 - 15 = -3 units, and for the kilo product,
    // whose stock is in grams, 2500 - 750 = 1750.
    EXPECT_EQ(por_codigo("1001")[0]["stock"], -3);
    EXPECT_EQ(por_codigo("0042")[0]["stock"], 1750);

    // modificar_producto is sent no time, so its event is stamped while the command runs. These
    // two readings must enclose that stamp. They are compared as strings, which orders them in
    // time as long as all share one fixed-width format.
    const std::string antes = ahora();
    const json cambiado = ok("modificar_producto", {{"terminal", "CAJA01"},
                                                    {"id", "k1"},
                                                    {"cambios",
                                                     {{"codigo", "QG"},
                                                      {"codigoBarras", " 2000042 "},
                                                      {"nombre", "Queso gauda laminado"},
                                                      {"precioUnitario", 13990},
                                                      {"activo", true},
                                                      {"unidad", "kg"}}}});
    const std::string despues = ahora();
    EXPECT_EQ(cambiado, json::parse(R"({"id":"k1","codigo":"QG","codigoBarras":"2000042",)"
                                    R"("nombre":"Queso gauda laminado","precioUnitario":13990,"stock":1750,)"
                                    R"("unidad":"kg"})"));
    // The same lookup also finds a product by its barcode, here stored without the blanks it was
    // sent with.
    EXPECT_EQ(por_codigo("2000042")[0]["id"], "k1");
    // The unit of a product with movements stays; with the unit key left out it means "u".
    EXPECT_EQ(err("modificar_producto",
                  {{"terminal", "CAJA01"},
                   {"id", "k1"},
                   {"cambios", {{"codigo", "QG"}, {"codigoBarras", nullptr}, {"nombre", "Queso"},
                                {"precioUnitario", 1}, {"activo", true}}}}),
              "No se puede cambiar la unidad de un producto con stock o ventas: crea uno nuevo");
    EXPECT_EQ(err("modificar_producto",
                  {{"terminal", "CAJA01"},
                   {"id", "nadie"},
                   {"cambios", {{"codigo", "Z"}, {"codigoBarras", nullptr}, {"nombre", "Zeta"},
                                {"precioUnitario", 1}, {"activo", true}}}}),
              "El producto no existe");
    // The id is new, so the clash is on the code alone. The product is spelled out because the
    // helper expects success.
    EXPECT_EQ(err("crear_producto", {{"terminal", "CAJA01"},
                                     {"producto", {{"id", "u2"}, {"codigo", "1001"}, {"codigoBarras", nullptr},
                                                   {"nombre", "Otro pan"}, {"precioUnitario", 1}, {"stockInicial", 0},
                                                   {"creadoEn", "2025-03-07T12:00:00.000Z"}}}}),
              "Ya existe un producto con el código 1001");

    const auto eventos = prueba::eventos(*base);
    // Four creations and one modification. The three refusals and the two rows inserted by
    // movimiento add nothing. This has to be an ASSERT, since indices 0 and 4 are read next.
    ASSERT_EQ(eventos.size(), 5u);
    // The body is compared as text, so key order matters: keys are alphabetical and absent values
    // are written as null. The unit appears as "u" although the command left it out.
    EXPECT_EQ(eventos[0], (prueba::EventoGuardado{
                              "producto.creado", "CAJA01", "2025-03-07T12:00:00.000Z",
                              R"({"categoriaId":null,"codigo":"1001","codigoBarras":null,"id":"u1",)"
                              R"("nombre":"Pan amasado","precioUnitario":1990,"stockInicial":12,"unidad":"u"})"}));
    EXPECT_EQ(eventos[4].tipo, "producto.modificado");
    // The event carries the price before the change, 12990, next to the new one, so a reader of
    // the outbox needs no earlier event to see the difference.
    EXPECT_EQ(eventos[4].cuerpo, R"({"activo":true,"categoriaId":null,"codigo":"QG","codigoBarras":"2000042",)"
                                 R"("id":"k1","nombre":"Queso gauda laminado","precioAnterior":12990,)"
                                 R"("precioUnitario":13990,"unidad":"kg"})");
    EXPECT_LE(antes, eventos[4].ocurrido_en);
    EXPECT_GE(despues, eventos[4].ocurrido_en);
}

TEST_F(CatalogoIpc, PreciosEspecialesSeGuardanEnteros) {
    producto("p", "P1", "Pan", 1000, 0);
    const json precios = json::parse(
        R"([{"id":"h1","tipo":"horario","desdeCantidad":null,"dias":[5,6],"horaDesde":"20:00",
             "horaHasta":"23:59","precio":850},
            {"id":"c1","tipo":"cantidad","desdeCantidad":3,"precio":900}])");
    EXPECT_EQ(ok("guardar_precios_especiales", {{"productoId", "p"}, {"precios", precios}}), nullptr);
    // The rules do not come back in the order they were sent: c1 precedes h1. Keys that a rule
    // left out, such as dias for c1, are returned as null.
    EXPECT_EQ(por_codigo("P1")[0]["preciosEspeciales"],
              json::parse(R"([{"id":"c1","tipo":"cantidad","desdeCantidad":3,"dias":null,"horaDesde":null,)"
                          R"("horaHasta":null,"precio":900},{"id":"h1","tipo":"horario","desdeCantidad":null,)"
                          R"("dias":[5,6],"horaDesde":"20:00","horaHasta":"23:59","precio":850}])"));

    // A price equal to the normal 1000 is already refused, so the upper limit is exclusive. The
    // extra pair of braces makes the value an array holding one rule object.
    EXPECT_EQ(err("guardar_precios_especiales",
                  {{"productoId", "p"}, {"precios", {{{"id", "x"}, {"tipo", "cantidad"}, {"desdeCantidad", 2},
                                                       {"precio", 1000}}}}}),
              "El precio especial debe ser mayor que cero y menor que el normal");
    // Day 7 is what breaks this rule: days 5 and 6 were accepted above, and the price of 500 is
    // below the normal one.
    EXPECT_EQ(err("guardar_precios_especiales",
                  {{"productoId", "p"},
                   {"precios", {{{"id", "x"}, {"tipo", "horario"}, {"dias", {7}}, {"horaDesde", "08:00"},
                                 {"horaHasta", "09:00"}, {"precio", 500}}}}}),
              "Precio especial incompleto o inválido");
    // An unknown product is refused even when there are no rules to store. The empty list is
    // written as json::array() because empty braces would not produce an array.
    EXPECT_EQ(err("guardar_precios_especiales", {{"productoId", "nadie"}, {"precios", json::array()}}),
              "El producto no existe");
    // A rule without its price fails decoding and the stored ones stay.
    EXPECT_EQ(err("guardar_precios_especiales",
                  {{"productoId", "p"}, {"precios", {{{"id", "x"}, {"tipo", "cantidad"}, {"desdeCantidad", 2}}}}}),
              "invalid args `precios` for command `guardar_precios_especiales`: missing field `precio`");
    EXPECT_EQ(por_codigo("P1")[0]["preciosEspeciales"].size(), 2u);

    // Saving replaces the whole set, so an empty list deletes both rules. The product then loses
    // the preciosEspeciales key altogether instead of showing an empty array.
    EXPECT_EQ(ok("guardar_precios_especiales", {{"productoId", "p"}, {"precios", json::array()}}), nullptr);
    EXPECT_FALSE(por_codigo("P1")[0].contains("preciosEspeciales"));
    // Only the product's creation reached the outbox.
    EXPECT_EQ(prueba::eventos(*base).size(), 1u);
}

TEST_F(CatalogoIpc, DepartamentosCategoriasPacksYPromociones) {
    const std::string antes = ahora();
    auto departamento = [](const char* id, const char* nombre) {
        return json{{"terminal", "CAJA01"}, {"departamento", {{"id", id}, {"nombre", nombre}}}};
    };
    EXPECT_EQ(ok("guardar_departamento", departamento("d1", " Bebidas ")), nullptr);
    // The name is compared without regard to case and against the trimmed form, so "bebidas"
    // collides with " Bebidas " even under another id.
    EXPECT_EQ(err("guardar_departamento", departamento("d2", "bebidas")), "Ya existe un departamento con ese nombre");
    auto categoria = [](const char* id, const char* nombre, const char* departamento) {
        return json{{"terminal", "CAJA01"},
                    {"categoria", {{"id", id}, {"nombre", nombre}, {"departamentoId", departamento}}}};
    };
    EXPECT_EQ(ok("guardar_categoria", categoria("c1", "Gaseosas", "d1")), nullptr);
    EXPECT_EQ(err("guardar_categoria", categoria("c2", "Jugos", "d9")), "El departamento elegido no existe");
    // The count is 1 because the refused category c2 was not stored.
    EXPECT_EQ(ok("listar_departamentos"), json::parse(R"([{"id":"d1","nombre":"Bebidas","categorias":1}])"));

    producto("a", "A1", "Bebida", 800, 7);
    producto("b", "B1", "Galleta", 500, 3);
    producto("pk", "PK1", "Once", 1200, 0);
    EXPECT_EQ(ok("listar_categorias"),
              json::parse(R"([{"id":"c1","nombre":"Gaseosas","departamentoId":"d1","departamento":"Bebidas",)"
                          R"("productos":0}])"));

    const json componentes = {{{"productoId", "a"}, {"cantidad", 2}}, {{"productoId", "b"}, {"cantidad", 1}}};
    EXPECT_EQ(ok("guardar_pack", {{"terminal", "CAJA01"}, {"packId", "pk"}, {"componentes", componentes}}), nullptr);
    EXPECT_EQ(err("guardar_pack", {{"terminal", "CAJA01"}, {"packId", "a"},
                                   {"componentes", {{{"productoId", "b"}, {"cantidad", 1}}}}}),
              "Este producto es componente de otro pack: no puede ser pack");
    EXPECT_EQ(ok("componentes_pack", {{"packId", "pk"}}),
              json::parse(R"([{"productoId":"a","codigo":"A1","nombre":"Bebida","cantidad":2,"stock":7},)"
                          R"({"productoId":"b","codigo":"B1","nombre":"Galleta","cantidad":1,"stock":3}])"));
    // min(7 / 2, 3 / 1) = 3; with A at -3: -3 / 2 truncates to -1.
    json pack = por_codigo("PK1")[0];
    // The pack was created with an initial stock of 0, so the 3 comes from its components and not
    // from its own ledger.
    EXPECT_EQ(pack["stock"], 3);
    EXPECT_EQ(pack["esPack"], true);
    movimiento("a", -10);
    EXPECT_EQ(por_codigo("PK1")[0]["stock"], -1);

    // The second group names product b twice on purpose. The listing below shows it once, while
    // the event keeps both entries as they were sent.
    const json promo = {{"id", "pr1"}, {"nombre", " Once feliz "}, {"precio", 1000}, {"activa", true},
                        {"desde", "2025-03-01"}, {"hasta", nullptr},
                        {"grupos", {{{"nombre", "Bebida"}, {"cantidad", 1}, {"productoIds", {"a"}}},
                                    {{"nombre", "Dulce"}, {"cantidad", 2}, {"productoIds", {"b", "b"}}}}}};
    EXPECT_EQ(ok("guardar_promocion", {{"terminal", "CAJA01"}, {"promocion", promo}}), nullptr);
    // The copy keeps the id pr1 and ends one day before it starts. As the listing that follows
    // still has a null hasta, the refused save did not touch the stored promotion.
    json mala = promo;
    mala["hasta"] = "2025-02-28";
    EXPECT_EQ(err("guardar_promocion", {{"terminal", "CAJA01"}, {"promocion", mala}}),
              "La fecha de término es anterior al inicio");
    EXPECT_EQ(ok("listar_promociones"),
              json::parse(R"([{"id":"pr1","nombre":"Once feliz","precio":1000,"activa":true,"desde":"2025-03-01",)"
                          R"("hasta":null,"grupos":[{"nombre":"Bebida","cantidad":1,"productos":[{"id":"a",)"
                          R"("codigo":"A1","nombre":"Bebida"}]},{"nombre":"Dulce","cantidad":2,"productos":[)"
                          R"({"id":"b","codigo":"B1","nombre":"Galleta"}]}]}])"));
    const std::string despues = ahora();

    std::vector<prueba::EventoGuardado> eventos;
    for (auto& e : prueba::eventos(*base)) {
        // Creations carry the fixed creadoEn of the producto helper, which does not lie between
        // the two clock readings, so they are left out before the times are checked.
        if (e.tipo == "producto.creado") continue;
        EXPECT_LE(antes, e.ocurrido_en) << e.tipo;
        EXPECT_GE(despues, e.ocurrido_en) << e.tipo;
        EXPECT_EQ(e.terminal, "CAJA01");
        eventos.push_back(e);
    }
    // One event for each accepted save. The second department, the second category, the pack on a
    // component and the promotion with bad dates left none.
    ASSERT_EQ(eventos.size(), 4u);
    EXPECT_EQ(eventos[0].tipo, "departamento.guardado");
    EXPECT_EQ(eventos[0].cuerpo, R"({"id":"d1","nombre":"Bebidas"})");
    EXPECT_EQ(eventos[1].tipo, "categoria.guardada");
    EXPECT_EQ(eventos[1].cuerpo, R"({"departamentoId":"d1","id":"c1","nombre":"Gaseosas"})");
    EXPECT_EQ(eventos[2].tipo, "pack.guardado");
    EXPECT_EQ(eventos[2].cuerpo,
              R"({"componentes":[{"cantidad":2,"productoId":"a"},{"cantidad":1,"productoId":"b"}],"packId":"pk"})");
    EXPECT_EQ(eventos[3].tipo, "promocion.guardada");
    EXPECT_EQ(eventos[3].cuerpo,
              R"({"activa":true,"desde":"2025-03-01","grupos":[{"cantidad":1,"nombre":"Bebida","productoIds":["a"]},)"
              R"({"cantidad":2,"nombre":"Dulce","productoIds":["b","b"]}],"hasta":null,"id":"pr1",)"
              R"("nombre":"Once feliz","precio":1000})");
}

TEST_F(CatalogoIpc, BusquedasDeLaPantallaDeVenta) {
    producto("e", "L1", "Leche Entera 1L", 1100, 4);
    producto("d", "L2", "Leche descremada", 1000, 0);
    producto("c", "7801", "Café Molido", 3990, 0);
    // Both arguments are taken as json, so they reach the command with exactly the type the test
    // gives. The ids are kept in reply order, so comparisons check the order too.
    auto buscar = [&](const json& texto, const json& limite) {
        std::vector<std::string> ids;
        for (const json& pr : ok("buscar_productos", {{"texto", texto}, {"limite", limite}})) ids.push_back(pr["id"]);
        return ids;
    };
    // Matching ignores case here and accents in the next search, where CAFE finds "Café Molido".
    // The third one matches the start of the code 7801.
    EXPECT_EQ(buscar("LECHE entera", 8), (std::vector<std::string>{"e"}));
    EXPECT_EQ(buscar("CAFE", 8), (std::vector<std::string>{"c"}));
    EXPECT_EQ(buscar("780", 8), (std::vector<std::string>{"c"}));
    // A limit of 0 returns nothing, whereas a negative one does not cut the result.
    EXPECT_EQ(buscar("leche", 0), (std::vector<std::string>{}));
    EXPECT_EQ(buscar("leche", -1), (std::vector<std::string>{"e", "d"}));
    // nlohmann::json keeps 20.0 as a floating-point number, and the command refuses it even though
    // its value is whole. rfind with position 0 tests only how the text begins.
    EXPECT_EQ(err("buscar_productos", {{"texto", "leche"}, {"limite", 20.0}}).rfind("invalid args `limite`", 0), 0u);

    // The omitted unit means "u", which this product already has, so its stock of 4 does not block
    // the change. Once inactive, the product disappears from both the text search and the code
    // lookup.
    ok("modificar_producto", {{"terminal", "CAJA01"},
                              {"id", "e"},
                              {"cambios", {{"codigo", "L1"}, {"codigoBarras", nullptr}, {"nombre", "Leche Entera 1L"},
                                           {"precioUnitario", 1100}, {"activo", false}}}});
    EXPECT_EQ(buscar("leche", 8), (std::vector<std::string>{"d"}));
    EXPECT_EQ(por_codigo("L1"), json::array());
    EXPECT_EQ(err("buscar_por_codigo", json::object()),
              "invalid args `codigo` for command `buscar_por_codigo`: "
              "command buscar_por_codigo missing required key codigo");
}

}  // namespace
}  // namespace pos
