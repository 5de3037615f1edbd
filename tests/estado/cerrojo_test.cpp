#include "estado/cerrojo.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "apoyo/estado.hpp"
#include "estado/estado.hpp"
#include "resultado.hpp"

namespace pos {
namespace {

Hecho falla_con_texto(Cerrojo<int>& c) {
    auto g = c.tomar();
    *g = 7;
    return fallo("un error esperado");
}

TEST(Cerrojo, SoloUnaExcepcionQueSaleDelDuenoLoRompe) {
    Cerrojo<int> c(1);
    EXPECT_FALSE(falla_con_texto(c));
    {
        auto g = c.tomar();
        EXPECT_FALSE(g.roto());
        EXPECT_EQ(*g, 7);
    }
    // An exception caught inside the holder does not break it either.
    {
        auto g = c.tomar();
        try {
            throw std::runtime_error("dentro");
        } catch (const std::exception&) {
        }
    }
    EXPECT_FALSE(c.roto());

    prueba::romper(c);
    EXPECT_TRUE(c.roto());
    // Still lockable, for ever reporting the break.
    for (int i = 0; i < 2; ++i) {
        auto g = c.tomar();
        EXPECT_TRUE(g.roto());
        EXPECT_EQ(*g, 7);
    }
}

TEST(Cerrojo, TomarloDuranteOtraExcepcionNoLoRompe) {
    // A guard taken while an unrelated exception unwinds (a destructor's clean-up) and
    // released normally leaves the lock sound.
    Cerrojo<int> c(0);
    struct Limpieza {
        Cerrojo<int>& c;
        ~Limpieza() { auto g = c.tomar(); *g = 1; }
    };
    try {
        Limpieza l{c};
        throw std::runtime_error("otra");
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(c.roto());
}

TEST(Cerrojo, BloquearBaseRotaSueltaAlInstante) {
    prueba::EstadoPrueba p;
    ASSERT_TRUE(bloquear_base(p.estado()));
    prueba::romper(p.estado().base);
    auto r = bloquear_base(p.estado());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "La base local quedó bloqueada");
    // Released: another thread gets it (and the same answer) without waiting for us.
    std::thread otro([&] { EXPECT_FALSE(bloquear_base(p.estado())); });
    otro.join();
}

// A thread that takes the lock again as soon as it lets it go lets a waiter in tomar_primero
// in first: at most the turn it holds and one it had already begun go before.
TEST(Cerrojo, TomarPrimeroPasaAntesQueQuienLoVuelveATomar) {
    Cerrojo<int> c(0);
    std::atomic<bool> parar{false};
    std::atomic<int> vueltas{0};
    std::thread seguido([&] {
        while (!parar.load()) {
            auto g = c.tomar();
            ++*g;
            vueltas.store(*g);
        }
    });
    while (vueltas.load() < 100) std::this_thread::yield();
    for (int k = 0; k < 20; ++k) {
        const int antes = vueltas.load();
        auto g = c.tomar_primero();
        EXPECT_LE(*g - antes, 2);
    }
    parar.store(true);
    seguido.join();
}

}  // namespace
}  // namespace pos
