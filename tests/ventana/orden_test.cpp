// The window's order of input on the busy till (en_xvfb.hpp): a press or key that the page
// never gets (a menu's or a popup's grab takes it, a chord's second button) leaves no hold on
// the input after it, and a click that comes while a scan's keys are still arriving acts after
// the scan's Enter, whichever of its keys it came after.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ventana/en_xvfb.hpp"

namespace pos::ventana {
namespace {

using namespace std::chrono_literals;

class CajaOcupadaOrden : public CajaOcupada {
protected:
    // The window's hold lines read so far, as one text.
    std::string retenciones() {
        std::string r;
        for (const char* p : {"orden retenida ", "orden sin respuesta", "escaneo retuvo el clic "}) {
            while (auto l = programa_->esperar(p, 0ms)) r += (r.empty() ? "" : "; ") + *l;
        }
        return r.empty() ? "none" : r;
    }
};

// A right click (its menu takes the release and the Escape that closes it), two buttons pressed
// at once, and a list opened and closed by a key: then 20 rounds of a click, a key, a key and a
// click, each 150 ms after the one before as xdotool sends them (its click takes about 90 ms
// more). What the page never got costs the first round its holds (the engine's menu may still
// be open and take its click, and keep keys): from the second round on nothing waits for the
// bound (1.5 s). The busy core alone may hold an input back a few hundred milliseconds.
TEST_F(CajaOcupadaOrden, LoQueLaPaginaNoRecibeNoRetieneLoQueSigue) {
    programa_->evaluar("window.__llegadas = []; for (const t of ['keydown', 'pointerdown']) window.addEventListener(t,"
                       " (e) => { if (e.isTrusted) window.__llegadas.push([t, performance.now()]); }, true); return 1");
    const std::string poner_lista =
        "const s = document.createElement('select'); s.id = 'lista-de-prueba'; s.style = 'position: fixed; left: 40%;"
        " top: 45%; z-index: 9999'; for (const t of ['uno', 'dos', 'tres']) s.add(new Option(t));"
        " document.body.append(s); s.focus(); return 1";
    struct Caso {
        const char* nombre;
        std::vector<std::string> pasos;  // after the pointer is on the code field
        bool lista;
    };
    const Caso casos[] = {
        {"a right click", {"click", "3", "sleep", "0.6", "key", "Escape", "sleep", "1", "key", "Escape"}, false},
        {"a chord", {"mousedown", "1", "mousedown", "3", "mouseup", "1", "mouseup", "3", "sleep", "0.6", "key", "Escape", "sleep", "1", "key", "Escape"}, false},
        {"a list opened and closed by a key", {"key", "space", "sleep", "0.6", "key", "Escape"}, true},
    };
    for (const auto& c : casos) {
        a_una_venta_nueva();
        if (c.lista) programa_->evaluar(poner_lista);
        auto pasos = en(c.lista ? "#lista-de-prueba" : "[role=combobox]");
        pasos.insert(pasos.end(), {"sleep", "0.3"});
        pasos.insert(pasos.end(), c.pasos.begin(), c.pasos.end());
        xdotool(pasos);
        std::this_thread::sleep_for(500ms);
        if (c.lista) programa_->evaluar("document.getElementById('lista-de-prueba').remove(); return 1");
        const std::string antes = retenciones();
        std::vector<double> huecos;
        int tardias = 0, incompletas = 0;
        std::string primera;
        for (int ronda = 0; ronda < 20; ++ronda) {
            programa_->evaluar("window.__llegadas = []; return 1");
            auto r = en("[role=combobox]");
            r.insert(r.end(), {"click", "1", "sleep", "0.15", "key", "End", "sleep", "0.15", "key", "End", "sleep",
                               "0.15", "click", "1"});
            xdotool(r);
            en_pagina("window.__llegadas.length >= 4", 50);
            // Pointer, key, key, pointer: the gaps at which they reached the page.
            const auto llegadas = nlohmann::json::parse(programa_->evaluar("return window.__llegadas"));
            const auto tipos = nlohmann::json::array({"pointerdown", "keydown", "keydown", "pointerdown"});
            std::vector<std::string> vistos;
            for (const auto& l : llegadas) vistos.push_back(l[0]);
            if (ronda == 0) primera = retenciones();
            if (llegadas.size() != 4 || nlohmann::json(vistos) != tipos) {
                incompletas += ronda > 0;
                std::printf("%s, round %d: %s\n", c.nombre, ronda + 1, llegadas.dump().c_str());
                continue;
            }
            for (std::size_t j = 1; ronda > 0 && j < 4; ++j) {
                huecos.push_back(llegadas[j][1].get<double>() - llegadas[j - 1][1].get<double>());
                // As sent (250 ms after a click, 160 after a key), well short of the bound.
                tardias += huecos.back() > 750;
            }
        }
        ASSERT_FALSE(huecos.empty()) << c.nombre;
        std::sort(huecos.begin(), huecos.end());
        const std::string durante = retenciones();
        std::printf("after %s (holds: %s; in the first round: %s): %zu gaps of rounds 2 to 20 sent 150 ms apart reached"
                    " the page median %.0f ms, max %.0f ms; holds in them: %s\n",
                    c.nombre, antes.c_str(), primera.c_str(), huecos.size(), huecos[huecos.size() / 2], huecos.back(),
                    durante.c_str());
        EXPECT_EQ(tardias, 0) << c.nombre;
        EXPECT_EQ(incompletas, 0) << c.nombre;
        EXPECT_EQ(durante.find("sin respuesta"), std::string::npos) << c.nombre << ": " << durante;
    }
}

// A click on "* Vender" after K of a scan's 13 digits, for every K from 1 to 12, twice each, then
// the cashier's Enter once payment shows: the click waits for the scan's Enter, so each is one
// cash sale of the scanned product for its total, and the screen is ready for the next customer.
TEST_F(CajaOcupadaOrden, UnClicDentroDeUnEscaneoActuaTrasSuEnter) {
    const std::string barras = agua.barras;
    const std::string esperada = "101 1 | efectivo 990 990";
    const std::string lista = "!document.querySelector('.caja__tabla tbody tr') && !document.querySelector('.caja__pago')"
                              " && " + en_codigo;
    int exactas = 0, intentos = 0;
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        for (std::size_t k = 1; k < barras.size(); ++k) {
            ++intentos;
            a_una_venta_nueva();
            retenciones();
            const int antes = cuenta_ventas();
            // The pointer on the button already: the press comes between two of the scan's keys.
            auto pasos = clic("* Vender");
            pasos.pop_back();
            pasos.pop_back();
            pasos.insert(pasos.end(), {"sleep", "0.2", "key", "--delay", "5"});
            for (std::size_t i = 0; i < k; ++i) pasos.emplace_back(1, barras[i]);
            pasos.insert(pasos.end(), {"mousedown", "1", "mouseup", "1", "key", "--delay", "5"});
            for (std::size_t i = k; i < barras.size(); ++i) pasos.emplace_back(1, barras[i]);
            pasos.emplace_back("Return");
            xdotool(pasos);
            // Payment shows, then the cashier's Enter; a sale the scan's own Enter confirmed is wrong.
            for (const auto limite = std::chrono::steady_clock::now() + 60s;
                 cuenta_ventas() == antes && std::chrono::steady_clock::now() < limite;) {
                if (en_pagina(en_paga_con, 5)) {
                    xdotool({"key", "Return"});
                    break;
                }
            }
            const bool vendida = esperar_ventas(antes + 1, 30s);
            std::this_thread::sleep_for(300ms);
            std::string venta = ventas();
            venta = venta.substr(venta.rfind('\n', venta.size() - 2) + 1);
            if (!venta.empty() && venta.back() == '\n') venta.pop_back();
            const bool exacta = vendida && cuenta_ventas() == antes + 1 && venta == esperada && en_pagina(lista, 50);
            exactas += exacta;
            std::printf("click after %zu of the scan's digits: %s; held: %s\n", k,
                        exacta ? "one cash sale of the product, the screen ready"
                               : ("\"" + (vendida ? venta : std::string("no sale")) + "\"").c_str(),
                        retenciones().c_str());
            EXPECT_TRUE(exacta) << "after " << k << " digits: " << carrito() << programa_->todo();
        }
    }
    std::printf("%d of %d clicks inside a scan one cash sale of the scanned product\n", exactas, intentos);
}

}  // namespace
}  // namespace pos::ventana
