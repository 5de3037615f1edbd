// A page that stops answering for a while on the busy till (en_xvfb.hpp): its web process
// stopped, or its main thread in one long task. What the cashier did meanwhile reaches it once
// it answers again, in the order it was done, and nothing of it is counted lost; a page that
// answers within the bound is never replaced, and the window counts that bound only over time
// it ran itself.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ventana/en_xvfb.hpp"

namespace pos::ventana {
namespace {

using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

// Processes stopped with SIGSTOP, let go on `seguir` or when it goes out of scope (a failed
// assertion must not leave the window stopped).
class Parados {
public:
    explicit Parados(std::vector<pid_t> pids) : pids_(std::move(pids)) {
        for (const pid_t p : pids_) ::kill(p, SIGSTOP);
    }
    ~Parados() { seguir(); }
    Parados(const Parados&) = delete;
    Parados& operator=(const Parados&) = delete;
    void seguir() {
        for (const pid_t p : pids_) ::kill(p, SIGCONT);
        pids_.clear();
    }

private:
    std::vector<pid_t> pids_;
};

class CajaOcupadaPausa : public CajaOcupada {
protected:
    // The hold lines since the last look, and whether any counted input as lost: a hold that
    // waited for the bound, or a marker that found keys the page never took.
    bool alguna_perdida(std::string& texto) {
        bool perdida = false;
        for (const char* p : {"orden retenida ", "orden marca", "orden sin respuesta", "escaneo retuvo el clic "}) {
            while (auto l = programa_->esperar(p, 0ms)) {
                texto += (texto.empty() ? "" : "; ") + *l;
                perdida = perdida || l->rfind("orden sin respuesta", 0) == 0 ||
                          (l->rfind("orden marca: no tomadas ", 0) == 0 && std::stoi(l->substr(24)) > 0);
            }
        }
        if (texto.empty()) texto = "none";
        return perdida;
    }

    // The page's own lines that say it was given up on since the last look.
    std::string reemplazos() {
        // What the window wrote before the page's answer is read with it.
        programa_->evaluar("return 1");
        std::string r;
        for (const char* p : {"proceso-web cerrado", "proceso-web terminado", "cargada "}) {
            while (auto l = programa_->esperar(p, 0ms)) r += (r.empty() ? "" : "; ") + *l;
        }
        return r;
    }

    // A product chosen by its scan and put in the cart with Enter.
    void al_carrito(const Producto& p) {
        xdotool(escaneo(p));
        ASSERT_TRUE(en_pagina("document.querySelector('.caja__elegido')", 600)) << programa_->todo();
        xdotool({"key", "Return"});
        ASSERT_TRUE(en_pagina("document.querySelector('.caja__tabla tbody tr') && " + en_codigo, 600))
            << programa_->todo();
    }

    const std::string cantidad = "input[aria-label=\"Cantidad\"]";
};

// The page stalls 2.5, 5 and 9 s, its web process stopped or its main thread in a task that
// long, while the cashier types 1 2 3 in the code field, clicks the quantity and types 4 5:
// once it answers, the code field holds 123 and the quantity 45. And with a product in the
// cart, another scanned during the stall and "* Vender" clicked 150 ms after the scan, then
// the cashier's Enter once payment shows: one cash sale of both. No input counted lost, the
// page never replaced.
TEST_F(CajaOcupadaPausa, UnaPaginaQueSeDetieneRecibeTodoEnOrden) {
    struct Forma {
        const char* nombre;
        // Starts a stall of `ms`; what it answers ends it (none: it ends by itself).
        std::function<std::function<void()>(int ms)> detener;
    };
    const Forma formas[] = {
        {"web process stopped",
         [&](int) {
             auto parados = std::make_shared<Parados>(procesos_web(programa_->pid()));
             return [parados] { parados->seguir(); };
         }},
        {"long task",
         [&](int ms) {
             programa_->enviar("const fin = performance.now() + " + std::to_string(ms) +
                               "; while (performance.now() < fin) {} return 'fin de la tarea'");
             return std::function<void()>();
         }},
    };
    struct Tarea {
        const char* nombre;
        std::function<std::vector<std::string>()> antes;  // the steps, found before the stall
        std::function<std::string()> despues;               // what it left, once the page answers
        std::string esperado;
    };
    const std::string esperada = "101 1, 102 1 | efectivo 1980 1980";
    const Tarea tareas[] = {
        {"123, a click on the quantity, 45",
         [&] {
             std::vector<std::string> p = {"key", "--delay", "150", "1", "2", "3", "sleep", "0.1"};
             const auto a_cantidad = en(cantidad);
             p.insert(p.end(), a_cantidad.begin(), a_cantidad.end());
             p.insert(p.end(), {"click", "1", "sleep", "0.15", "key", "--delay", "150", "4", "5"});
             return p;
         },
         [&] {
             en_pagina("document.querySelector(" + nlohmann::json(cantidad).dump() + ")?.value === '45'", 30);
             return "code " + valor("[role=combobox]") + ", quantity " + valor(cantidad);
         },
         "code 123, quantity 45"},
        {"a product in the cart, another scanned, \"* Vender\" 150 ms after",
         [&] {
             al_carrito(agua);
             auto p = escaneo(leche);
             p.insert(p.end(), {"sleep", "0.15"});
             const auto vender = clic("* Vender");
             p.insert(p.end(), vender.begin(), vender.end());
             return p;
         },
         [&] {
             const int antes = cuenta_ventas();
             if (!en_pagina(en_paga_con, 30)) {
                 xdotool({"key", "F12"});
                 en_pagina(en_paga_con, 50);
             }
             xdotool({"key", "Return"});
             if (!esperar_ventas(antes + 1, 30s)) return std::string("no sale: ") + carrito();
             std::string v = ventas();
             v.pop_back();
             return v.substr(v.rfind('\n') + 1);
         },
         esperada},
    };
    int bien = 0, casos = 0;
    for (const auto& forma : formas) {
        for (const int ms : {2500, 5000, 9000}) {
            for (const auto& tarea : tareas) {
                ++casos;
                // What a case left in the fields goes: the next starts from an empty sale.
                llevar_a("caja");
                ASSERT_FALSE(HasFatalFailure());
                vaciar({"[role=combobox]", cantidad});
                ASSERT_FALSE(HasFatalFailure());
                const auto pasos = tarea.antes();
                ASSERT_FALSE(HasFatalFailure());
                std::this_thread::sleep_for(300ms);
                std::string nada;
                alguna_perdida(nada);
                reemplazos();
                const auto desde = Reloj::now();
                const auto seguir = forma.detener(ms);
                std::this_thread::sleep_for(300ms);
                xdotool(pasos);
                if (seguir) {
                    std::this_thread::sleep_until(desde + std::chrono::milliseconds(ms));
                    seguir();
                } else {
                    EXPECT_TRUE(programa_->esperar("resultado \"fin de la tarea\"", std::chrono::milliseconds(ms) + 20s))
                        << "the task never ended\n" << programa_->todo();
                }
                const std::string quedo = tarea.despues();
                std::string texto;
                const bool perdida = alguna_perdida(texto);
                const std::string reemplazada = reemplazos();
                const bool exacto = quedo == tarea.esperado && !perdida && reemplazada.empty();
                bien += exacto;
                std::printf("%s %.1f s, %s: %s; holds: %s%s%s\n", forma.nombre, ms / 1000.0, tarea.nombre, quedo.c_str(),
                            texto.c_str(), reemplazada.empty() ? "" : "; the page: ", reemplazada.c_str());
                const std::string caso = std::string(forma.nombre) + " " + std::to_string(ms) + " ms, " + tarea.nombre;
                EXPECT_EQ(quedo, tarea.esperado) << caso;
                EXPECT_FALSE(perdida) << caso << ": " << texto;
                EXPECT_EQ(reemplazada, "") << caso;
            }
        }
    }
    std::printf("%d of %d stalls: everything in its place, nothing counted lost, the page kept\n", bien, casos);
}

// The web process stopped 2.5 s, then the window's own process stopped and the web process let
// go, and the window let go 12 s later: the page was silent for 2.5 s of the window's time
// only, so it is not replaced, and the cart keeps its product.
TEST_F(CajaOcupadaPausa, LaVentanaJuzgaLaPaginaPorSuPropioTiempo) {
    al_carrito(agua);
    ASSERT_FALSE(HasFatalFailure());
    const std::string antes = carrito();
    ASSERT_EQ(antes, "\"101 1\"");
    reemplazos();
    {
        Parados web(procesos_web(programa_->pid()));
        std::this_thread::sleep_for(2500ms);
        Parados ventana({programa_->pid()});
        web.seguir();
        std::this_thread::sleep_for(12s);
    }
    // Two of the window's questions to the page, and its answers.
    std::this_thread::sleep_for(5s);
    const std::string reemplazada = reemplazos();
    const std::string despues = carrito();
    std::printf("web process stopped 2.5 s, then the window 12 s: the page %s; the cart %s\n",
                reemplazada.empty() ? "kept" : ("replaced (" + reemplazada + ")").c_str(), despues.c_str());
    EXPECT_EQ(reemplazada, "");
    EXPECT_EQ(despues, antes);
}

}  // namespace
}  // namespace pos::ventana
