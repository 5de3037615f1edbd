// The real window under Xvfb: the page from the app scheme, its bridge answered by the core.
// The program's probe (POS_VENTANA_SONDA=1) reports loads, bridge answers and refused
// navigations on standard output, and runs each line of standard input in the page.

#include "ventana/ventana.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "apoyo/ipc.hpp"
#include "apoyo/proceso.hpp"
#include "apoyo/temporal.hpp"

namespace pos::ventana {
namespace {

using namespace std::chrono_literals;

TEST(EsDelOrigen, OnlyThePagesOwnOrigin) {
    struct Caso {
        std::string_view uri;
        bool propio;
    };
    const Caso casos[] = {
        {"app://localhost", true},           {"app://localhost/", true},
        {"app://localhost/index.html", true}, {"app://localhost?x", true},
        {"app://localhost.example/", false}, {"app://localhost:8080/", false},
        {"app://otro/index.html", false},    {"http://localhost/", false},
        {"https://api.mercavanti.com/", false}, {"about:blank", false},
        {"", false},
    };
    for (const auto& c : casos) EXPECT_EQ(es_del_origen(c.uri), c.propio) << c.uri;
}

// The program under xvfb-run, in a process group of its own.
class ProgramaEnXvfb {
public:
    explicit ProgramaEnXvfb(const std::filesystem::path& xdg, std::vector<std::string> entorno = {},
                            std::string pantalla = "1280x800")
        : proceso_(opciones(xdg, std::move(entorno), pantalla)) {}

    void enviar(const std::string& script) { ASSERT_TRUE(proceso_.escribir_linea(script)); }

    // The first line, from those not yet taken, that begins with `prefijo`.
    std::optional<std::string> esperar(std::string_view prefijo, std::chrono::milliseconds espera = 30s) {
        const auto limite = std::chrono::steady_clock::now() + espera;
        for (;;) {
            for (auto it = lineas_.begin(); it != lineas_.end(); ++it) {
                if (it->rfind(prefijo, 0) == 0) {
                    std::string l = *it;
                    lineas_.erase(it);
                    return l;
                }
            }
            const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
            if (resta.count() <= 0) return std::nullopt;
            auto linea = proceso_.leer_linea(resta);
            if (!linea) return std::nullopt;
            // With no time left only lines already read come back: take them all, for `todo`.
            for (; linea; linea = proceso_.leer_linea(0ms)) lineas_.push_back(std::move(*linea));
        }
    }

    // Runs `script` in the page and answers its value as JSON text.
    std::string evaluar(const std::string& script) {
        enviar(script);
        auto l = esperar("resultado ", 20s);
        if (!l) l = esperar("error ", 1s);
        return l ? l->substr(l->find(' ') + 1) : "(no answer)";
    }

    // Closes standard input, which closes the window; answers the exit code.
    int cerrar() { return cerrar_y_esperar(10s); }
    int cerrar_y_esperar(std::chrono::milliseconds espera) {
        proceso_.cerrar_entrada();
        return proceso_.esperar(espera).value_or(-1);
    }

    std::string todo() const {
        std::string s;
        for (const auto& l : lineas_) s += l + "\n";
        return s;
    }

private:
    static prueba::OpcionesProceso opciones(const std::filesystem::path& xdg, std::vector<std::string> entorno,
                                            const std::string& pantalla) {
        prueba::OpcionesProceso o;
        o.argumentos = {"xvfb-run", "-a", "-s", "-screen 0 " + pantalla + "x24", POS_VENTANA_PATH};
        o.entorno = prueba::entorno_sin({"MERCAVANTI_", "XDG_DATA_HOME=", "DISPLAY=", "DBUS_SESSION_BUS_ADDRESS="});
        o.entorno.push_back("XDG_DATA_HOME=" + xdg.string());
        o.entorno.push_back("POS_VENTANA_SONDA=1");
        // A variable given here takes the place of the test's own.
        for (auto& e : entorno) {
            const std::string clave = e.substr(0, e.find('=') + 1);
            std::erase_if(o.entorno, [&](const std::string& v) { return v.rfind(clave, 0) == 0; });
            o.entorno.push_back(std::move(e));
        }
        o.grupo_propio = true;
        return o;
    }

    prueba::ProcesoHijo proceso_;
    std::vector<std::string> lineas_;
};

TEST(Ventana, ThePageLoadsAndTheCoreAnswersThroughTheBridge) {
    prueba::DirectorioTemporal dir;
    {
        prueba::ProcesoIpc ipc({dir.ruta(), {}, {}, false});
        auto r = ipc.pedir("crear_usuario", {{"usuario", {{"nombre", "Ana Pérez"}, {"rol", "administrador"}, {"pin", "4821"}}}});
        ASSERT_TRUE(r.contains("ok")) << r.dump();
        ASSERT_EQ(ipc.terminar(), 0);
    }

    // The home screen asks for updates: an unreachable loopback feed, never the network.
    ProgramaEnXvfb programa(dir.ruta(), {"MERCAVANTI_ACTUALIZACIONES=https://127.0.0.1:9/actualizaciones/pos/latest.json"});
    ASSERT_TRUE(programa.esperar("cargada app://localhost/index.html")) << programa.todo();
    // After the start-up screen the page asks the core for the users, and shows them.
    ASSERT_TRUE(programa.esperar("puente listar_usuarios ok")) << programa.todo();
    std::string texto;
    for (int i = 0; i < 20 && texto.find("Ana Pérez") == std::string::npos; ++i) {
        texto = programa.evaluar("return document.getElementById('raiz').innerText");
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(texto.find("¡Hola! ¿Quién atiende?"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Ana Pérez"), std::string::npos) << texto;

    auto invocar = [&](const std::string& cmd, const std::string& args) {
        return programa.evaluar("return await window.__POS_PUENTE__.invocar('" + cmd + "', " + args +
                                ").then((v) => 'ok:' + JSON.stringify(v), (e) => typeof e + ':' + e)");
    };
    EXPECT_EQ(invocar("hay_usuarios", "{}"), R"("ok:true")");
    // An asynchronous command answers from a task; its reply reaches the page all the same.
    EXPECT_EQ(invocar("imprimir_ticket", "{lineas: ['hola'], abrirCajon: false}"), R"("ok:false")");
    // A failed command rejects with the core's text itself.
    EXPECT_EQ(invocar("iniciar_sesion", "{id: 'nadie', pin: '0000'}").rfind(R"("string:)", 0), 0u);
    EXPECT_EQ(invocar("no_existe", "{}"), R"("string:Command no_existe not found")");
    EXPECT_EQ(invocar("plugin:process|exit", "{}"), R"("string:Command plugin:process|exit not allowed")");

    // The policy refuses inline scripts; the page's own module ran by its hash.
    EXPECT_EQ(programa.evaluar("const s = document.createElement('script'); s.textContent = 'window.__x = 1';"
                               " document.head.append(s); return String(window.__x)"),
              R"("undefined")");

    // Leaving the app scheme is refused; the page stays.
    EXPECT_EQ(programa.evaluar("location.href = 'http://127.0.0.1:65000/fuera'; return 1"), "1");
    EXPECT_TRUE(programa.esperar("rechazada http://127.0.0.1:65000/fuera", 10s)) << programa.todo();
    EXPECT_EQ(programa.evaluar("return location.href"), R"("app://localhost/index.html")");

    // Waits until the page's text holds `buscado`; answers that text.
    auto esperar_texto = [&](const std::string& buscado) {
        std::string t;
        for (int i = 0; i < 50 && t.find(buscado) == std::string::npos; ++i) {
            t = programa.evaluar("return document.getElementById('raiz').innerText");
            std::this_thread::sleep_for(100ms);
        }
        return t;
    };

    // Signing in on the keypad: the only user is chosen already.
    EXPECT_EQ(programa.evaluar("const pausa = () => new Promise((r) => setTimeout(r, 50));"
                               " const tecla = (t) => [...document.querySelectorAll('.teclado-pin button')]"
                               ".find((b) => b.textContent === t || b.getAttribute('aria-label') === t);"
                               " for (const t of ['4', '8', '2', '1']) { tecla(t).click(); await pausa(); }"
                               " const pin = document.querySelector('input[aria-label=\"PIN\"]').value;"
                               " tecla('Aceptar').click(); return pin"),
              R"("4821")");
    EXPECT_TRUE(programa.esperar("puente iniciar_sesion ok", 10s)) << programa.todo();
    texto = esperar_texto("Mi almacén · CAJA01 · Administrador");
    EXPECT_NE(texto.find(", Ana"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Mi almacén · CAJA01 · Administrador"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Vender"), std::string::npos) << texto;
    EXPECT_TRUE(programa.esperar("puente resumen_turno ok", 10s)) << programa.todo();
    // The update check failed on the loopback feed, and the home screen said nothing of it.
    EXPECT_TRUE(programa.esperar("puente plugin:updater|check err", 20s)) << programa.todo();
    EXPECT_EQ(texto.find("versión nueva"), std::string::npos) << texto;

    // Alt+S signs out: back to the sign-in.
    programa.evaluar("window.dispatchEvent(new KeyboardEvent('keydown', {key: 's', altKey: true})); return 1");
    EXPECT_TRUE(programa.esperar("puente cerrar_sesion ok", 10s)) << programa.todo();
    texto = esperar_texto("¡Hola! ¿Quién atiende?");
    EXPECT_NE(texto.find("¡Hola! ¿Quién atiende?"), std::string::npos) << texto;

    EXPECT_EQ(programa.cerrar(), 0);
}

// The window opens at 1280×800 where the screen has room, and never larger than the screen.
TEST(Ventana, TheWindowFitsTheScreen) {
    struct Caso {
        std::string pantalla;
        std::string tamano;  // the page's innerWidth × innerHeight
    };
    const Caso casos[] = {{"1366x768", "[1280,768]"}, {"1024x768", "[1024,768]"}, {"1920x1080", "[1280,800]"}};
    for (const auto& c : casos) {
        prueba::DirectorioTemporal dir;
        ProgramaEnXvfb programa(dir.ruta(), {}, c.pantalla);
        ASSERT_TRUE(programa.esperar("cargada app://localhost/index.html")) << c.pantalla << programa.todo();
        EXPECT_EQ(programa.evaluar("return [innerWidth, innerHeight]"), c.tamano) << c.pantalla;
        EXPECT_EQ(programa.cerrar(), 0);
    }
}

// A till whose system speaks C or English still shows and takes dates day-month-year: the
// daily report's day at 1024×768 reads like 16-12-2026, and the core gets 2026-12-16.
TEST(Ventana, DatesAreDayMonthYearWhateverTheSystemLocale) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char hoy[16];
    std::strftime(hoy, sizeof hoy, "%d-%m-%Y", &local);
    char iso[16];
    std::strftime(iso, sizeof iso, "%Y-%m-%d", &local);

    for (const std::string lang : {"C.UTF-8", "en_US.UTF-8"}) {
        prueba::DirectorioTemporal dir;
        {
            prueba::ProcesoIpc ipc({dir.ruta(), {}, {}, false});
            auto r = ipc.pedir("crear_usuario", {{"usuario", {{"nombre", "Ana Pérez"}, {"rol", "administrador"}, {"pin", "4821"}}}});
            ASSERT_TRUE(r.contains("ok")) << r.dump();
            ASSERT_EQ(ipc.terminar(), 0);
        }
        ProgramaEnXvfb programa(dir.ruta(),
                                {"LANG=" + lang, "LC_ALL=" + lang, "LANGUAGE=",
                                 "MERCAVANTI_ACTUALIZACIONES=https://127.0.0.1:9/actualizaciones/pos/latest.json"},
                                "1024x768");
        ASSERT_TRUE(programa.esperar("cargada app://localhost/index.html")) << lang << programa.todo();
        EXPECT_EQ(programa.evaluar("return [innerWidth, innerHeight]"), "[1024,768]") << lang;
        // The web view itself speaks the system's language, not Chile's.
        EXPECT_EQ(programa.evaluar("return new Intl.DateTimeFormat().resolvedOptions().locale.startsWith('es')"), "false")
            << lang;

        auto esperar_en_pagina = [&](const std::string& condicion) {
            std::string r;
            for (int i = 0; i < 100 && r != "true"; ++i) {
                r = programa.evaluar("return Boolean(" + condicion + ")");
                if (r != "true") std::this_thread::sleep_for(100ms);
            }
            return r == "true";
        };
        ASSERT_TRUE(esperar_en_pagina("document.querySelector('input[aria-label=\"PIN\"]')")) << lang << programa.todo();
        programa.evaluar("const tecla = (t) => [...document.querySelectorAll('.teclado-pin button')]"
                         ".find((b) => b.textContent === t || b.getAttribute('aria-label') === t);"
                         " for (const t of ['4', '8', '2', '1', 'Aceptar']) { tecla(t).click();"
                         " await new Promise((r) => setTimeout(r, 50)); } return 1");
        ASSERT_TRUE(esperar_en_pagina("document.getElementById('raiz').innerText.includes('Ventas del día')")) << lang;
        programa.evaluar("window.dispatchEvent(new KeyboardEvent('keydown', {key: '3'})); return 1");
        ASSERT_TRUE(esperar_en_pagina("document.querySelector('input[aria-label=\"Día del reporte\"]')")) << lang;
        EXPECT_EQ(programa.evaluar("return document.querySelector('input[aria-label=\"Día del reporte\"]').value"),
                  "\"" + std::string(hoy) + "\"")
            << lang;
        EXPECT_EQ(programa.evaluar("return document.querySelectorAll('input[type=\"date\"]').length"), "0") << lang;
        EXPECT_TRUE(programa.esperar(std::string("puente resumen_dia ok"), 10s)) << lang << programa.todo();
        EXPECT_EQ(programa.cerrar(), 0);
    }
}

TEST(Ventana, SinPantallaTerminaConElTextoDeInicio) {
    prueba::DirectorioTemporal dir;
    prueba::OpcionesProceso o;
    o.argumentos = {POS_VENTANA_PATH};
    o.entorno = prueba::entorno_sin({"MERCAVANTI_", "XDG_DATA_HOME=", "DISPLAY=", "WAYLAND_DISPLAY="});
    o.entorno.push_back("XDG_DATA_HOME=" + dir.ruta().string());
    o.tubo_errores = true;
    prueba::ProcesoHijo programa(o);
    EXPECT_EQ(programa.esperar(10s).value_or(-1), 101);
    std::string errores(4096, '\0');
    errores.resize(static_cast<std::size_t>(std::max<ssize_t>(0, ::read(programa.errores(), errores.data(), errores.size()))));
    EXPECT_EQ(errores.rfind("error al iniciar Mercavanti POS: ", 0), 0u) << errores;
    // Nothing was started: no pos.db.
    EXPECT_FALSE(std::filesystem::exists(dir.ruta() / "com.mercavanti.pos" / "pos.db"));
}

// A private session bus for the two launches, as a desktop session has one. It activates no
// services: nothing but the two programs ever talks on it.
class BusDeSesion {
public:
    BusDeSesion() : proceso_(opciones(dir_.archivo("bus.conf"))) { direccion_ = proceso_.leer_linea(10s).value_or(""); }
    const std::string& direccion() const { return direccion_; }

private:
    static prueba::OpcionesProceso opciones(const std::string& conf) {
        std::ofstream(conf) << "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                               "<auth>EXTERNAL</auth><policy context=\"default\">"
                               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                               "<allow own=\"*\"/></policy></busconfig>";
        prueba::OpcionesProceso o;
        o.argumentos = {"dbus-daemon", "--config-file=" + conf, "--nofork", "--print-address=1"};
        o.entorno = prueba::entorno_sin({"DBUS_SESSION_BUS_ADDRESS="});
        return o;
    }

    prueba::DirectorioTemporal dir_;
    prueba::ProcesoHijo proceso_;
    std::string direccion_;
};

// A cashier who starts the program twice gets the first window back, not a second program.
TEST(Ventana, LaSegundaVezTraeLaPrimeraVentana) {
    BusDeSesion bus;
    ASSERT_FALSE(bus.direccion().empty());
    // No accessibility bus: it would start services of its own on this one.
    const std::vector<std::string> entorno = {"DBUS_SESSION_BUS_ADDRESS=" + bus.direccion(), "NO_AT_BRIDGE=1"};
    prueba::DirectorioTemporal dir;
    ProgramaEnXvfb primero(dir.ruta(), entorno);
    ASSERT_TRUE(primero.esperar("cargada app://localhost/index.html")) << primero.todo();

    ProgramaEnXvfb segundo(dir.ruta(), entorno);
    EXPECT_EQ(segundo.cerrar_y_esperar(20s), 0);
    EXPECT_TRUE(primero.esperar("activada otra vez", 10s)) << primero.todo();
    EXPECT_FALSE(segundo.esperar("cargada", 0s)) << segundo.todo();
    // The first one still serves its page.
    EXPECT_EQ(primero.evaluar("return await window.__POS_PUENTE__.invocar('hay_usuarios', {})"), "false");
    EXPECT_EQ(primero.cerrar(), 0);
}

}  // namespace
}  // namespace pos::ventana
