/*
 * Follows a stock count from opening to closing: iniciar_inventario() opens it,
 * contar_inventario() notes what was counted beside the stock of that moment, and
 * cerrar_inventario() turns the differences into movements, cost layers and an event. The rule of
 * one open count at a time shapes the tests, which have to close one before opening the next.
 * Refusals are checked by comparing dumps of the database before and after. The last test covers
 * the query that adds up the cost of shortages by local day.
 */
#include "inventario/tomas.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "apoyo/catalogo.hpp"
#include "apoyo/tienda.hpp"
#include "apoyo/zona_horaria.hpp"
#include "registros/marco.hpp"

namespace pos {
namespace {

constexpr const char* kAbierta = "2025-03-07T09:00:00.000Z";
constexpr const char* kCierre = "2025-03-07T20:00:00.000Z";

class Tomas : public ::testing::Test {
protected:
    // Throws on failure, because a test whose count did not open has nothing valid to go on with.
    std::string abrir(const std::string& alcance = "general") {
        auto id = iniciar_inventario(t.base(), "CAJA01", alcance, kAbierta);
        if (!id) throw std::runtime_error(id.error());
        return *id;
    }
    // For counts expected to succeed; the refusals call contar_inventario() directly to look at
    // the error.
    void contar(const std::string& inventario, const std::string& producto, std::int64_t contado,
                const std::string& instante = kAbierta) {
        auto r = contar_inventario(t.base(), inventario, producto, contado, instante);
        if (!r) throw std::runtime_error(r.error());
    }
    template <class... C>
    std::vector<std::tuple<C...>> filas(const std::string& sql) {
        auto f = t.base().filas<C...>(sql);
        if (!f) throw std::runtime_error(f.error());
        return *f;
    }

    prueba::Tienda t;
};

TEST_F(Tomas, UnaAbiertaALaVezYSoloDeAlcanceConocido) {
    // Near misses of the valid names: a capital letter or a stray space is refused, not corrected.
    for (const char* alcance : {"General", " general", "criticos ", "", "todos"}) {
        auto r = iniciar_inventario(t.base(), "CAJA01", alcance, kAbierta);
        ASSERT_FALSE(r) << alcance;
        EXPECT_EQ(r.error(), "Alcance de inventario desconocido");
    }
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM inventarios"), 0);

    const std::string id = abrir("criticos");
    EXPECT_EQ(id.size(), 36u);
    // An empty cerrado_en is what marks the count as open, and with nobody in temp.sesion the user
    // stays null.
    EXPECT_EQ((filas<std::string, std::string, std::string, std::optional<std::string>, std::optional<std::string>>(
                  "SELECT terminal, alcance, creado_en, cerrado_en, usuario_id FROM inventarios")),
              (std::vector{std::make_tuple(std::string("CAJA01"), std::string("criticos"), std::string(kAbierta),
                                           std::optional<std::string>(), std::optional<std::string>())}));

    // From any terminal.
    const auto antes = t.volcado();
    auto segunda = iniciar_inventario(t.base(), "CAJA02", "general", kCierre);
    ASSERT_FALSE(segunda);
    EXPECT_EQ(segunda.error(), "Ya hay una toma de inventario abierta: termínala primero");
    EXPECT_EQ(t.volcado(), antes);

    // Closing is what lets the next count start, whichever terminal asks for it.
    ASSERT_TRUE(cerrar_inventario(t.base(), "CAJA01", id, kCierre));
    auto otra = iniciar_inventario(t.base(), "CAJA02", "general", kCierre);
    ASSERT_TRUE(otra) << otra.error();
    EXPECT_NE(*otra, id);
}

// Only the index that allows one open count means "already open"; any other failure of the
// insert answers in the database's own words.
TEST_F(Tomas, OtraFallaDelInsertoDiceLaSuya) {
    // The session names a user who is not in usuarios, so the insert fails on its foreign key and
    // not on the index.
    t.ejecutar("INSERT INTO temp.sesion (usuario_id) VALUES ('nadie')");
    auto r = iniciar_inventario(t.base(), "CAJA01", "general", kAbierta);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "FOREIGN KEY constraint failed");

    t.ejecutar("INSERT INTO usuarios (id, nombre, rol, pin_hash, activo, creado_en, modificado_en)"
               " VALUES ('nadie', 'Ana', 'supervisor', 'h', 1, 't', 't')");
    // Works once the user exists, which also shows that the failed attempt left no open count
    // behind.
    abrir();
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM inventarios WHERE usuario_id = 'nadie'"), 1);
}

TEST_F(Tomas, ContarGuardaElStockDelMomento) {
    t.producto("p1");
    t.producto("k1", "kg");
    t.producto("pack");
    t.producto("c1");
    t.receta("pack", {{"c1", 2}});
    t.movimiento("p1", 12);
    t.movimiento("k1", 1500);
    t.movimiento("c1", 40);
    t.movimiento("pack", 3);  // a pack's own rows are what the count compares with
    const std::string id = abrir();

    struct Rechazo {
        std::string inventario, producto;
        std::int64_t contado;
        const char* error;
    };
    // The second case is wrong twice, a negative quantity in an unknown count, and fixes that the
    // quantity is judged first. The last passes both checks and is stopped by the foreign key on
    // the product.
    const Rechazo rechazos[] = {
        {id, "p1", -1, "La cantidad contada no puede ser negativa"},
        {"otro", "p1", -1, "La cantidad contada no puede ser negativa"},
        {"otro", "p1", 5, "La toma de inventario no está abierta"},
        {id, "nada", 5, "FOREIGN KEY constraint failed"},
    };
    for (const Rechazo& r : rechazos) {
        const auto antes = t.volcado();
        auto hecho = contar_inventario(t.base(), r.inventario, r.producto, r.contado, kAbierta);
        ASSERT_FALSE(hecho) << r.error;
        EXPECT_EQ(hecho.error(), r.error);
        EXPECT_EQ(t.volcado(), antes);
    }

    contar(id, "p1", 9, "2025-03-07T10:00:00.000Z");
    contar(id, "k1", 1250, "2025-03-07T10:05:00.000Z");
    contar(id, "pack", 0, "2025-03-07T10:10:00.000Z");
    // Stock of p1 goes from 12 to 9 between its two counts, so the second must store 9 as its
    // stock and not keep the first one's 12.
    t.movimiento("p1", -3, "venta");
    contar(id, "p1", 7, "2025-03-07T10:20:00.000Z");  // counted again: one row, the second time's values

    auto abierto = inventario_abierto(t.base());
    ASSERT_TRUE(abierto) << abierto.error();
    ASSERT_TRUE(*abierto);
    // Most recently counted first: p1 at 10:20, pack at 10:10, k1 at 10:05. The pack shows its own
    // 3, not the 20 that 40 units of its component would make.
    EXPECT_EQ(registros::respuesta(**abierto),
              R"({"id":")" + id + R"(","alcance":"general","creadoEn":"2025-03-07T09:00:00.000Z","conteos":[)"
              R"({"productoId":"p1","codigo":"C-p1","nombre":"Producto p1","stockAlContar":9,"contado":7,"unidad":"u"},)"
              R"({"productoId":"pack","codigo":"C-pack","nombre":"Producto pack","stockAlContar":3,"contado":0,"unidad":"u"},)"
              R"({"productoId":"k1","codigo":"C-k1","nombre":"Producto k1","stockAlContar":1500,"contado":1250,"unidad":"kg"}]})");
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM inventario_conteos"), 3);
    // The recount replaces the time as well as the quantities.
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM inventario_conteos WHERE contado_en = '2025-03-07T10:20:00.000Z'"), 1);

    ASSERT_TRUE(cerrar_inventario(t.base(), "CAJA01", id, kCierre));
    // Having no open count is a normal answer, a successful result holding an empty optional, so
    // both levels are checked.
    auto ninguno = inventario_abierto(t.base());
    ASSERT_TRUE(ninguno);
    EXPECT_FALSE(*ninguno);
    auto tarde = contar_inventario(t.base(), id, "p1", 7, kCierre);
    ASSERT_FALSE(tarde);
    EXPECT_EQ(tarde.error(), "La toma de inventario no está abierta");
}

TEST_F(Tomas, CerrarAjustaCadaDiferencia) {
    t.producto("igual");
    // The third argument is the last known cost, per kilo for products sold by weight; products
    // named "-sin" have none.
    t.producto("falta", "u", 600);
    t.producto("falta-sin");
    t.producto("queso", "kg", 8000);
    t.producto("sobra", "u", 450);
    t.producto("sobra-sin");
    t.producto("negativo", "u", 100);
    t.producto("vendido");
    t.movimiento("igual", 10);
    t.movimiento("falta", 5);
    // Covers 2 of the 3 units that will be missing, so the shortage has to be valued from two
    // sources: 1000 from the layer and 600, the last cost, for the third unit.
    t.capa("capa-falta", "falta", 2, 1000);
    t.movimiento("falta-sin", 4);
    t.movimiento("queso", 1000);
    t.movimiento("sobra", 2);
    t.movimiento("negativo", -2);
    t.movimiento("vendido", 12);

    const std::string id = abrir();
    // Counted minus stock gives igual 0, falta -3, falta-sin -3, queso +500, sobra +3, sobra-sin
    // +4, negativo +2 (0 against -2) and vendido -3, which is 9 against 12.
    const std::vector<std::pair<std::string, std::int64_t>> contados = {
        {"igual", 10}, {"falta", 2},  {"falta-sin", 1}, {"queso", 1500},
        {"sobra", 5},  {"sobra-sin", 4}, {"negativo", 0}, {"vendido", 9}};
    for (const auto& [producto, contado] : contados) contar(id, producto, contado);
    // Sold after it was counted: the adjustment is still against the stock of the count.
    t.movimiento("vendido", -3, "venta");

    auto cierre = cerrar_inventario(t.base(), "CAJA01", id, kCierre);
    ASSERT_TRUE(cierre) << cierre.error();
    // Units missing are 3 + 3 + 3 = 9, and units over are 500 + 3 + 4 + 2 = 509, grams and pieces
    // added together. The surplus is worth 4000 + 1350 + 200 = 5550; products of unknown cost
    // count as units but add no value.
    EXPECT_EQ(registros::respuesta(*cierre),
              R"({"contados":8,"conDiferencia":7,"unidadesFaltantes":9,"unidadesSobrantes":509,)"
              R"("valorFaltante":1600,"valorSobrante":5550})");

    using Ajuste = std::tuple<std::string, std::optional<std::int64_t>, std::optional<std::int64_t>, std::int64_t>;
    // The left join keeps "igual", which has no adjustment movement. The last column is the stock
    // after closing: vendido ends at 12 - 3 - 3 = 6, not at the 9 counted, because the later sale
    // still stands.
    EXPECT_EQ((filas<std::string, std::optional<std::int64_t>, std::optional<std::int64_t>, std::int64_t>(
                  "SELECT c.producto_id, c.ajuste_costo, m.cantidad,"
                  " (SELECT SUM(cantidad) FROM movimientos_stock s WHERE s.producto_id = c.producto_id)"
                  " FROM inventario_conteos c LEFT JOIN movimientos_stock m"
                  " ON m.producto_id = c.producto_id AND m.tipo = 'ajuste_inventario' ORDER BY c.rowid")),
              (std::vector<Ajuste>{{"igual", std::nullopt, std::nullopt, 10},
                                   {"falta", -1600, -3, 2},
                                   {"falta-sin", std::nullopt, -3, 1},
                                   {"queso", 4000, 500, 1500},
                                   {"sobra", 1350, 3, 5},
                                   {"sobra-sin", std::nullopt, 4, 4},
                                   {"negativo", 200, 2, 0},
                                   {"vendido", std::nullopt, -3, 6}}));
    // One movement for each of the seven differences, all tied to the count by documento_id and
    // dated at the close, not at the time of counting.
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM movimientos_stock WHERE tipo = 'ajuste_inventario'"
                       " AND lote = 'sin lote' AND ubicacion = 'bodega principal' AND documento_id = '" + id +
                       "' AND ocurrido_en = '" + kCierre + "'"),
              7);

    // The shortage is taken out of the layers in the name of its movement; surpluses of known
    // cost come in at it.
    EXPECT_EQ((filas<std::int64_t, std::int64_t>(
                  "SELECT k.cantidad, k.costo FROM consumos_capa k JOIN movimientos_stock m ON m.id = k.venta_linea_id"
                  " WHERE m.producto_id = 'falta' AND m.tipo = 'ajuste_inventario'")),
              (std::vector{std::make_tuple(std::int64_t{2}, std::int64_t{1000})}));
    using Capa = std::tuple<std::string, std::string, std::string, std::string, std::int64_t, std::int64_t>;
    // Three layers for four surpluses: sobra-sin has no known cost and so opens none.
    EXPECT_EQ((filas<std::string, std::string, std::string, std::string, std::int64_t, std::int64_t>(
                  "SELECT producto_id, documento_id, creada_en, lote || '/' || ubicacion, cantidad_restante,"
                  " costo_restante FROM capas_costo WHERE origen = 'ajuste' ORDER BY producto_id")),
              (std::vector<Capa>{{"negativo", id, kCierre, "sin lote/bodega principal", 2, 200},
                                 {"queso", id, kCierre, "sin lote/bodega principal", 500, 4000},
                                 {"sobra", id, kCierre, "sin lote/bodega principal", 3, 1350}}));

    // The event leaves out the units missing and over that the answer to the caller includes.
    EXPECT_EQ(prueba::eventos(t.base()),
              (std::vector<prueba::EventoGuardado>{
                  {"inventario.cerrado", "CAJA01", kCierre,
                   R"({"conDiferencia":7,"contados":8,"id":")" + id + R"(","valorFaltante":1600,"valorSobrante":5550})"}}));
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM inventarios WHERE cerrado_en = '" + std::string(kCierre) + "'"), 1);

    // Closed: a second close finds out only after redoing the adjustments, and leaves none of them.
    const auto antes = t.volcado();
    // A count already closed and one that does not exist get the same answer.
    for (const std::string& otro : {id, std::string("nada")}) {
        auto r = cerrar_inventario(t.base(), "CAJA01", otro, "2025-03-08T10:00:00.000Z");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "La toma de inventario no está abierta");
        EXPECT_EQ(t.volcado(), antes);
    }
}

TEST_F(Tomas, CerrarSinConteosYConCosteoPromedio) {
    const std::string vacia = abrir();
    // Closed from another terminal than the one that opened it; the event is expected to carry the
    // closing one.
    auto cierre = cerrar_inventario(t.base(), "CAJA02", vacia, kCierre);
    ASSERT_TRUE(cierre) << cierre.error();
    EXPECT_EQ(registros::respuesta(*cierre),
              R"({"contados":0,"conDiferencia":0,"unidadesFaltantes":0,"unidadesSobrantes":0,"valorFaltante":0,"valorSobrante":0})");
    EXPECT_EQ(prueba::eventos(t.base()).at(0).terminal, "CAJA02");

    // The average method merges a surplus into the oldest layer of the product.
    t.configurar("metodo_costeo", "promedio");
    t.producto("sobra", "u", 450);
    t.movimiento("sobra", 10);
    t.capa("vieja", "sobra", 10, 4000, "2025-01-01T00:00:00.000Z");
    const std::string id = abrir();
    contar(id, "sobra", 13);
    ASSERT_TRUE(cerrar_inventario(t.base(), "CAJA01", id, kCierre));
    // The surplus of 3 at 450 adds 1350 to the layer: 10 + 3 = 13 units and 4000 + 1350 = 5350.
    // The query has no filter, so a separate layer for the surplus would show up as a second row.
    EXPECT_EQ((filas<std::string, std::int64_t, std::int64_t>(
                  "SELECT id, cantidad_restante, costo_restante FROM capas_costo")),
              (std::vector{std::make_tuple(std::string("vieja"), std::int64_t{13}, std::int64_t{5350})}));
}

// Arithmetic beyond 64 bits is refused, never wrapped, and the close leaves nothing behind.
TEST_F(Tomas, CierreQueNoCabeEn64Bits) {
    // Half the maximum still fits when doubled, but a surplus of 3 at this cost does not, so here
    // the valuation overflows.
    t.producto("caro", "u", std::numeric_limits<std::int64_t>::max() / 2);
    t.producto("hondo");
    // The lowest value plus one is minus the maximum. Counting 1 against it gives a difference of
    // maximum + 1, so here the subtraction overflows before any cost is involved.
    t.movimiento("hondo", std::numeric_limits<std::int64_t>::min() + 1);
    for (const auto& [producto, contado] : {std::pair<std::string, std::int64_t>{"caro", 3}, {"hondo", 1}}) {
        const std::string id = abrir();
        contar(id, producto, contado);
        const auto antes = t.volcado();
        auto r = cerrar_inventario(t.base(), "CAJA01", id, kCierre);
        ASSERT_FALSE(r) << producto;
        EXPECT_EQ(r.error(), "La cantidad o el costo es demasiado grande");
        EXPECT_EQ(t.volcado(), antes);
        // The refused close leaves the count open, which would block the next abrir(), so it is
        // marked as closed by hand.
        t.ejecutar("UPDATE inventarios SET cerrado_en = 'x' WHERE id = '" + id + "'");
    }
}

// Minus the negative adjustments of the counts closed on the local days asked, in Chile's zone:
// a close at 03:30 UTC on 6 April 2025 is still Saturday the 5th, the clocks having gone back.
TEST_F(Tomas, CostoFaltantesPorDiaLocal) {
    const prueba::ZonaHoraria santiago("America/Santiago");
    t.producto("p1");
    // Written directly so that the closing instants and adjustments are exact. In local time i4
    // closes a millisecond before midnight on the 4th, i1 at 00:00 on the 5th, i2 at 23:30 on the
    // 5th, already at UTC-4, and i3 at 00:00 on the 6th.
    t.ejecutar(
        "INSERT INTO inventarios (id, terminal, alcance, creado_en, cerrado_en) VALUES"
        " ('i1', 'CAJA01', 'general', '2025-04-05T12:00:00.000Z', '2025-04-05T03:00:00.000Z'),"
        " ('i2', 'CAJA01', 'general', '2025-04-05T12:00:00.000Z', '2025-04-06T03:30:00.000Z'),"
        " ('i3', 'CAJA01', 'general', '2025-04-05T12:00:00.000Z', '2025-04-06T04:00:00.000Z'),"
        " ('i4', 'CAJA01', 'general', '2025-04-05T12:00:00.000Z', '2025-04-05T02:59:59.999Z');"
        "INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES ('p2', 'C-p2', 'P2', 1), ('p3', 'C-p3', 'P3', 1);"
        "INSERT INTO inventario_conteos (inventario_id, producto_id, stock_al_contar, contado, contado_en, ajuste_costo) VALUES"
        " ('i1', 'p1', 5, 2, 't', -1600), ('i1', 'p2', 1, 4, 't', 1350), ('i1', 'p3', 5, 4, 't', NULL),"
        " ('i2', 'p1', 5, 4, 't', -400), ('i3', 'p1', 5, 4, 't', -10000), ('i4', 'p1', 5, 4, 't', -20000);");
    struct Caso {
        const char* desde;
        const char* hasta;
        std::int64_t faltantes;
    };
    // The 5th gives 1600 + 400 = 2000: the surplus of 1350 does not offset the shortages, and the
    // null adjustment adds nothing. Adding the 4th brings in the 20000 of i4. A reversed range, or
    // text that is not a date, matches nothing and gives 0.
    const Caso casos[] = {
        {"2025-04-05", "2025-04-05", 2000},
        {"2025-04-04", "2025-04-05", 22000},
        {"2025-04-06", "2025-04-30", 10000},
        {"2025-04-06", "2025-04-04", 0},
        {"abril", "abril", 0},
    };
    for (const Caso& c : casos) {
        auto r = costo_faltantes(t.base(), c.desde, c.hasta);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, c.faltantes) << c.desde << " " << c.hasta;
    }
}

}  // namespace
}  // namespace pos
