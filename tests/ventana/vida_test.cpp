// The page's life in the real window: a till, not a browser. No engine menu on any screen,
// nothing that reloads the page or takes it elsewhere (keys, the mouse's back and forward
// buttons, a link dropped by another program, the page's own navigations), and a web process
// that dies or stops answering is replaced: the sign-in comes back with its notice, pos.db
// keeps every sale confirmed before.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoyo/proceso.hpp"
#include "ventana/en_xvfb.hpp"

namespace pos::ventana {
namespace {

using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

class CajaOcupadaVida : public CajaOcupada {
protected:
    // The windows on screen that no window manager placed, but tooltips (a menu, a popup):
    // each as what xwininfo says of it.
    std::set<std::string> emergentes() {
        std::set<std::string> vistas;
        std::istringstream hijos(salida_de({"xwininfo", "-root", "-children"}, escritorio_.entorno()));
        for (std::string l; std::getline(hijos, l);) {
            const auto i = l.find_first_not_of(' ');
            if (i == std::string::npos || l.compare(i, 2, "0x") != 0) continue;
            const std::string id = l.substr(i, l.find(' ', i) - i);
            const std::string info = salida_de({"xwininfo", "-id", id}, escritorio_.entorno());
            if (info.find("IsViewable") == std::string::npos ||
                info.find("Override Redirect State: yes") == std::string::npos) {
                continue;
            }
            const std::string tipo = salida_de({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"}, escritorio_.entorno());
            if (tipo.find("TOOLTIP") == std::string::npos) vistas.insert(l.substr(i) + " " + tipo);
        }
        return vistas;
    }

    // Whether a popup that was not there before (`antes`) shows within `espera`.
    bool aparece_emergente(const std::set<std::string>& antes, std::chrono::milliseconds espera = 1500ms) {
        const auto limite = Reloj::now() + espera;
        do {
            for (const auto& e : emergentes()) {
                if (!antes.contains(e)) {
                    ADD_FAILURE() << "on screen: " << e;
                    return true;
                }
            }
            std::this_thread::sleep_for(100ms);
        } while (Reloj::now() < limite);
        return false;
    }

    // A sale of one product, in cash, from the empty sale screen.
    void vender(const Producto& p) {
        const int antes = cuenta_ventas();
        xdotool(escaneo(p));
        ASSERT_TRUE(en_pagina("document.querySelector('.caja__elegido')", 600)) << programa_->todo();
        xdotool({"key", "Return"});
        ASSERT_TRUE(en_pagina("document.querySelector('.caja__tabla tbody tr') && " + en_codigo, 600))
            << programa_->todo();
        xdotool({"key", "F12"});
        ASSERT_TRUE(en_pagina(en_paga_con)) << programa_->todo();
        xdotool({"key", "Return"});
        ASSERT_TRUE(esperar_ventas(antes + 1, 30s)) << programa_->todo();
        ASSERT_TRUE(en_pagina(registrada, 600)) << programa_->todo();
    }

    // From the web process's end (`desde`), the sign-in with its notice.
    std::chrono::milliseconds hasta_el_aviso(Reloj::time_point desde) {
        // No script is sent to the page until it is there again.
        EXPECT_TRUE(programa_->esperar("cargada app://localhost/index.html", 30s)) << programa_->todo();
        EXPECT_TRUE(en_pagina(con_aviso)) << programa_->todo();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now() - desde);
    }

    std::string integridad() {
        const std::string db = (dir_.ruta() / "com.mercavanti.pos" / "pos.db").string();
        return salida_de({"sqlite3", "-readonly", db, "PRAGMA integrity_check"}, prueba::entorno_sin({}));
    }

    pid_t programa() const { return programa_->pid(); }

    const std::string con_aviso =
        "document.querySelector('.ingreso__reinicio')?.innerText.startsWith('La pantalla se reinició') && "
        "document.querySelector('input[aria-label=\"PIN\"]')";
};

// One start of the program for all of it: the sale screen with a line in the cart, then a
// product's form. Each input, then: no menu on screen, the same page (a mark it was given stays),
// no load, the cart as it was.
TEST_F(CajaOcupadaVida, NadaSacaALaCajaDeSuPaginaNiMuestraUnMenu) {
    // GTK's and the engine's own override-redirect windows, there from the start.
    const auto antes = emergentes();
    xdotool(escaneo(agua));
    ASSERT_TRUE(en_pagina("document.querySelector('.caja__elegido')", 600)) << programa_->todo();
    xdotool({"key", "Return"});
    ASSERT_TRUE(en_pagina("document.querySelector('.caja__tabla tbody tr') && " + en_codigo, 600));
    const std::string en_el_carrito = carrito();
    ASSERT_EQ(en_el_carrito, "\"101 1\"");
    ASSERT_EQ(programa_->evaluar("window.__marca = 7; return window.__marca"), "7");
    const std::string misma_pagina = "window.__marca === 7";

    struct Caso {
        const char* que;
        std::vector<std::string> pasos;
        bool abre_dialogo = false;  // the page's own use of the key, which Esc closes
    };
    const auto en_la_linea = en(".caja__tabla tbody tr td");
    auto con = [](std::vector<std::string> a, std::vector<std::string> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto en_vender = clic("* Vender");
    en_vender.resize(5);  // the move, not the click
    const std::vector<Caso> casos = {
        {"a right click on the cart", con(en_la_linea, {"click", "3"})},
        {"a right click on the sell button", con(en_vender, {"click", "3"})},
        {"the menu key", {"key", "Menu"}},
        {"Shift+F10", {"key", "shift+F10"}},
        {"the mouse's back button", con(en_la_linea, {"click", "8"})},
        {"the mouse's forward button", con(en_la_linea, {"click", "9"})},
        {"F5 (the page's cash movement)", {"key", "F5"}, true},
        {"Ctrl+R", {"key", "ctrl+r"}},
        {"Ctrl+Shift+R", {"key", "ctrl+shift+r"}},
        {"Alt+Left", {"key", "alt+Left"}},
        {"Alt+Right", {"key", "alt+Right"}},
        {"BackSpace", {"key", "BackSpace"}},
    };
    for (const auto& caso : casos) {
        xdotool(caso.pasos);
        const bool menu = aparece_emergente(antes);
        EXPECT_FALSE(menu) << caso.que << ": a menu showed";
        // A menu that showed goes, for the next case (Esc on the sale screen would cancel the sale).
        if (menu) xdotool({"key", "Escape"});
        if (caso.abre_dialogo) {
            EXPECT_TRUE(en_pagina("document.querySelector('[role=\"dialog\"]')")) << caso.que;
            xdotool({"key", "Escape"});
            EXPECT_TRUE(en_pagina("!document.querySelector('[role=\"dialog\"]') && " + en_codigo)) << caso.que;
        }
        EXPECT_TRUE(en_pagina(misma_pagina, 50)) << caso.que << ": the page was loaded again";
        EXPECT_EQ(carrito(), en_el_carrito) << caso.que;
        EXPECT_EQ(cuenta_ventas(), 0) << caso.que;
    }

    // A link to the till's own page and a file, dragged from another program and dropped on the
    // window: neither is taken.
    for (const std::string direccion : {"app://localhost/index.html", "file:///etc/hostname"}) {
        prueba::OpcionesProceso o;
        o.argumentos = {POS_ARRASTRE_AJENO_PATH, direccion};
        o.entorno = escritorio_.entorno();
        prueba::ProcesoHijo fuente(o);
        ASSERT_EQ(fuente.leer_linea(20s).value_or(""), "listo");
        xdotool({"mousemove", "40", "40", "mousedown", "1", "mousemove", "--sync", "60", "60", "sleep", "0.2",
                 "mousemove", "--sync", "400", "300", "sleep", "0.3", "mousemove", "--sync", "420", "320", "sleep",
                 "0.3", "mouseup", "1"});
        EXPECT_EQ(fuente.leer_linea(20s).value_or(""), "arrastre fin") << direccion;
        EXPECT_TRUE(programa_->esperar("arrastre rechazado", 10s)) << direccion << ": the drag never came over the window\n"
                                                                   << programa_->todo();
        EXPECT_TRUE(en_pagina(misma_pagina, 50)) << direccion << ": the page was loaded again";
        EXPECT_EQ(carrito(), en_el_carrito) << direccion;
        ::kill(fuente.pid(), SIGTERM);
        fuente.esperar(5s);
    }

    // The page's own ways off it, each refused, and no window opened: the page stays.
    const std::pair<const char*, bool> intentos[] = {
        {"location.reload()", true},
        {"location.href = 'app://localhost/index.html'", true},
        {"location.href = 'app://localhost/index.html#otra'", true},
        {"history.go(0)", true},
        {"const a = document.createElement('a'); a.href = 'app://localhost/'; document.body.append(a); a.click();"
         " a.remove()",
         true},
        {"const f = document.createElement('form'); f.action = 'app://localhost/index.html'; document.body.append(f);"
         " f.submit(); f.remove()",
         true},
        {"location.href = 'https://example.com/'", true},
        // No window opens without a press: WebKit refuses it before asking.
        {"if (window.open('app://localhost/index.html')) throw new Error('a window opened')", false},
    };
    for (const auto& [intento, pregunta] : intentos) {
        EXPECT_EQ(programa_->evaluar(std::string(intento) + "; return 1"), "1") << intento;
        if (pregunta) EXPECT_TRUE(programa_->esperar("rechazada ", 5s)) << intento;
        EXPECT_TRUE(en_pagina(misma_pagina, 50)) << intento << ": the page was loaded again";
        EXPECT_EQ(carrito(), en_el_carrito) << intento;
    }

    // A back-office form: a new product's, its name typed.
    a_una_venta_nueva();
    xdotool({"key", "alt+i"});
    ASSERT_TRUE(en_pagina("document.getElementById('raiz').innerText.includes('Cambiar precios') || "
                          "document.getElementById('raiz').innerText.includes('cambiar precios')"))
        << programa_->todo();
    xdotool({"key", "6"});
    ASSERT_TRUE(en_pagina("[...document.querySelectorAll('button')].some((b) => b.textContent.includes('Nuevo producto'))"))
        << programa_->todo();
    xdotool({"key", "F7"});
    const std::string nombre = "document.querySelector('.catalogo__panel input:not([type=checkbox])')";
    ASSERT_TRUE(en_pagina(nombre)) << programa_->todo();
    programa_->evaluar(nombre + ".focus(); return 1");
    xdotool({"type", "--delay", "20", "Yogur"});
    ASSERT_TRUE(en_pagina("document.activeElement.value === 'Yogur'")) << programa_->todo();
    const auto en_el_campo = en(".catalogo__panel input:not([type=checkbox])");
    for (const auto& [que, pasos, _] : std::vector<Caso>{{"a right click on the name", con(en_el_campo, {"click", "3"})},
                                                      {"the menu key", {"key", "Menu"}},
                                                      {"Shift+F10", {"key", "shift+F10"}}}) {
        xdotool(pasos);
        const bool menu = aparece_emergente(antes);
        EXPECT_FALSE(menu) << "product form, " << que << ": a menu showed";
        if (menu) xdotool({"key", "Escape"});
        EXPECT_TRUE(en_pagina(misma_pagina + " && " + nombre + ".value === 'Yogur'", 50)) << "product form, " << que;
    }
    EXPECT_FALSE(programa_->esperar("cargada ", 0ms)) << "a load happened\n" << programa_->todo();
    EXPECT_FALSE(programa_->esperar("proceso-web", 0ms)) << programa_->todo();
}

// The web process killed in the middle of a sale, then stopped: each time the window replaces
// it and the sign-in comes back with its notice; the sale confirmed before is in pos.db and in
// the last sales, a new one goes through, pos.db is sound.
TEST_F(CajaOcupadaVida, UnaPantallaQueMuereVuelveAlIngresoConSuAviso) {
    vender(agua);
    a_una_venta_nueva();
    xdotool(escaneo(leche));
    ASSERT_TRUE(en_pagina("document.querySelector('.caja__elegido')", 600)) << programa_->todo();
    xdotool({"key", "Return"});
    ASSERT_TRUE(en_pagina("document.querySelector('.caja__tabla tbody tr') && " + en_codigo, 600));
    const std::string antes = ventas();
    ASSERT_EQ(antes, "101 1 | efectivo 990 990\n");

    auto web = procesos_web(programa());
    ASSERT_FALSE(web.empty()) << "no web process under " << programa();
    const auto muerte = Reloj::now();
    for (const pid_t w : web) ::kill(w, SIGKILL);
    const auto tardo = hasta_el_aviso(muerte);
    std::printf("killed web process: sign-in with its notice after %lld ms\n", static_cast<long long>(tardo.count()));
    EXPECT_LE(tardo, 5s);
    EXPECT_TRUE(programa_->esperar("proceso-web terminado", 0ms)) << programa_->todo();
    EXPECT_EQ(ventas(), antes) << "the cart in progress was recorded";

    ingresar();
    xdotool({"key", "alt+u"});
    EXPECT_TRUE(en_pagina("document.querySelectorAll('[aria-label=\"Últimas ventas\"] .ventas__folio').length === 1"))
        << programa_->todo();
    a_una_venta_nueva();
    vender(galleton);
    EXPECT_EQ(ventas(), antes + "104 1 | efectivo 990 990\n");
    EXPECT_EQ(integridad(), "ok\n");

    // Stopped: WebKit finds it does not answer once it is sent input, and the window's own
    // question finds it too; once it has not answered for the bound, it is ended.
    a_una_venta_nueva();
    web = procesos_web(programa());
    ASSERT_FALSE(web.empty());
    for (const pid_t w : web) ::kill(w, SIGSTOP);
    xdotool({"key", "shift"});
    const auto parada = Reloj::now();
    ASSERT_TRUE(programa_->esperar("proceso-web sin respuesta", 20s)) << programa_->todo();
    const auto sin_respuesta = Reloj::now();
    ASSERT_TRUE(programa_->esperar("proceso-web cerrado por no responder", 20s)) << programa_->todo();
    const auto cerrado = Reloj::now();
    EXPECT_GE(cerrado - parada, 9500ms) << "ended before its bound";
    const auto tardo_parado = hasta_el_aviso(parada);
    std::printf("stopped web process: unanswered after %lld ms, sign-in with its notice after %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(sin_respuesta - parada).count()),
                static_cast<long long>(tardo_parado.count()));
    EXPECT_LE(cerrado - parada, 14s);
    EXPECT_LE(Reloj::now() - cerrado, 5s);
    for (const pid_t w : web) ::kill(w, SIGCONT);
    ingresar();
    EXPECT_EQ(ventas(), antes + "104 1 | efectivo 990 990\n");
    EXPECT_EQ(integridad(), "ok\n");
}

// Stopped while nobody touches the till: the window's own question every few seconds finds it.
// The sign-in with its notice within 20 s, never before the page was silent for the bound; then
// the till sells as before.
TEST_F(CajaOcupadaVida, UnaPantallaQueSeCuelgaSinQueNadieLaToqueVuelve) {
    const auto web = procesos_web(programa());
    ASSERT_FALSE(web.empty());
    const auto parada = Reloj::now();
    for (const pid_t w : web) ::kill(w, SIGSTOP);
    ASSERT_TRUE(programa_->esperar("proceso-web cerrado por no responder", 25s)) << programa_->todo();
    const auto cerrado = Reloj::now();
    const auto tardo = hasta_el_aviso(parada);
    std::printf("stopped with no input: ended after %lld ms, sign-in with its notice after %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(cerrado - parada).count()),
                static_cast<long long>(tardo.count()));
    EXPECT_GE(cerrado - parada, 9500ms) << "ended before its bound";
    EXPECT_LE(tardo, 20s);
    for (const pid_t w : web) ::kill(w, SIGCONT);
    ingresar();
    a_una_venta_nueva();
    vender(agua);
    EXPECT_EQ(ventas(), "101 1 | efectivo 990 990\n");
    EXPECT_EQ(integridad(), "ok\n");
}

// The web process killed 0 to 45 ms after the key that confirms a sale, ten times: the sale may
// or may not have reached pos.db, and the sign-in names the last one pos.db holds (its folio and
// amount), so the cashier knows whether to charge it again.
TEST_F(CajaOcupadaVida, TrasUnReinicioElIngresoNombraLaUltimaVentaRegistrada) {
    const std::string db = (dir_.ruta() / "com.mercavanti.pos" / "pos.db").string();
    const std::string segunda_linea =
        "document.querySelector('.ingreso__reinicio')?.innerText.match(/Última venta registrada|Aún no hay ventas/)";
    int registradas = 0;
    for (int ronda = 0; ronda < 10; ++ronda) {
        a_una_venta_nueva();
        const int antes = cuenta_ventas();
        xdotool(escaneo(agua));
        ASSERT_TRUE(en_pagina("document.querySelector('.caja__elegido')", 600)) << programa_->todo();
        xdotool({"key", "Return"});
        ASSERT_TRUE(en_pagina("document.querySelector('.caja__tabla tbody tr') && " + en_codigo, 600));
        xdotool({"key", "F12"});
        ASSERT_TRUE(en_pagina(en_paga_con)) << programa_->todo();
        const auto web = procesos_web(programa());
        ASSERT_FALSE(web.empty());
        xdotool({"key", "Return"});
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * ronda));
        const auto muerte = Reloj::now();
        for (const pid_t w : web) ::kill(w, SIGKILL);
        hasta_el_aviso(muerte);
        ASSERT_TRUE(en_pagina(segunda_linea)) << programa_->todo();
        const std::string aviso = programa_->evaluar("return document.querySelector('.ingreso__reinicio').innerText");
        std::string folio = salida_de({"sqlite3", "-readonly", db,
                                       "SELECT terminal || '-' || printf('%06d', numero) FROM ventas WHERE tipo ="
                                       " 'venta' ORDER BY creada_en DESC, numero DESC LIMIT 1"},
                                      prueba::entorno_sin({}));
        if (!folio.empty() && folio.back() == '\n') folio.pop_back();
        const bool grabada = cuenta_ventas() > antes;
        registradas += grabada;
        std::printf("killed %d ms after the confirming key: the sale %s; the sign-in says %s\n", 5 * ronda,
                    grabada ? "is in pos.db" : "is not in pos.db", aviso.c_str());
        if (folio.empty()) {
            EXPECT_NE(aviso.find("Aún no hay ventas registradas"), std::string::npos) << aviso;
        } else {
            EXPECT_NE(aviso.find("Última venta registrada: " + folio + " por $990"), std::string::npos)
                << folio << ": " << aviso;
        }
        ingresar();
        if (HasFatalFailure()) return;
    }
    std::printf("%d of 10 sales confirmed just before the kill reached pos.db; the sign-in named the last one each time\n",
                registradas);
    EXPECT_EQ(integridad(), "ok\n");
}

// A till with a year of history: the reports asked at once after the start, on the busy core,
// keep the core working and the page waiting for them, and the page is never replaced.
class CajaOcupadaConHistoria : public CajaOcupadaVida {
protected:
    void SetUp() override {
        const auto carpeta = dir_.ruta() / "com.mercavanti.pos";
        std::filesystem::create_directories(carpeta);
        salida_de({POS_GENERAR_HISTORIA_PATH, (carpeta / "pos.db").string(), "--productos", "20000", "--ventas", "60000",
                   "--dias", "365"},
                  prueba::entorno_sin({}));
        // The file takes its name only once it is whole.
        ASSERT_TRUE(std::filesystem::exists(carpeta / "pos.db"));
        quien_ingresa_ = {"Marta Rojas", "1234"};
        arrancar();
    }
};

TEST_F(CajaOcupadaConHistoria, UnReporteLargoNoReemplazaLaPagina) {
    const auto desde = Reloj::now();
    xdotool({"key", "F11"});
    ASSERT_TRUE(en_pagina("document.getElementById('raiz').innerText.includes('Ventas del día')")) << programa_->todo();
    xdotool({"key", "Escape"});
    xdotool({"key", "alt+i"});
    ASSERT_TRUE(en_pagina("document.getElementById('raiz').innerText.includes('Cambiar usuario')")) << programa_->todo();
    for (const char* tecla : {"8", "Escape", "3", "Escape", "8"}) {
        xdotool({"key", tecla});
        std::this_thread::sleep_for(500ms);
    }
    // The bound and a question's period past it.
    while (Reloj::now() - desde < 13s) {
        EXPECT_FALSE(programa_->esperar("proceso-web", 500ms)) << programa_->todo();
    }
    EXPECT_FALSE(programa_->esperar("cargada ", 0ms)) << "the page was loaded again\n" << programa_->todo();
}

}  // namespace
}  // namespace pos::ventana
