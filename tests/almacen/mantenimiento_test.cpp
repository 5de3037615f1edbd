// The upkeep of the command connection: no commit of it ever checkpoints, the WAL is copied
// into the database once the connection has been idle (or after many commits in a row) and
// then kept within its limit, and what the memos read on the other connection is handed over
// only when nothing was written meanwhile.

#include "almacen/mantenimiento.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "almacen/preparar.hpp"
#include "apoyo/temporal.hpp"

namespace pos::almacen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Mantener : public ::testing::Test {
protected:
    void SetUp() override {
        auto b = Base::abrir(ruta());
        ASSERT_TRUE(b) << b.error();
        base.emplace(std::move(*b));
        ASSERT_TRUE(preparar_base(*base));
        ASSERT_TRUE(base->ejecutar_lote("CREATE TABLE carga (datos BLOB)"));
    }
    std::string ruta() const { return (dir.ruta() / "pos.db").string(); }
    std::uintmax_t wal() const { return fs::file_size(ruta() + "-wal"); }

    std::unique_ptr<Mantenimiento> mantener(OpcionesMantenimiento o, std::vector<Lectura> lecturas = {}) {
        return std::make_unique<Mantenimiento>(*base, ruta(), std::move(lecturas),
                                               [this](const std::function<void(Base&)>& f) {
                                                   std::lock_guard<std::mutex> l(cierre);
                                                   f(*base);
                                               },
                                               o);
    }
    // `n` transactions of 256 KiB each.
    void escribir(int n) {
        for (int k = 0; k < n; ++k) {
            std::lock_guard<std::mutex> l(cierre);
            auto r = transaccion(*base, [&] { return base->ejecutar("INSERT INTO carga VALUES (randomblob(262144))"); });
            ASSERT_TRUE(r) << r.error();
        }
    }
    // Polls the condition until it holds, for at most a minute (the machine may be loaded).
    template <class F>
    static bool hasta(F&& cumple) {
        const auto tope = std::chrono::steady_clock::now() + 60s;
        while (!cumple()) {
            if (std::chrono::steady_clock::now() > tope) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    prueba::DirectorioTemporal dir;
    std::optional<Base> base;
    std::mutex cierre;
};

TEST_F(Mantener, NingunCommitCopiaElWalYElOcioLoCopiaYLoAcota) {
    {
        OpcionesMantenimiento nunca;
        nunca.ocio = 1h;
        nunca.maximo_commits = 1000000;
        auto m = mantener(nunca);
        m->esperar_precarga();
        // 24 MiB in commits: SQLite's own checkpoint would have run at 4 MiB and started the
        // WAL over, so its file would not have grown past about that.
        escribir(96);
        EXPECT_GT(wal(), 24u * 1024 * 1024);
        EXPECT_EQ(m->puntos(), 0u);
    }
    {
        OpcionesMantenimiento ocioso;
        ocioso.ocio = 20ms;
        ocioso.periodo = 5ms;
        auto m = mantener(ocioso);
        escribir(1);
        ASSERT_TRUE(hasta([&] { return m->puntos() > 0; }));
        const PuntoDeControl p = m->ultimo_punto();
        EXPECT_GT(p.marcos, 6000);
        EXPECT_EQ(p.copiados, p.marcos);
        // The next commit starts the WAL over and cuts its file down to the limit.
        escribir(1);
        EXPECT_LE(wal(), static_cast<std::uintmax_t>(kLimiteWal));
    }
    // Nothing was lost on the way.
    EXPECT_EQ(*base->valor<std::int64_t>("SELECT COUNT(*) FROM carga"), 98);
}

TEST_F(Mantener, MuchosCommitsSeguidosSeCopianSinEsperarElOcio) {
    OpcionesMantenimiento seguido;
    seguido.ocio = 1h;
    seguido.maximo_commits = 10;
    seguido.periodo = 5ms;
    auto m = mantener(seguido);
    escribir(12);
    ASSERT_TRUE(hasta([&] { return m->puntos() > 0; }));
    // Bounded while the till stays busy: after the checkpoint the WAL starts over at its limit.
    escribir(2);
    EXPECT_LE(wal(), static_cast<std::uintmax_t>(kLimiteWal));
}

// A memo read while the command connection writes is thrown away, never adopted: the marks
// around the reading differ.
TEST_F(Mantener, LoLeidoMientrasSeEscribeNoSeAdopta) {
    int adoptadas = 0, lecturas = 0;
    Lectura leer = [&](Base&) -> Resultado<Adopcion> {
        // Each of the three tries sees a write of the command connection after its first mark.
        if (++lecturas <= 3) escribir(1);
        return Adopcion([&](Base&) { ++adoptadas; });
    };
    {
        auto m = mantener(OpcionesMantenimiento{}, {leer});
        m->esperar_precarga();
    }
    EXPECT_EQ(lecturas, 3);
    EXPECT_EQ(adoptadas, 0);

    lecturas = 100;  // no more writes
    {
        auto m = mantener(OpcionesMantenimiento{}, {leer});
        m->esperar_precarga();
    }
    EXPECT_EQ(adoptadas, 1);
}

}  // namespace
}  // namespace pos::almacen
