// The home screen in the real window (en_xvfb.hpp): its tiles are drawn where they stay, from
// their first frame, however it is reached and whatever the core answers later (a shop that has
// sold, one that has not).

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ventana/en_xvfb.hpp"

namespace pos::ventana {
namespace {

using namespace std::chrono_literals;

class CajaOcupadaInicio : public CajaOcupada {
protected:
    explicit CajaOcupadaInicio(bool ocupada = true) : CajaOcupada("1024x768x24", ocupada) {}

    void mosaicos_quietos();
};

class CajaLibreInicio : public CajaOcupadaInicio {
protected:
    CajaLibreInicio() : CajaOcupadaInicio(false) {}
};

// An administrator reaches home with Alt+I from the sale screen and with Esc from the products
// screen, first on a shop with no sale, then once it has one: every tile has one place in every
// frame for 1.5 s from the first that draws it.
void CajaOcupadaInicio::mosaicos_quietos() {
    struct Camino {
        const char* nombre;
        std::function<void()> desde;
        const char* tecla;
    };
    const Camino caminos[] = {
        {"Alt+I from the sale screen", [&] { llevar_a("caja"); }, "alt+i"},
        {"Esc from the products screen",
         [&] {
             llevar_a("inicio");
             if (HasFatalFailure()) return;
             xdotool({"key", "6"});
             ASSERT_TRUE(en_pagina("[...document.querySelectorAll('button')].some((b) => b.textContent.includes('Nuevo"
                                   " producto'))"))
                 << programa_->todo();
         },
         "Escape"},
    };
    int quietas = 0, vistas = 0;
    for (const char* tienda : {"no sale yet", "a sale recorded"}) {
        if (std::string(tienda) == "a sale recorded") {
            llevar_a("caja");
            ASSERT_FALSE(HasFatalFailure());
            xdotool(escaneo(agua));
            ASSERT_TRUE(en_pagina("document.querySelector('.caja__elegido')", 600)) << programa_->todo();
            xdotool({"key", "F12"});
            ASSERT_TRUE(en_pagina(en_paga_con)) << programa_->todo();
            xdotool({"key", "Return"});
            ASSERT_TRUE(esperar_ventas(1, 30s)) << programa_->todo();
            ASSERT_TRUE(en_pagina(registrada, 600)) << programa_->todo();
        }
        for (const auto& c : caminos) {
            c.desde();
            ASSERT_FALSE(HasFatalFailure()) << c.nombre;
            std::this_thread::sleep_for(300ms);
            ASSERT_EQ(grabar_lugares(".mosaico"), 0) << c.nombre << ": tiles before the key";
            xdotool({"key", c.tecla});
            const auto lugares = lugares_grabados();
            ASSERT_TRUE(lugares.is_object() && !lugares.empty()) << c.nombre << ": no tile drawn\n" << programa_->todo();
            std::string movidas;
            for (const auto& [mosaico, donde] : lugares.items()) {
                ++vistas;
                if (donde.size() == 1) {
                    ++quietas;
                    continue;
                }
                movidas += "\n  " + mosaico + ": " + donde.dump();
            }
            std::printf("%s, %s: %zu tiles, %s%s\n", tienda, c.nombre, lugares.size(),
                        movidas.empty() ? "each in one place" : "moved (x,y,w,h: ms after the first frame):",
                        movidas.c_str());
            EXPECT_TRUE(movidas.empty()) << tienda << ", " << c.nombre << ": tiles drawn in more than one place";
        }
    }
    std::printf("%d of %d tiles drawn in one place\n", quietas, vistas);
}

TEST_F(CajaOcupadaInicio, LosMosaicosNoSeMueven) { mosaicos_quietos(); }
TEST_F(CajaLibreInicio, LosMosaicosNoSeMueven) { mosaicos_quietos(); }

}  // namespace
}  // namespace pos::ventana
