// The window's order of input on the busy till (en_xvfb.hpp): a press or key that the page
// never gets (a menu's or a popup's grab takes it, a chord's second button) leaves no hold on
// the input after it, and a click that comes while a scan's keys are still arriving acts after
// the scan's Enter, whichever of its keys it came after.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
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
    explicit CajaOcupadaOrden(bool ocupada = true) : CajaOcupada("1024x768x24", ocupada) { con_cajero_ = true; }

    // A supplier, for the purchases form's list of them, and a category for the product form's.
    void preparar(prueba::ProcesoIpc& ipc) override {
        ASSERT_TRUE(ipc.pedir("crear_proveedor", {{"nombre", "Distribuidora Sur"}, {"rut", nullptr}}).contains("ok"));
        ASSERT_TRUE(ipc.pedir("guardar_categoria", {{"terminal", "CAJA01"},
                                                    {"categoria", {{"id", "01957a3b-c000-7000-8000-0000000000c1"},
                                                                   {"nombre", "Lácteos"}}}})
                        .contains("ok"));
    }

    // The user's name on the sign-in, as xdotool's move to it.
    std::vector<std::string> en_la_ficha(const std::string& nombre) {
        const std::string xy = nlohmann::json::parse(programa_->evaluar(
            "const f = [...document.querySelectorAll('.ficha')].find((f) => f.textContent.includes(" +
            nlohmann::json(nombre).dump() + ")); if (!f) return ''; const r = f.getBoundingClientRect();"
            " return Math.round(r.x + r.width / 2) + ' ' + Math.round(r.y + r.height / 2)")).get<std::string>();
        EXPECT_FALSE(xy.empty()) << "no name " << nombre;
        return {"mousemove", "--window", ventana_, xy.substr(0, xy.find(' ')), xy.substr(xy.find(' ') + 1)};
    }

    void pin_tras_cambiar_de_usuario();
    void clic_dentro_de_un_escaneo();
};

// The same till with its core to itself.
class CajaLibreOrden : public CajaOcupadaOrden {
protected:
    CajaLibreOrden() : CajaOcupadaOrden(false) {}
};

// Alt+S on the home screen, the next cashier's tap on their name, and their PIN typed 0.2, 0.5
// or 1 s after it, 100 ms a key, then Enter: the keys held behind the tap land in that user's PIN
// field, so every one signs in and no PIN is refused (each refusal counts toward the lock-out).
void CajaOcupadaOrden::pin_tras_cambiar_de_usuario() {
    llevar_a("inicio");
    if (HasFatalFailure()) return;
    const struct {
        const char* nombre;
        const char* pin;
    } usuarios[] = {{cajero.nombre, cajero.pin}, {"Ana Pérez", "4821"}};
    esperas();
    int ingresos = 0, vueltas = 0;
    std::vector<int> retenidas;
    for (const char* pausa : {"0.2", "0.5", "1"}) {
        for (int i = 0; i < 5; ++i) {
            const auto& u = usuarios[vueltas++ % 2];
            xdotool({"key", "alt+s"});
            ASSERT_TRUE(en_pagina("document.querySelectorAll('.ficha').length === 2 && !document.querySelector("
                                  "'input[aria-label=\"PIN\"]')"))
                << programa_->todo();
            auto pasos = en_la_ficha(u.nombre);
            pasos.insert(pasos.end(), {"click", "1", "sleep", pausa, "key", "--delay", "100"});
            for (const char* d = u.pin; *d; ++d) pasos.emplace_back(1, *d);
            pasos.emplace_back("Return");
            xdotool(pasos);
            const std::string nombre_de_pila = std::string(u.nombre).substr(0, std::string(u.nombre).find(' '));
            const bool dentro =
                en_pagina(en_inicio + " && document.getElementById('raiz').innerText.includes(', " + nombre_de_pila + "')");
            ingresos += dentro;
            for (int ms : esperas()) retenidas.push_back(ms);
            ASSERT_TRUE(dentro) << u.nombre << ", the PIN " << pausa << " s after the tap: "
                                << programa_->evaluar("return document.getElementById('raiz').innerText") << "\n"
                                << programa_->todo();
        }
    }
    std::string lista;
    for (int ms : retenidas) lista += (lista.empty() ? "" : ", ") + std::to_string(ms) + " ms";
    std::printf("%d of %d signed in with the PIN typed 0.2, 0.5 and 1 s after the tap; holds: %s\n", ingresos, vueltas,
                lista.empty() ? "none" : lista.c_str());
    EXPECT_FALSE(programa_->esperar("puente iniciar_sesion err", 0ms)) << "a PIN was refused\n" << programa_->todo();
    for (int ms : retenidas) EXPECT_LE(ms, 100);
}

TEST_F(CajaOcupadaOrden, ElPinTrasCambiarDeUsuarioEntraSiempre) { pin_tras_cambiar_de_usuario(); }
TEST_F(CajaLibreOrden, ElPinTrasCambiarDeUsuarioEntraSiempre) { pin_tras_cambiar_de_usuario(); }

// Every shortcut of the sale screen, the home screen, a back-office form and the sign-in, then
// 300 ms later a click where no control is and a key: the click and the key reach the page as
// they came, never behind a hold longer than 100 ms, whatever the shortcut did (a new screen,
// a dialog, a guide, the sign-in).
TEST_F(CajaOcupadaOrden, TrasCadaAtajoElClicYLaTeclaActuanAlInstante) {
    programa_->evaluar("window.__llegadas = []; for (const t of ['keydown', 'pointerdown']) window.addEventListener(t,"
                       " (e) => { if (e.isTrusted) window.__llegadas.push([t, e.key || '', performance.now()]); }, true);"
                       " return 1");
    struct Pantalla {
        const char* nombre;
        std::function<void()> llevar;
        std::vector<const char*> atajos;
    };
    const Pantalla pantallas[] = {
        {"the sale screen", [&] { llevar_a("caja"); },
         {"alt+d", "alt+i", "alt+u", "alt+z", "F1", "F2", "F4", "F5", "F6", "F7", "F8", "F11", "F12", "Escape", "Delete",
          "asterisk"}},
        {"the home screen", [&] { llevar_a("inicio"); },
         {"F1", "alt+s", "Return", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "c", "p", "s", "i"}},
        {"a new product's form",
         [&] {
             al_producto_nuevo();
             if (HasFatalFailure()) return;
             programa_->evaluar(formulario + ".focus(); return 1");
         },
         {"F1", "F7", "Escape"}},
        {"the sign-in",
         [&] {
             llevar_a("inicio");
             if (HasFatalFailure()) return;
             xdotool({"key", "alt+s"});
             ASSERT_TRUE(en_pagina("document.querySelectorAll('.ficha').length === 2")) << programa_->todo();
         },
         {"F1", "Escape", "Return"}},
    };
    int casos = 0;
    std::vector<int> todas;
    for (const auto& p : pantallas) {
        for (const char* atajo : p.atajos) {
            p.llevar();
            ASSERT_FALSE(HasFatalFailure()) << p.nombre << ", before " << atajo;
            std::this_thread::sleep_for(300ms);
            esperas();
            programa_->evaluar("window.__llegadas = []; return 1");
            std::vector<std::string> pasos = {"key", atajo, "sleep", "0.3"};
            const auto vacio = en_un_lugar_vacio();
            pasos.insert(pasos.end(), vacio.begin(), vacio.end());
            pasos.insert(pasos.end(), {"click", "1", "sleep", "0.1", "key", "shift"});
            xdotool(pasos);
            const bool llegaron = en_pagina("window.__llegadas.some((l) => l[0] === 'pointerdown') &&"
                                            " window.__llegadas.some((l) => l[1] === 'Shift')", 50);
            const auto llegadas = nlohmann::json::parse(programa_->evaluar("return window.__llegadas"));
            double atajo_en = -1, clic_en = -1, tecla_en = -1;
            for (const auto& l : llegadas) {
                const double t = l[2].get<double>();
                if (atajo_en < 0) atajo_en = t;
                if (l[0] == "pointerdown" && clic_en < 0) clic_en = t;
                if (l[1] == "Shift" && clic_en >= 0) tecla_en = t;
            }
            const auto ms = esperas();
            std::string lista;
            for (int m : ms) lista += (lista.empty() ? "" : ", ") + std::to_string(m) + " ms";
            std::printf("%s, %s: the click reached the page %.0f ms after the shortcut, the key %.0f ms after the"
                        " click; holds: %s\n",
                        p.nombre, atajo, clic_en - atajo_en, tecla_en - clic_en, lista.empty() ? "none" : lista.c_str());
            EXPECT_TRUE(llegaron) << p.nombre << ", " << atajo << ": " << llegadas.dump() << "\n" << programa_->todo();
            for (int m : ms) EXPECT_LE(m, 100) << p.nombre << ", " << atajo;
            todas.insert(todas.end(), ms.begin(), ms.end());
            ++casos;
        }
    }
    std::printf("%d shortcuts, %zu holds after them, the longest %d ms\n", casos, todas.size(),
                todas.empty() ? 0 : *std::max_element(todas.begin(), todas.end()));
}

// Every list of the purchases form and the product form's, opened by Alt+Down and by Space
// (F4 too), moved with the arrows, left with Enter (the value chosen) or Escape (the value it
// had): the list closes, and the next click and key act at once. On a core of its own: what is
// shown here is the engine's list and its keys, not a starved page.
TEST_F(CajaLibreOrden, UnaListaAbiertaConElTecladoSeCierraComoDebe) {
    struct Lista {
        const char* nombre;
        const char* selector;
        std::function<void()> abrir_pantalla;
    };
    auto compras = [&] {
        llevar_a("inicio");
        if (HasFatalFailure()) return;
        xdotool({"key", "7"});
        ASSERT_TRUE(en_pagina("document.getElementById('compras-tipo')")) << programa_->todo();
    };
    const Lista listas[] = {
        {"the purchase's supplier", "#compras-proveedor", compras},
        {"the purchase's document", "#compras-tipo", compras},
        {"the product's category", "select[aria-label=\"Categoría\"]", [&] { al_producto_nuevo(); }},
    };
    struct Forma {
        const char* abre;
        const char* mueve;
        const char* cierra;
        bool elige;
    };
    // With no key that opens it, the arrows move the closed list and Enter keeps that value: it
    // opens nothing (this engine's own Enter would open the list and leave it open).
    const Forma formas[] = {{"alt+Down", "Down", "Return", true}, {"space", "Down", "Escape", false},
                            {"F4", "Down", "Return", true},       {"alt+Down", "Up", "Escape", false},
                            {"space", "Down", "Return", true},    {"", "Down", "Return", true}};
    // The override-redirect windows that are not the page's own, from before any list opens.
    auto emergentes = [&] {
        std::istringstream hijos(salida_de({"xwininfo", "-root", "-children"}, escritorio_.entorno()));
        int n = 0;
        for (std::string l; std::getline(hijos, l);) {
            const auto i = l.find_first_not_of(' ');
            if (i == std::string::npos || l.compare(i, 2, "0x") != 0) continue;
            const std::string info = salida_de({"xwininfo", "-id", l.substr(i, l.find(' ', i) - i)}, escritorio_.entorno());
            n += info.find("IsViewable") != std::string::npos &&
                 info.find("Override Redirect State: yes") != std::string::npos;
        }
        return n;
    };
    for (const auto& lista : listas) {
        for (const auto& f : formas) {
            const std::string que =
                std::string(lista.nombre) + ", " + (*f.abre ? f.abre : "closed:") + " " + f.mueve + " " + f.cierra;
            lista.abrir_pantalla();
            ASSERT_FALSE(HasFatalFailure()) << que;
            const std::string sel = "document.querySelector(" + nlohmann::json(lista.selector).dump() + ")";
            ASSERT_TRUE(en_pagina(sel)) << que;
            // From its first option, so that Down always moves it and Up goes nowhere.
            programa_->evaluar(sel + ".selectedIndex = 0; " + sel + ".dispatchEvent(new Event('change', {bubbles: true}));"
                               " " + sel + ".focus(); return 1");
            const std::string antes = programa_->evaluar("return " + sel + ".value");
            const int cerradas = emergentes();
            esperas();
            if (*f.abre) {
                xdotool({"key", f.abre});
                const auto limite = std::chrono::steady_clock::now() + 10s;
                while (emergentes() == cerradas && std::chrono::steady_clock::now() < limite) {
                    std::this_thread::sleep_for(50ms);
                }
                EXPECT_GT(emergentes(), cerradas) << que << ": the list did not open";
            }
            xdotool({"key", f.mueve, "sleep", "0.3", "key", f.cierra});
            std::this_thread::sleep_for(500ms);
            EXPECT_EQ(emergentes(), cerradas) << que << ": the list stayed open";
            const std::string despues = programa_->evaluar("return " + sel + ".value");
            const bool movio = f.elige && std::string(f.mueve) == "Down";
            if (movio) {
                EXPECT_NE(despues, antes) << que << ": the value chosen was not taken";
            } else {
                EXPECT_EQ(despues, antes) << que << ": the value changed";
            }
            // The next click (where no control is) and key act at once.
            programa_->evaluar("window.__llegadas = []; if (!window.__oyendo) { window.__oyendo = true; for (const t of"
                               " ['keydown', 'pointerdown']) window.addEventListener(t, (e) => { if (e.isTrusted)"
                               " window.__llegadas.push([t, e.key || '', performance.now()]); }, true); } return 1");
            auto pasos = en_un_lugar_vacio();
            pasos.insert(pasos.end(), {"click", "1", "sleep", "0.1", "key", "shift"});
            xdotool(pasos);
            EXPECT_TRUE(en_pagina("window.__llegadas.some((l) => l[0] === 'pointerdown') &&"
                                  " window.__llegadas.some((l) => l[1] === 'Shift')", 50))
                << que << ": " << programa_->evaluar("return window.__llegadas");
            const auto ms = esperas();
            for (int m : ms) EXPECT_LE(m, 100) << que;
            std::string lista_ms;
            for (int m : ms) lista_ms += (lista_ms.empty() ? "" : ", ") + std::to_string(m) + " ms";
            std::printf("%s: %s -> %s, the list closed; holds (the opening key's question among them): %s\n", que.c_str(),
                        antes.c_str(), despues.c_str(), lista_ms.empty() ? "none" : lista_ms.c_str());
        }
    }
    // F4 opened the list as Space, and its release reached the open list: the next F4, in a field,
    // is let go as the F4 it is, not as that Space.
    al_producto_nuevo();
    ASSERT_FALSE(HasFatalFailure());
    const std::string categoria = "document.querySelector('select[aria-label=\"Categoría\"]')";
    programa_->evaluar(categoria + ".focus(); return 1");
    const int cerradas = emergentes();
    xdotool({"key", "F4"});
    for (const auto limite = std::chrono::steady_clock::now() + 10s;
         emergentes() == cerradas && std::chrono::steady_clock::now() < limite;) {
        std::this_thread::sleep_for(50ms);
    }
    xdotool({"key", "Escape"});
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(emergentes(), cerradas) << "the list stayed open";
    programa_->evaluar(formulario + ".focus(); window.__teclas = []; for (const t of ['keydown', 'keyup'])"
                       " window.addEventListener(t, (e) => { if (e.isTrusted) window.__teclas.push(t + ' ' + e.key); },"
                       " true); return 1");
    xdotool({"key", "F4"});
    ASSERT_TRUE(en_pagina("window.__teclas.some((t) => t.startsWith('keyup'))", 50)) << programa_->todo();
    EXPECT_EQ(programa_->evaluar("return window.__teclas.join(', ')"), "\"keydown F4, keyup F4\"");
}

// A right click (its menu takes the release and the Escape that closes it), two buttons pressed
// at once, and a list opened and closed by a key: then 20 rounds of a click, a key, a key and a
// click, each 150 ms after the one before as xdotool sends them (its click takes about 90 ms
// more). What the page never got may cost the first round a short hold, never one that waits
// for the bound (1.5 s). The busy core alone may hold an input back a few hundred milliseconds.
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
        // Not even the first round waits for the bound.
        EXPECT_EQ((antes + primera).find("sin respuesta"), std::string::npos) << c.nombre << ": " << antes << "; " << primera;
    }
}

// A click on "* Vender" after K of a scan's 13 digits, for every K from 1 to 12, twice each, then
// the cashier's Enter once payment shows: the click waits for the scan's Enter, so each is one
// cash sale of the scanned product for its total, and the screen is ready for the next customer.
// The first time at 5 ms a key; the second at 4 to 30 ms, the paces scanners are set to.
void CajaOcupadaOrden::clic_dentro_de_un_escaneo() {
    const std::string barras = agua.barras;
    const std::string esperada = "101 1 | efectivo 990 990";
    const std::string lista = "!document.querySelector('.caja__tabla tbody tr') && !document.querySelector('.caja__pago')"
                              " && " + en_codigo;
    const char* pasos_lector[] = {"4", "12", "20", "30"};
    int exactas = 0, intentos = 0;
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        for (std::size_t k = 1; k < barras.size(); ++k) {
            ++intentos;
            const char* paso = vuelta == 0 ? "5" : pasos_lector[k % std::size(pasos_lector)];
            a_una_venta_nueva();
            retenciones();
            const int antes = cuenta_ventas();
            // The pointer on the button already: the press comes between two of the scan's keys.
            auto pasos = clic("* Vender");
            pasos.pop_back();
            pasos.pop_back();
            pasos.insert(pasos.end(), {"sleep", "0.2", "key", "--delay", paso});
            for (std::size_t i = 0; i < k; ++i) pasos.emplace_back(1, barras[i]);
            pasos.insert(pasos.end(), {"mousedown", "1", "mouseup", "1", "key", "--delay", paso});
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
            std::printf("click after %zu of the scan's digits, %s ms a key: %s; held: %s\n", k, paso,
                        exacta ? "one cash sale of the product, the screen ready"
                               : ("\"" + (vendida ? venta : std::string("no sale")) + "\"").c_str(),
                        retenciones().c_str());
            EXPECT_TRUE(exacta) << "after " << k << " digits, " << paso << " ms a key: " << carrito() << programa_->todo();
        }
    }
    std::printf("%d of %d clicks inside a scan one cash sale of the scanned product\n", exactas, intentos);
}

TEST_F(CajaOcupadaOrden, UnClicDentroDeUnEscaneoActuaTrasSuEnter) { clic_dentro_de_un_escaneo(); }
TEST_F(CajaLibreOrden, UnClicDentroDeUnEscaneoActuaTrasSuEnter) { clic_dentro_de_un_escaneo(); }

}  // namespace
}  // namespace pos::ventana
