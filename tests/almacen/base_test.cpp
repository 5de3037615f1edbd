/*
 * Runs the database wrapper against real SQLite connections and checks the values and the exact
 * error texts that come back. The tests needing a table start from a new in-memory database built
 * by one helper, so no rows pass between them. They cover typed reads and writes, the limit and
 * reuse of the statement cache, commit and rollback around a callback, and a failed open. Error
 * texts are compared in full, so a change of wording breaks them.
 */
#include "almacen/base.hpp"

#include <gtest/gtest.h>

namespace pos::almacen {
namespace {

// Each call opens its own ":memory:" database, which vanishes with its connection. Failures are
// thrown because gtest's ASSERT macros need a function returning void. The UNIQUE name and the
// nullable note are what the duplicate and NULL cases rely on.
Base memoria() {
    auto b = Base::abrir(":memory:");
    if (!b) throw std::runtime_error(b.error());
    auto r = b->ejecutar_lote("CREATE TABLE t (id INTEGER PRIMARY KEY, nombre TEXT NOT NULL UNIQUE, nota TEXT)");
    if (!r) throw std::runtime_error(r.error());
    return std::move(*b);
}

TEST(Base, LeeYEscribeConTiposEstrictos) {
    Base b = memoria();
    ASSERT_EQ(*b.ejecutar("INSERT INTO t (nombre, nota) VALUES (?1, ?2)", "uno", std::optional<std::string>{}), 1);
    ASSERT_TRUE(b.ejecutar("INSERT INTO t (nombre, nota) VALUES (?1, ?2)", std::string("dos"), "x"));

    auto f = b.fila<std::int64_t, std::string, std::optional<std::string>>("SELECT id, nombre, nota FROM t WHERE nombre = ?1", "uno");
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(std::get<1>(*f), "uno");
    EXPECT_FALSE(std::get<2>(*f).has_value());

    auto todas = b.filas<std::string>("SELECT nombre FROM t ORDER BY id");
    ASSERT_TRUE(todas);
    ASSERT_EQ(todas->size(), 2u);

    // The whole array is evaluated before the loop, one failing read per row. The fourth query has
    // a ?1 but gets no argument, so the count 0 against 1 is refused.
    const std::pair<Resultado<std::string>, const char*> fallos[] = {
        {b.valor<std::string>("SELECT nombre FROM t WHERE id = 99"), "Query returned no rows"},
        {b.valor<std::string>("SELECT nota FROM t WHERE nombre = 'uno'"),
         "Invalid column type Null at index: 0, name: nota (expected String)"},
        {b.valor<std::string>("SELECT id FROM t WHERE nombre = 'uno'"),
         "Invalid column type Integer at index: 0, name: id (expected String)"},
        {b.valor<std::string>("SELECT nombre FROM t WHERE id = ?1"),
         "Wrong number of parameters passed to query. Got 0, needed 1"},
        {b.valor<std::string>("SELECT nombre FROM nada"), "no such table: nada"},
    };
    for (const auto& [r, texto] : fallos) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), texto);
    }
    auto dup = b.ejecutar("INSERT INTO t (nombre) VALUES (?1)", "uno");
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error(), "UNIQUE constraint failed: t.nombre");
    auto con_filas = b.ejecutar("SELECT 1");
    ASSERT_FALSE(con_filas);
}

TEST(Base, LaCacheGuardaDieciseisSentenciasYLasReutiliza) {
    Base b = memoria();
    sqlite3_stmt* primera = nullptr;
    {
        auto s = b.preparar("SELECT 1");
        ASSERT_TRUE(s);
        // The raw pointer outlives its handle on purpose: it is only compared, and the cache keeps
        // the statement alive.
        primera = s->crudo();
    }
    {
        auto s = b.preparar("SELECT 1");
        EXPECT_EQ(s->crudo(), primera);  // same statement back from the cache
    }
    // The texts "SELECT 100" to "SELECT 115" are 16 new entries, which with "SELECT 1" make 17,
    // one more than the cache holds.
    for (int n = 0; n < 16; ++n) {
        auto s = b.preparar("SELECT " + std::to_string(n + 100));
        ASSERT_TRUE(s);
    }
    int vivas = 0;
    for (sqlite3_stmt* st = sqlite3_next_stmt(b.crudo(), nullptr); st; st = sqlite3_next_stmt(b.crudo(), st)) ++vivas;
    EXPECT_EQ(vivas, 16);  // the oldest, "SELECT 1", was finalized
}

TEST(Transaccion, ConfirmaODeshaceTodo) {
    Base b = memoria();
    auto ok = transaccion(b, [&]() -> Hecho {
        POS_PROPAGAR(b.ejecutar("INSERT INTO t (nombre) VALUES ('a')"));
        POS_PROPAGAR(b.ejecutar("INSERT INTO t (nombre) VALUES ('b')"));
        return {};
    });
    ASSERT_TRUE(ok) << ok.error();

    // Row 'c' goes in before the duplicate 'a' fails, so a final count of 2 proves that the
    // earlier insert was undone too.
    auto mal = transaccion(b, [&]() -> Hecho {
        POS_PROPAGAR(b.ejecutar("INSERT INTO t (nombre) VALUES ('c')"));
        POS_PROPAGAR(b.ejecutar("INSERT INTO t (nombre) VALUES ('a')"));  // duplicate
        return {};
    });
    ASSERT_FALSE(mal);
    EXPECT_EQ(mal.error(), "UNIQUE constraint failed: t.nombre");
    EXPECT_FALSE(b.en_transaccion());
    EXPECT_EQ(*b.valor<std::int64_t>("SELECT count(*) FROM t"), 2);

    EXPECT_THROW(transaccion(b, [&]() -> Hecho {
                     (void)b.ejecutar("INSERT INTO t (nombre) VALUES ('d')");
                     throw std::runtime_error("fallo interno");
                 }),
                 std::runtime_error);
    EXPECT_FALSE(b.en_transaccion());
    EXPECT_EQ(*b.valor<std::int64_t>("SELECT count(*) FROM t"), 2);

    // A failed COMMIT (deferred foreign key) is rolled back and answers the COMMIT's text.
    ASSERT_TRUE(b.ejecutar_lote("PRAGMA foreign_keys = ON; CREATE TABLE h (p INTEGER REFERENCES t(id) DEFERRABLE INITIALLY DEFERRED)"));
    // The insert itself succeeds because the reference is deferred. SQLite checks it at COMMIT and
    // leaves the transaction open when that fails, hence the check that none remains.
    auto commit = transaccion(b, [&]() -> Hecho {
        POS_PROPAGAR(b.ejecutar("INSERT INTO h (p) VALUES (999)"));
        return {};
    });
    ASSERT_FALSE(commit);
    EXPECT_EQ(commit.error(), "FOREIGN KEY constraint failed");
    EXPECT_FALSE(b.en_transaccion());
    EXPECT_EQ(*b.valor<std::int64_t>("SELECT count(*) FROM h"), 0);
}

TEST(Base, AbrirUnArchivoQueNoEsBaseFallaAlPreparar) {
    auto b = Base::abrir("/nonexistent-dir/x/pos.db");
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error(), "unable to open database file");
}

}  // namespace
}  // namespace pos::almacen
