/*
 * Tests special prices from the check of an hour text, through validation and saving, to loading.
 * Two builders make the two kinds of rule, by quantity and by time, and leave the fields of the
 * other kind empty. Saving takes the full set of rules for one product and replaces what was
 * stored; if a rule or a table constraint fails, the stored set must stay as it was. Loading goes
 * through cargados, which returns the rules in the order the loader gives them.
 */
#include "catalogo/precios.hpp"

#include <gtest/gtest.h>

#include "apoyo/tienda.hpp"

namespace pos {
namespace {

using Dias = std::optional<std::vector<std::int64_t>>;

// In these tests a rule built here passes with desde from 2 up and a price above zero and below
// the product's list price.
PrecioEspecial cantidad(const std::string& id, std::optional<std::int64_t> desde, std::int64_t precio) {
    return {id, "cantidad", desde, std::nullopt, std::nullopt, std::nullopt, precio};
}

PrecioEspecial horario(const std::string& id, Dias dias, std::optional<std::string> desde,
                       std::optional<std::string> hasta, std::int64_t precio) {
    // Values are matched to fields by position. Both hours have the same type, so swapping them
    // would still compile.
    return {id, "horario", std::nullopt, std::move(dias), std::move(desde), std::move(hasta), precio};
}

class Precios : public ::testing::Test {
protected:
    void SetUp() override {
        tienda.producto("p");  // list price 1000
        tienda.producto("q");
    }
    almacen::Base& base() { return tienda.base(); }

    // The loader fills preciosEspeciales inside the list it receives and finds the rules by
    // product id, so a Producto holding nothing but its id is enough. EXPECT is used because a
    // fatal ASSERT cannot return from a function that yields a value.
    std::vector<PrecioEspecial> cargados(const std::string& id) {
        std::vector<Producto> lista(1);
        lista[0].id = id;
        auto r = cargar_precios_especiales(base(), lista);
        EXPECT_TRUE(r) << r.error();
        return lista[0].preciosEspeciales;
    }

    prueba::Tienda tienda;
};

TEST(HoraValida, Casos) {
    // Each part takes two places: "7:30" is too short, while a plus sign may fill one place, as in
    // "+7:30". A minus sign, seconds, a missing colon and non-ASCII digits are refused. A missing
    // hour is invalid, not an error.
    const std::pair<std::optional<std::string>, bool> casos[] = {
        {"00:00", true}, {"23:59", true}, {"+7:30", true}, {"09:+5", true}, {std::nullopt, false},
        {"7:30", false}, {"24:00", false}, {"12:60", false}, {"12:30:00", false}, {"1230", false},
        {"-1:30", false}, {"ab:cd", false}, {"", false}, {"١٢:30", false},
    };
    for (const auto& [hora, esperado] : casos) EXPECT_EQ(hora_valida(hora), esperado) << hora.value_or("(none)");
}

TEST_F(Precios, RechazosEnOrden) {
    const std::string kRango = "El precio especial debe ser mayor que cero y menor que el normal";
    const std::string kInvalido = "Precio especial incompleto o inválido";
    const Dias viernes_sabado = std::vector<std::int64_t>{5, 6};
    struct Caso {
        std::vector<PrecioEspecial> precios;
        std::string error;
    };
    // The price limits are exclusive: with a list price of 1000, both 0 and 1000 are refused. The
    // kind is matched with its exact case, so "Cantidad" is unknown. A time rule needs at least
    // one day, no day of -1 or 7, and two valid hours that differ.
    const Caso casos[] = {
        {{cantidad("a", 3, 1000)}, kRango},
        {{cantidad("a", 3, 0)}, kRango},
        {{cantidad("a", 1, 500)}, kInvalido},
        {{cantidad("a", std::nullopt, 500)}, kInvalido},
        {{horario("a", std::nullopt, "20:00", "23:59", 500)}, kInvalido},
        {{horario("a", std::vector<std::int64_t>{}, "20:00", "23:59", 500)}, kInvalido},
        {{horario("a", std::vector<std::int64_t>{7}, "20:00", "23:59", 500)}, kInvalido},
        {{horario("a", std::vector<std::int64_t>{-1}, "20:00", "23:59", 500)}, kInvalido},
        {{horario("a", viernes_sabado, "24:00", "23:59", 500)}, kInvalido},
        {{horario("a", viernes_sabado, "9:30", "23:59", 500)}, kInvalido},
        {{horario("a", viernes_sabado, "20:00", std::nullopt, 500)}, kInvalido},
        {{horario("a", viernes_sabado, "20:00", "20:00", 500)}, kInvalido},
        {{PrecioEspecial{"a", "Cantidad", 3, std::nullopt, std::nullopt, std::nullopt, 500}}, kInvalido},
        // The first failing rule decides; a rule failing both tests gives the price message.
        {{cantidad("a", 3, 500), cantidad("b", 1, 500), cantidad("c", 3, 2000)}, kInvalido},
        {{cantidad("a", 1, 2000)}, kRango},
    };
    // A stored rule gives the dump something to lose: had a refused save already cleared the old
    // set, the comparison below would fail.
    ASSERT_TRUE(guardar_precios_especiales(base(), "p", {cantidad("viejo", 2, 900)}));
    const auto antes = tienda.volcado();
    for (const Caso& c : casos) {
        auto r = guardar_precios_especiales(base(), "p", c.precios);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
    auto sin = guardar_precios_especiales(base(), "nadie", {});
    ASSERT_FALSE(sin);
    EXPECT_EQ(sin.error(), "El producto no existe");
    EXPECT_EQ(tienda.volcado(), antes);

    // A list price of 1 leaves no room for a special price.
    ASSERT_TRUE(base().ejecutar("UPDATE productos SET precio_unitario = 1 WHERE id = 'q'"));
    // The price of 1 is above zero but not below the list price of 1, so the range message
    // applies.
    auto uno = guardar_precios_especiales(base(), "q", {cantidad("x", 2, 1)});
    ASSERT_FALSE(uno);
    EXPECT_EQ(uno.error(), kRango);
}

TEST_F(Precios, GuardarReemplazaTodoYCargarOrdena) {
    ASSERT_TRUE(guardar_precios_especiales(base(), "p", {cantidad("viejo1", 2, 900), cantidad("viejo2", 5, 800)}));
    // These are all accepted: 999 is the highest price under 1000, a day may be repeated, and a
    // time rule may end at an earlier hour than it starts, as 22:00 to 06:00 does.
    const std::vector<PrecioEspecial> nuevos = {
        horario("h2", std::vector<std::int64_t>{5, 6}, "20:00", "23:59", 850),
        horario("h1", std::vector<std::int64_t>{1, 1}, "22:00", "06:00", 700),
        cantidad("c10", 10, 600),
        cantidad("c3", 3, 999),
        // Fields of the other kind are kept as received.
        PrecioEspecial{"c4", "cantidad", 4, std::vector<std::int64_t>{0}, "08:00", std::nullopt, 950},
    };
    ASSERT_TRUE(guardar_precios_especiales(base(), "p", nuevos));
    EXPECT_EQ(tienda.contar("SELECT COUNT(*) FROM precios_especiales WHERE id LIKE 'viejo%'"), 0);
    auto dias = base().valor<std::string>("SELECT dias FROM precios_especiales WHERE id = 'h2'");
    ASSERT_TRUE(dias) << dias.error();
    // Days are stored as one text joined by commas.
    EXPECT_EQ(*dias, "5,6");

    const auto lista = cargados("p");
    std::vector<std::string> orden;
    for (const auto& p : lista) orden.push_back(p.id);
    // Quantity rules come first, at 3, 4 and 10, then the time rules from 20:00 and 22:00. Sorting
    // by id text would put c10 before c3 and h1 before h2.
    EXPECT_EQ(orden, (std::vector<std::string>{"c3", "c4", "c10", "h2", "h1"}));
    EXPECT_EQ(registros::respuesta(lista[1]),
              R"({"id":"c4","tipo":"cantidad","desdeCantidad":4,"dias":[0],"horaDesde":"08:00","horaHasta":null,)"
              R"("precio":950})");
    EXPECT_EQ(registros::respuesta(lista[3]),
              R"({"id":"h2","tipo":"horario","desdeCantidad":null,"dias":[5,6],"horaDesde":"20:00",)"
              R"("horaHasta":"23:59","precio":850})");

    // An empty list is a valid save and removes the product's rules.
    ASSERT_TRUE(guardar_precios_especiales(base(), "p", {}));
    EXPECT_TRUE(cargados("p").empty());
}

TEST_F(Precios, IdDeOtroProductoDeshaceTodo) {
    ASSERT_TRUE(guardar_precios_especiales(base(), "q", {cantidad("compartido", 2, 900)}));
    ASSERT_TRUE(guardar_precios_especiales(base(), "p", {cantidad("mio", 2, 900)}));
    const auto antes = tienda.volcado();
    // Rule ids are unique across products, and "compartido" belongs to q. The whole save must be
    // undone: "mio" stays with p, and "nuevo", valid by itself, must not remain.
    auto r = guardar_precios_especiales(base(), "p", {cantidad("nuevo", 3, 800), cantidad("compartido", 4, 700)});
    ASSERT_FALSE(r);
    // The database's own message reaches the caller unchanged.
    EXPECT_EQ(r.error(), "UNIQUE constraint failed: precios_especiales.id");
    // A time rule carrying a quantity below 2 trips the table's CHECK.
    PrecioEspecial raro = horario("raro", std::vector<std::int64_t>{1}, "08:00", "09:00", 800);
    raro.desdeCantidad = 1;
    auto check = guardar_precios_especiales(base(), "p", {raro});
    ASSERT_FALSE(check);
    EXPECT_NE(check.error().find("CHECK constraint failed"), std::string::npos) << check.error();
    EXPECT_EQ(tienda.volcado(), antes);
}

TEST_F(Precios, DiasGuardadosSeLeenPorPiezas) {
    // The last text is split at the commas and a piece that is not a plain integer is dropped: "
    // 2" for its blank, "x", the empty piece, and the final number, which exceeds 64 bits. That
    // leaves 1, 3 and -4. NULL gives no list at all, while empty text gives an empty list.
    const std::pair<std::optional<std::string>, Dias> casos[] = {
        {"5,6", std::vector<std::int64_t>{5, 6}},
        {"", std::vector<std::int64_t>{}},
        {std::nullopt, std::nullopt},
        {"1, 2,x,,+3,-4,99999999999999999999", std::vector<std::int64_t>{1, 3, -4}},
    };
    for (const auto& [texto, esperado] : casos) {
        // Clearing the table lets the next case reuse the id 'h' and keeps the loaded list at one
        // rule.
        ASSERT_TRUE(base().ejecutar("DELETE FROM precios_especiales"));
        // Writing the row directly allows texts that joining a list of integers could not produce.
        ASSERT_TRUE(base().ejecutar("INSERT INTO precios_especiales (id, producto_id, tipo, dias, hora_desde,"
                                    " hora_hasta, precio) VALUES ('h', 'p', 'horario', ?1, '08:00', '09:00', 500)",
                                    texto));
        const auto lista = cargados("p");
        ASSERT_EQ(lista.size(), 1u);
        EXPECT_EQ(lista[0].dias, esperado) << texto.value_or("NULL");
    }
}

}  // namespace
}  // namespace pos
