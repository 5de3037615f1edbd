#pragma once
// The real window under Xvfb for the window's tests: the program (its probe build, which
// reports loads, bridge answers and refused navigations on standard output and runs each line
// of standard input in the page), a desktop with a window manager, and the sale screen signed
// in on a till whose one core is shared with other work.

#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoyo/ipc.hpp"
#include "apoyo/proceso.hpp"
#include "apoyo/temporal.hpp"

namespace pos::ventana {
namespace {

using namespace std::chrono_literals;

// The last core this test may run on, where the busy till's program and loop go: the machine's
// last under `taskset -c 0,1 make test` on a larger machine is outside the run, as it is not on
// a machine of two cores.
inline std::string ultimo_nucleo() {
    cpu_set_t nucleos;
    CPU_ZERO(&nucleos);
    int ultimo = static_cast<int>(std::max(0L, ::sysconf(_SC_NPROCESSORS_ONLN) - 1));
    if (::sched_getaffinity(0, sizeof nucleos, &nucleos) == 0) {
        for (int c = CPU_SETSIZE - 1; c >= 0; --c) {
            if (CPU_ISSET(c, &nucleos)) {
                ultimo = c;
                break;
            }
        }
    }
    return std::to_string(ultimo);
}

// The first core this test may run on: a till without the busy loop stays off the busy till's core.
inline std::string primer_nucleo() {
    cpu_set_t nucleos;
    CPU_ZERO(&nucleos);
    if (::sched_getaffinity(0, sizeof nucleos, &nucleos) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &nucleos)) return std::to_string(c);
        }
    }
    return "0";
}

// The program under xvfb-run, in a process group of its own.
class ProgramaEnXvfb {
public:
    // `cuenta`: what runs xvfb-run and all under it (setpriv, as another account).
    explicit ProgramaEnXvfb(const std::filesystem::path& xdg, std::vector<std::string> entorno = {},
                            std::string pantalla = "1280x800", bool tubo_errores = false,
                            std::vector<std::string> cuenta = {})
        : proceso_(opciones(con_xvfb(std::move(cuenta), pantalla), xdg, std::move(entorno), tubo_errores)) {}
    // On the display that `entorno` names (DISPLAY=:N), beside other programs. A tag of its
    // own, so that a screen size given as text never picks this one.
    struct EnPantallaDada {
        bool tubo_errores;  // standard error kept for `errores`
        std::vector<std::string> lanzador = {};  // what runs the program ("taskset -c 1")
    };
    ProgramaEnXvfb(EnPantallaDada en, const std::filesystem::path& xdg, std::vector<std::string> entorno)
        : proceso_(opciones(std::move(en.lanzador), xdg, std::move(entorno), en.tubo_errores)) {}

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

    // What it wrote on standard error, once it has ended (with `tubo_errores`).
    std::string errores() {
        std::string e;
        char buf[4096];
        for (ssize_t n; (n = ::read(proceso_.errores(), buf, sizeof buf)) > 0;) e.append(buf, static_cast<std::size_t>(n));
        return e;
    }

    // The process started: the program itself when a launcher that runs it in its place
    // (taskset) starts it.
    pid_t pid() const { return proceso_.pid(); }

    std::string todo() const {
        std::string s;
        for (const auto& l : lineas_) s += l + "\n";
        return s;
    }

private:
    static std::vector<std::string> con_xvfb(std::vector<std::string> cuenta, const std::string& pantalla) {
        for (std::string a : {"xvfb-run", "-a", "-s"}) cuenta.push_back(a);
        cuenta.push_back("-screen 0 " + pantalla + "x24");
        return cuenta;
    }

    static prueba::OpcionesProceso opciones(std::vector<std::string> lanzador, const std::filesystem::path& xdg,
                                            std::vector<std::string> entorno, bool tubo_errores = false) {
        prueba::OpcionesProceso o;
        o.argumentos = std::move(lanzador);
        o.argumentos.push_back(POS_VENTANA_PATH);
        o.tubo_errores = tubo_errores;
        o.entorno = prueba::entorno_sin({"MERCAVANTI_", "XDG_DATA_HOME=", "DISPLAY=", "DBUS_SESSION_BUS_ADDRESS="});
        o.entorno.push_back("XDG_DATA_HOME=" + xdg.string());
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

// What a command printed on standard output, all of it ("" when it could not run).
inline std::string salida_de(std::vector<std::string> argumentos, std::vector<std::string> entorno) {
    prueba::OpcionesProceso o;
    o.argumentos = std::move(argumentos);
    o.entorno = std::move(entorno);
    prueba::ProcesoHijo p(o);
    std::string s;
    while (auto l = p.leer_linea(10s)) s += *l + "\n";
    p.esperar(10s);
    return s;
}

// One X server with a window manager, shared by every program of the test, as a till's desktop
// is: the manager keeps _NET_ACTIVE_WINDOW, the window that has the focus and is in front.
class Escritorio {
public:
    explicit Escritorio(const std::string& pantalla = "1280x800x24") {
        // A server that names no display (one started beside it may have taken the same) is
        // started again.
        for (int intento = 0; intento < 5 && pantalla_.empty(); ++intento) {
            xvfb_.emplace(opciones({"Xvfb", "-displayfd", "1", "-screen", "0", pantalla, "-nolisten", "tcp"}));
            const std::string numero = xvfb_->leer_linea(20s).value_or("");
            if (!numero.empty()) pantalla_ = "DISPLAY=:" + numero;
        }
        // On a loaded machine the window manager has been seen to give up on a display that
        // was ready, or to run without taking it: it is started again until it holds the
        // display, for up to a minute.
        const auto limite = std::chrono::steady_clock::now() + 60s;
        auto lanzado = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < limite) {
            if (!gestor_ || gestor_->esperar(0ms) || std::chrono::steady_clock::now() - lanzado > 10s) {
                gestor_.reset();
                gestor_.emplace(opciones({"matchbox-window-manager", "-use_titlebar", "no"}, {pantalla_}));
                lanzado = std::chrono::steady_clock::now();
            }
            if (salida_de({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, entorno()).find("window id #") !=
                std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(100ms);
        }
    }

    // The variables that put a program on this display, and those of `mas`.
    std::vector<std::string> variables(std::vector<std::string> mas = {}) const {
        mas.insert(mas.begin(), pantalla_);
        return mas;
    }
    // The whole environment of a program on this display.
    std::vector<std::string> entorno() const {
        auto e = prueba::entorno_sin({"DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS="});
        e.push_back(pantalla_);
        return e;
    }

    // The active window's id ("0x40000e"), or "" when none.
    std::string activa() const {
        const std::string s = salida_de({"xprop", "-root", "_NET_ACTIVE_WINDOW"}, entorno());
        const auto i = s.find("# ");
        return i == std::string::npos ? "" : s.substr(i + 2, s.find_first_of(",\n", i) - i - 2);
    }

    // Waits until the active window is `id`, or until it is any other than `id` (`otra`).
    bool esperar_activa(const std::string& id, bool otra = false, std::chrono::milliseconds espera = 15s) const {
        const auto limite = std::chrono::steady_clock::now() + espera;
        for (;;) {
            const std::string a = activa();
            if (otra ? (!a.empty() && a != "0x0" && a != id) : a == id) return true;
            if (std::chrono::steady_clock::now() > limite) return false;
            std::this_thread::sleep_for(50ms);
        }
    }

    // What X says of window `id`: its name and its size, as "\"Mercavanti POS\" 1280x800".
    std::string ventana(const std::string& id) const {
        const std::string s = salida_de({"xwininfo", "-id", id}, entorno());
        auto valor = [&](const std::string& clave) {
            const auto i = s.find(clave);
            return i == std::string::npos ? std::string() : s.substr(i + clave.size(), s.find('\n', i) - i - clave.size());
        };
        const auto nombre = s.find('"');
        return (nombre == std::string::npos ? "" : s.substr(nombre, s.find('\n', nombre) - nombre)) + " " +
               valor("Width: ") + "x" + valor("Height: ");
    }

private:
    static prueba::OpcionesProceso opciones(std::vector<std::string> argumentos, std::vector<std::string> mas = {}) {
        prueba::OpcionesProceso o;
        o.argumentos = std::move(argumentos);
        o.entorno = prueba::entorno_sin({"DISPLAY=", "WAYLAND_DISPLAY="});
        for (auto& m : mas) o.entorno.push_back(std::move(m));
        return o;
    }

    std::optional<prueba::ProcesoHijo> xvfb_;
    std::string pantalla_;
    std::optional<prueba::ProcesoHijo> gestor_;
};

// The web processes under `raiz`: its descendants whose name is WebKit's.
inline std::vector<pid_t> procesos_web(pid_t raiz) {
    std::vector<std::pair<pid_t, pid_t>> padres;  // pid, parent
    std::vector<pid_t> web;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string nombre = e.path().filename();
        if (nombre.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string linea;
        if (!std::getline(stat, linea)) continue;
        const auto abre = linea.find('('), cierra = linea.rfind(')');
        if (abre == std::string::npos || cierra == std::string::npos) continue;
        std::istringstream resto(linea.substr(cierra + 2));
        char estado;
        pid_t padre;
        resto >> estado >> padre;
        const pid_t pid = std::stoi(nombre);
        padres.emplace_back(pid, padre);
        if (linea.substr(abre + 1, cierra - abre - 1).rfind("WebKitWebProces", 0) == 0) web.push_back(pid);
    }
    std::vector<pid_t> nuestros;
    for (const pid_t w : web) {
        for (pid_t p = w, pasos = 0; p > 1 && pasos < 16; ++pasos) {
            pid_t siguiente = 0;
            for (const auto& [hijo, padre] : padres) {
                if (hijo == p) siguiente = padre;
            }
            if (siguiente == raiz) {
                nuestros.push_back(w);
                break;
            }
            p = siguiente;
        }
    }
    return nuestros;
}

// The sale screen in the real window on a till whose one core is shared with other work: the
// program and its web view pinned to one core that a busy loop also runs on, the cashier
// signed in, and xdotool typing as a scanner does (5 ms a key, then Enter) and clicking.
class CajaOcupada : public ::testing::Test {
protected:
    // `ocupada`: the busy loop on the program's core; without it the core is the program's.
    explicit CajaOcupada(const char* pantalla = "1024x768x24", bool ocupada = true)
        : escritorio_(pantalla), ocupada_(ocupada) {}

    struct Producto {
        const char* codigo;
        const char* barras;
        const char* nombre;
    };
    static constexpr Producto agua{"101", "7801234567891", "Agua mineral 1,5 L"},
        leche{"102", "7802000000017", "Leche entera 1 L"}, azucar{"103", "7803000000116", "Azúcar 1 kg"},
        galleton{"104", "7804000000215", "Galletón de avena"};

    void SetUp() override {
        crear_base();
        if (HasFatalFailure()) return;
        arrancar();
    }

    // Ana, the products and what the test adds, in a new pos.db.
    void crear_base() {
        {
            prueba::ProcesoIpc ipc({dir_.ruta(), {}, {}, false});
            auto r = ipc.pedir("crear_usuario",
                               {{"usuario", {{"nombre", "Ana Pérez"}, {"rol", "administrador"}, {"pin", "4821"}}}});
            ASSERT_TRUE(r.contains("ok")) << r.dump();
            // Signed in as Ana for what only an administrator may do.
            ASSERT_TRUE(ipc.pedir("iniciar_sesion", {{"id", r["ok"]["id"]}, {"pin", "4821"}}).contains("ok"));
            if (con_cajero_) {
                r = ipc.pedir("crear_usuario",
                              {{"usuario", {{"nombre", cajero.nombre}, {"rol", "cajero"}, {"pin", cajero.pin}}}});
                ASSERT_TRUE(r.contains("ok")) << r.dump();
            }
            preparar(ipc);
            if (HasFatalFailure()) return;
            int n = 1;
            for (const auto& p : {agua, leche, azucar, galleton}) {
                char id[40];
                std::snprintf(id, sizeof id, "01957a3b-c000-7000-8000-%012d", n++);
                r = ipc.pedir("crear_producto", {{"terminal", "CAJA01"},
                                                 {"producto",
                                                  {{"id", id}, {"codigo", p.codigo}, {"codigoBarras", p.barras},
                                                   {"nombre", p.nombre}, {"precioUnitario", 990}, {"stockInicial", 500},
                                                   {"creadoEn", "2026-01-01T12:00:00.000Z"}, {"unidad", "u"}}}});
                ASSERT_TRUE(r.contains("ok")) << r.dump();
            }
            ASSERT_TRUE(ipc.pedir("cerrar_sesion").contains("ok"));
            ASSERT_EQ(ipc.terminar(), 0);
        }
    }

    // The program on its core, signed in on the sale screen.
    void arrancar() {
        // The last core, shared by the program and a busy loop; without the loop, the first.
        const std::string nucleo = ocupada_ ? ultimo_nucleo() : primer_nucleo();
        if (ocupada_) {
            prueba::OpcionesProceso ocupado;
            ocupado.argumentos = {"taskset", "-c", nucleo, "sh", "-c", "while :; do :; done"};
            ocupado.entorno = prueba::entorno_sin({});
            ocupado.grupo_propio = true;
            bucle_.emplace(ocupado);
        }

        programa_.emplace(ProgramaEnXvfb::EnPantallaDada{false, {"taskset", "-c", nucleo}}, dir_.ruta(),
                          escritorio_.variables({"NO_AT_BRIDGE=1", "MERCAVANTI_ACTUALIZACIONES=https://127.0.0.1:9/x.json"}));
        ASSERT_TRUE(programa_->esperar("cargada app://localhost/index.html", 60s)) << programa_->todo();
        ingresar();
        if (HasFatalFailure()) return;
        // The window is in front with the keyboard's focus, as on the till.
        ASSERT_TRUE(escritorio_.esperar_activa("", true)) << "no window is active";
        ventana_ = escritorio_.activa();
    }

    void TearDown() override {
        if (!programa_) return;
        // What no test looked for: a hold that waited for the bound, the page's longest silence.
        std::string silencio;
        while (auto l = programa_->esperar("silencio maximo ", 0ms)) silencio = l->substr(16);
        if (!silencio.empty()) std::printf("the page's longest silence: %s\n", silencio.c_str());
        if (!admite_sin_respuesta_) {
            EXPECT_FALSE(programa_->esperar("orden sin respuesta", 0ms)) << "a hold waited for the bound\n" << programa_->todo();
        }
        EXPECT_EQ(programa_->cerrar(), 0);
    }

    // What a test adds to pos.db before the program starts, with Ana signed in.
    virtual void preparar(prueba::ProcesoIpc&) {}

    // The cashier signs in on the sign-in screen and opens the sale screen (or stays home).
    void ingresar(bool a_la_caja = true) {
        // With two users, the one who signs in first.
        ASSERT_TRUE(en_pagina("document.querySelector('.ficha')")) << programa_->todo();
        programa_->evaluar("[...document.querySelectorAll('.ficha')].find((f) => f.textContent.includes(" +
                           nlohmann::json(quien_ingresa_.nombre).dump() + "))?.click(); return 1");
        ASSERT_TRUE(en_pagina("document.querySelector('input[aria-label=\"PIN\"]')")) << programa_->todo();
        programa_->evaluar("const tecla = (t) => [...document.querySelectorAll('.teclado-pin button')]"
                           ".find((b) => b.textContent === t || b.getAttribute('aria-label') === t);"
                           " for (const t of [..." + nlohmann::json(quien_ingresa_.pin).dump() + ", 'Aceptar']) { tecla(t).click();"
                           " await new Promise((r) => setTimeout(r, 50)); } return 1");
        ASSERT_TRUE(en_pagina("document.getElementById('raiz').innerText.includes('Vender')")) << programa_->todo();
        if (!a_la_caja) return;
        programa_->evaluar("window.dispatchEvent(new KeyboardEvent('keydown', {key: '1'})); return 1");
        ASSERT_TRUE(en_pagina(en_codigo)) << programa_->todo();
    }

    // The middle of the first element `selector` names, as xdotool's "mousemove" steps.
    std::vector<std::string> en(const std::string& selector) {
        const std::string donde = programa_->evaluar(
            "const e = document.querySelector(" + nlohmann::json(selector).dump() +
            "); if (!e) return ''; const r = e.getBoundingClientRect();"
            " return Math.round(r.x + r.width / 2) + ' ' + Math.round(r.y + r.height / 2)");
        const std::string xy = nlohmann::json::parse(donde).get<std::string>();
        EXPECT_FALSE(xy.empty()) << "nothing at " << selector;
        const auto espacio = xy.find(' ');
        return {"mousemove", "--window", ventana_, xy.substr(0, espacio), xy.substr(espacio + 1)};
    }

    // Waits until `condicion` holds in the page, 100 ms a look.
    bool en_pagina(const std::string& condicion, int intentos = 300) {
        std::string r;
        for (int i = 0; i < intentos && r != "true"; ++i) {
            r = programa_->evaluar("return Boolean(" + condicion + ")");
            if (r != "true") std::this_thread::sleep_for(100ms);
        }
        return r == "true";
    }

    // One xdotool run: its commands chained, so that their spacing is xdotool's own.
    void xdotool(std::vector<std::string> argumentos) {
        argumentos.insert(argumentos.begin(), "xdotool");
        argumentos.insert(argumentos.begin(), lanzador_xdotool_.begin(), lanzador_xdotool_.end());
        salida_de(std::move(argumentos), escritorio_.entorno());
    }

    // What a scanner types: the code 5 ms a key, then Enter; other commands may follow.
    static std::vector<std::string> escaneo(const Producto& p) {
        std::vector<std::string> teclas = {"key", "--delay", "5"};
        for (const char c : std::string_view(p.barras)) teclas.emplace_back(1, c);
        teclas.emplace_back("Return");
        return teclas;
    }

    // The xdotool commands of a click on the middle of the page's button whose text starts with
    // `texto`, where it is now.
    std::vector<std::string> clic(const std::string& texto) {
        const std::string donde = programa_->evaluar(
            "const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(" +
            nlohmann::json(texto).dump() +
            ")); if (!b) return ''; const r = b.getBoundingClientRect();"
            " return Math.round(r.x + r.width / 2) + ' ' + Math.round(r.y + r.height / 2)");
        const std::string xy = nlohmann::json::parse(donde).get<std::string>();
        EXPECT_FALSE(xy.empty()) << "no button " << texto;
        const auto espacio = xy.find(' ');
        return {"mousemove", "--window", ventana_, xy.substr(0, espacio), xy.substr(espacio + 1), "click", "1"};
    }

    // The same at `fraccion` of the button's width, pressed `veces` times in a row (2: a double
    // click).
    std::vector<std::string> clic_en(const std::string& texto, double fraccion, int veces) {
        auto pasos = clic(texto);
        const auto x = pasos.begin() + 3;
        const std::string donde = programa_->evaluar(
            "const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(" +
            nlohmann::json(texto).dump() + ")); if (!b) return ''; const r = b.getBoundingClientRect();"
            " return String(Math.round(r.x + r.width * " + std::to_string(fraccion) + "))");
        *x = nlohmann::json::parse(donde).get<std::string>();
        pasos.insert(pasos.end() - 1, {"--repeat", std::to_string(veces)});
        return pasos;
    }

    std::string carrito() {
        return programa_->evaluar(
            "return [...document.querySelectorAll('.caja__tabla tbody tr')].map((f) =>"
            " { const td = f.querySelectorAll('td'); return td[0].textContent.trim() + ' ' +"
            " td[2].textContent.replace(/[−+]/g, '').trim(); }).join(', ')");
    }

    // A line a sale recorded in pos.db, in order: its lines, then its payment's way, amount
    // charged and amount received.
    std::string ventas() {
        const std::string db = (dir_.ruta() / "com.mercavanti.pos" / "pos.db").string();
        return salida_de({"sqlite3", "-readonly", db,
                          "SELECT (SELECT group_concat(codigo || ' ' || cantidad, ', ') FROM (SELECT codigo, cantidad"
                          " FROM venta_lineas l WHERE l.venta_id = v.id ORDER BY l.rowid)) || ' | ' || p.medio || ' ' ||"
                          " p.total_cobrado || ' ' || p.monto_recibido FROM ventas v JOIN venta_pagos p ON p.venta_id ="
                          " v.id ORDER BY v.numero"},
                         prueba::entorno_sin({}));
    }

    int cuenta_ventas() {
        const std::string v = ventas();
        return static_cast<int>(std::count(v.begin(), v.end(), '\n'));
    }

    // Waits until pos.db holds `n` sales.
    bool esperar_ventas(int n, std::chrono::milliseconds espera) {
        const auto limite = std::chrono::steady_clock::now() + espera;
        while (cuenta_ventas() < n) {
            if (std::chrono::steady_clock::now() > limite) return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    // Out of whatever a round left (a payment, a cart): an empty sale, the code field ready.
    void a_una_venta_nueva() {
        const std::string nueva = "!document.querySelector('.caja__tabla tbody tr') && !document.querySelector('.caja__pago') && " + en_codigo;
        for (int i = 0; i < 6 && !en_pagina(nueva, 20); ++i) xdotool({"key", "Escape"});
        ASSERT_TRUE(en_pagina(nueva)) << carrito() << programa_->todo();
    }

    // How many lines of `hechas` are the lines of `esperadas` in the same place.
    static int iguales(const std::string& hechas, const std::string& esperadas) {
        std::istringstream h(hechas), e(esperadas);
        std::string a, b;
        int n = 0;
        while (std::getline(h, a) && std::getline(e, b)) n += a == b;
        return n;
    }

    // The window's hold lines read so far, as one text.
    std::string retenciones() {
        std::string r;
        for (const char* p : {"orden retenida ", "orden marca", "orden sin respuesta", "escaneo retuvo el clic "}) {
            while (auto l = programa_->esperar(p, 0ms)) r += (r.empty() ? "" : "; ") + *l;
        }
        return r.empty() ? "none" : r;
    }

    // How long each hold since the last look kept input back, ms; the bound's when it waited for it.
    std::vector<int> esperas() {
        std::vector<int> ms;
        while (auto l = programa_->esperar("orden retenida ", 0ms)) ms.push_back(std::stoi(l->substr(15)));
        while (auto l = programa_->esperar("orden marca", 0ms)) ms.push_back(std::stoi(l->substr(l->rfind(", ") + 2)));
        while (programa_->esperar("orden sin respuesta", 0ms)) ms.push_back(1500);
        return ms;
    }

    // Where the till is: "ingreso", "inicio", "caja" (its sale, empty and ready), or "otra" (a
    // dialog, a guide, a payment, another screen).
    std::string donde() {
        const std::string r = programa_->evaluar(
            "const t = document.getElementById('raiz').innerText;"
            " if (document.querySelector('.ficha, input[aria-label=\"PIN\"]') && !document.querySelector('[role=dialog]'))"
            " return 'ingreso'; if (document.querySelector('[role=dialog], .guia')) return 'otra';"
            " if (t.includes('Cambiar usuario')) return 'inicio';"
            " if (document.querySelector('.caja') && !document.querySelector('.caja__tabla tbody tr') &&"
            " !document.querySelector('.caja__pago')) return 'caja'; return 'otra'");
        return r.size() > 2 ? r.substr(1, r.size() - 2) : r;
    }

    // Back to the home screen or the empty sale, the way a cashier goes: Esc out of what is
    // open, Alt+I from the sale, "1" from home, the PIN at the sign-in.
    void llevar_a(const std::string& destino) {
        for (int i = 0; i < 12; ++i) {
            const std::string aqui = donde();
            if (aqui == destino && destino == "caja") {
                // A click where no control is may have left the code field.
                programa_->evaluar("document.querySelector('[role=combobox]').focus(); return 1");
                ASSERT_TRUE(en_pagina(en_codigo));
                return;
            }
            if (aqui == destino) return;
            if (aqui == "ingreso") {
                ingresar(destino == "caja");
            } else if (aqui == "inicio") {
                xdotool({"key", "1"});
            } else if (aqui == "caja") {
                xdotool({"key", "alt+i"});
            } else {
                xdotool({"key", "Escape"});
            }
            if (HasFatalFailure()) return;
            std::this_thread::sleep_for(300ms);
        }
        FAIL() << "not back at " << destino << " but at " << donde() << ": "
               << programa_->evaluar("return document.activeElement?.outerHTML.slice(0, 200) + ' | ' +"
                                     " document.getElementById('raiz').innerText");
    }

    // xdotool's move to a spot of the page where no control is.
    std::vector<std::string> en_un_lugar_vacio() {
        const std::string xy = nlohmann::json::parse(programa_->evaluar(
            "const controles = 'button, input, select, textarea, a, label, summary, [role], [tabindex], .ficha';"
            " for (let y = innerHeight - 6; y > 0; y -= 20) for (let x = 6; x < innerWidth; x += 20) {"
            " const e = document.elementFromPoint(x, y); if (e && !e.closest(controles)) return x + ' ' + y; }"
            " return ''")).get<std::string>();
        EXPECT_FALSE(xy.empty()) << "no spot without a control";
        return {"mousemove", "--window", ventana_, xy.substr(0, xy.find(' ')), xy.substr(xy.find(' ') + 1)};
    }

    // From home to the products screen, and its form for a new product.
    void al_producto_nuevo() {
        llevar_a("inicio");
        if (HasFatalFailure()) return;
        xdotool({"key", "6"});
        ASSERT_TRUE(en_pagina("[...document.querySelectorAll('button')].some((b) => b.textContent.includes('Nuevo"
                              " producto'))"));
        xdotool({"key", "F7"});
        ASSERT_TRUE(en_pagina(formulario)) << programa_->todo();
    }

    // The value of the field `selector` names ("(none)" when there is none).
    std::string valor(const std::string& selector) {
        const auto v = nlohmann::json::parse(
            programa_->evaluar("return document.querySelector(" + nlohmann::json(selector).dump() + ")?.value ?? '(none)'"),
            nullptr, false);
        return v.is_string() ? v.get<std::string>() : "(no answer)";
    }

    // Empties the fields, as typing would, and gives the first the focus.
    void vaciar(const std::vector<std::string>& selectores) {
        for (auto it = selectores.rbegin(); it != selectores.rend(); ++it) {
            const std::string r = programa_->evaluar(
                "const e = document.querySelector(" + nlohmann::json(*it).dump() + "); if (!e) return 0;"
                " Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(e, '');"
                " e.dispatchEvent(new Event('input', {bubbles: true})); e.focus(); return 1");
            ASSERT_EQ(r, "1") << "no field " << *it;
        }
        std::string todos;
        for (const auto& s : selectores) {
            todos += (todos.empty() ? "" : " && ") + std::string("document.querySelector(") + nlohmann::json(s).dump() +
                     ")?.value === ''";
        }
        ASSERT_TRUE(en_pagina(todos + " && document.activeElement === document.querySelector(" +
                              nlohmann::json(selectores.front()).dump() + ")"))
            << programa_->todo();
    }

    // From the next frame on, each place (x, y, width, height) that an element `selector` names is
    // drawn at, by its text, in every frame for `ms` from the first frame that has one; it
    // watches the whole document, so it outlasts a change of screen. Answers how many there were
    // already when it began (their first frames were missed).
    int grabar_lugares(const std::string& selector, int ms = 1500) {
        const std::string r = programa_->evaluar(
            "const sel = " + nlohmann::json(selector).dump() + ", hasta = " + std::to_string(ms) + ";"
            " window.__lugares = {}; let desde = null;"
            " const mirar = (t) => { const es = [...document.querySelectorAll(sel)];"
            " if (es.length && desde === null) desde = t;"
            " for (const e of es) { const r = e.getBoundingClientRect();"
            " const k = (e.innerText || e.textContent).trim().replace(/\\s+/g, ' ');"
            " const l = [r.x, r.y, r.width, r.height].map(Math.round).join(',');"
            " const m = window.__lugares[k] || (window.__lugares[k] = {}); if (!(l in m)) m[l] = Math.round(t - desde); }"
            " if (desde === null || t - desde < hasta) requestAnimationFrame(mirar); else window.__grabado = true; };"
            " window.__grabado = false; requestAnimationFrame(mirar); return document.querySelectorAll(sel).length");
        return std::atoi(r.c_str());
    }

    // What `grabar_lugares` saw, once it is done: {text: {"x,y,w,h": ms after the first frame}}.
    nlohmann::json lugares_grabados() {
        en_pagina("window.__grabado === true", 100);
        return nlohmann::json::parse(programa_->evaluar("return window.__lugares ?? {}"), nullptr, false);
    }

    void doble_clic_en_vender();

    static constexpr struct {
        const char* nombre;
        const char* pin;
    } cajero{"Beto Rojas", "1357"};

    const std::string formulario = "document.querySelector('.catalogo__panel input:not([type=checkbox])')";
    const std::string en_inicio = "document.getElementById('raiz').innerText.includes('Cambiar usuario')";
    const std::string en_codigo = "document.activeElement?.getAttribute('role') === 'combobox'";
    const std::string registrada = "document.querySelector('.caja__aviso')?.innerText.includes('registrada')";
    const std::string en_paga_con = "document.activeElement?.closest('label')?.textContent.startsWith('Paga con')";
    prueba::DirectorioTemporal dir_;
    Escritorio escritorio_;
    struct {
        std::string nombre = "Ana Pérez";
        std::string pin = "4821";
    } quien_ingresa_;
    bool ocupada_;
    bool con_cajero_ = false;  // a second user, a cashier, set before SetUp
    bool admite_sin_respuesta_ = false;  // a test that stops the page may see a hold wait for the bound
    std::optional<prueba::ProcesoHijo> bucle_;
    std::optional<ProgramaEnXvfb> programa_;
    std::string ventana_;
    // What runs xdotool ("taskset -c 3"): none, it runs where the system puts it.
    std::vector<std::string> lanzador_xdotool_;
};

}  // namespace
}  // namespace pos::ventana
