// What is no scan in the real window (en_xvfb.hpp): a person's two keys that overlap, a key
// held down and repeated by the display server, and a scan whose keys stopped reaching the
// window because another window took the focus. A click after any of them acts at once, and
// the keys after the click land where it put the focus.

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <functional>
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

// The display's key repeat: the first repeat `retardo` ms after the press, then one every
// `intervalo` ms. xset is not among the tests' packages: the same request through the X
// library the web view already loads.
bool repetir_teclas(const std::string& pantalla, unsigned retardo, unsigned intervalo) {
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11) return false;
    using Abrir = void* (*)(const char*);
    using Fijar = int (*)(void*, unsigned, unsigned, unsigned);
    using Cerrar = int (*)(void*);
    const auto abrir = reinterpret_cast<Abrir>(::dlsym(x11, "XOpenDisplay"));
    const auto fijar = reinterpret_cast<Fijar>(::dlsym(x11, "XkbSetAutoRepeatRate"));
    const auto cerrar = reinterpret_cast<Cerrar>(::dlsym(x11, "XCloseDisplay"));
    void* d = abrir && fijar && cerrar ? abrir(pantalla.c_str()) : nullptr;
    bool hecho = false;
    if (d) {
        constexpr unsigned kTecladoPrincipal = 0x100;  // XkbUseCoreKbd
        hecho = fijar(d, kTecladoPrincipal, retardo, intervalo) != 0;
        cerrar(d);  // sends the request
    }
    ::dlclose(x11);
    return hecho;
}

class CajaOcupadaTeclas : public CajaOcupada {
protected:
    explicit CajaOcupadaTeclas(bool ocupada = true) : CajaOcupada("1024x768x24", ocupada) {}

    // How long each hold since the last look kept input back, ms, a scan's among them; `texto`
    // gets the lines themselves.
    std::vector<int> todas_las_esperas(std::string& texto) {
        std::vector<int> ms;
        const auto anotar = [&](const std::string& l, int m) {
            ms.push_back(m);
            texto += (texto.empty() ? "" : "; ") + l;
        };
        while (auto l = programa_->esperar("orden retenida ", 0ms)) anotar(*l, std::stoi(l->substr(15)));
        while (auto l = programa_->esperar("orden marca", 0ms)) anotar(*l, std::stoi(l->substr(l->rfind(", ") + 2)));
        while (auto l = programa_->esperar("orden sin respuesta", 0ms)) anotar(*l, 1500);
        while (auto l = programa_->esperar("escaneo retuvo el clic ", 0ms)) anotar(*l, std::stoi(l->substr(23)));
        if (texto.empty()) texto = "none";
        return ms;
    }

    void teclas_de_una_persona();

    const std::string codigo = "[role=combobox]";
    const std::string cantidad = "input[aria-label=\"Cantidad\"]";
};

class CajaLibreTeclas : public CajaOcupadaTeclas {
protected:
    CajaLibreTeclas() : CajaOcupadaTeclas(false) {}
};

// In the sale screen's code field, the product form's name and the users form's name, a
// person types "ho" 150 ms a key, then "l" and "a" with the second pressed 15, 25 or 35 ms
// after the first, before either is let go, as a quick hand does. 300 or 800 ms after the last
// release a click on the form's next field (the quantity, the price, the PIN) and digits typed
// 120 ms apart: no scan was arriving, so the click acts at once and the digits land in the field
// it chose; the letters stay in the first.
void CajaOcupadaTeclas::teclas_de_una_persona() {
    struct Formulario {
        const char* nombre;
        std::function<void()> abrir;
        std::string primero, segundo;
        const char* digitos;
    };
    const Formulario formularios[] = {
        {"the sale screen", [&] { llevar_a("caja"); }, codigo, cantidad, "7"},
        {"the product form", [&] { al_producto_nuevo(); }, ".catalogo__panel input:not([type=checkbox])",
         ".catalogo__panel input[id$=\"-precio\"]", "990"},
        {"the users form",
         [&] {
             llevar_a("inicio");
             if (HasFatalFailure()) return;
             xdotool({"key", "4"});
             ASSERT_TRUE(en_pagina("document.querySelector('#usuarios-pin')")) << programa_->todo();
         },
         ".usuarios__formulario input", "#usuarios-pin", "2468"},
    };
    const int huecos[] = {15, 25, 35};
    const int pausas[] = {300, 800};
    int bien = 0, casos = 0;
    for (const auto& f : formularios) {
        f.abrir();
        ASSERT_FALSE(HasFatalFailure()) << f.nombre;
        for (const int hueco : huecos) {
            for (const int pausa : pausas) {
                ++casos;
                vaciar({f.primero, f.segundo});
                ASSERT_FALSE(HasFatalFailure()) << f.nombre;
                std::this_thread::sleep_for(400ms);
                std::string nada;
                todas_las_esperas(nada);
                std::vector<std::string> pasos = {"key", "--delay", "150", "h", "o", "keydown", "--delay", "0", "l",
                                                  "sleep", std::to_string(hueco / 1000.0), "keydown", "--delay", "0", "a",
                                                  "sleep", "0.03", "keyup", "--delay", "0", "l", "sleep", "0.03",
                                                  "keyup", "--delay", "0", "a", "sleep", std::to_string(pausa / 1000.0)};
                const auto segundo = en(f.segundo);
                pasos.insert(pasos.end(), segundo.begin(), segundo.end());
                pasos.insert(pasos.end(), {"click", "1", "sleep", "0.1", "key", "--delay", "120"});
                for (const char* d = f.digitos; *d; ++d) pasos.emplace_back(1, *d);
                xdotool(pasos);
                en_pagina("document.querySelector(" + nlohmann::json(f.segundo).dump() +
                              ")?.value === " + nlohmann::json(f.digitos).dump(),
                          30);
                std::this_thread::sleep_for(200ms);
                const std::string en_primero = valor(f.primero), en_segundo = valor(f.segundo);
                std::string texto;
                const auto ms = todas_las_esperas(texto);
                bool corta = true;
                for (int m : ms) corta = corta && m <= 100;
                const bool exacto = en_primero == "hola" && en_segundo == f.digitos && corta;
                bien += exacto;
                std::printf("%s, the pair %d ms apart, the click %d ms after: first field \"%s\", next \"%s\"; holds: %s\n",
                            f.nombre, hueco, pausa, en_primero.c_str(), en_segundo.c_str(), texto.c_str());
                EXPECT_EQ(en_primero, "hola") << f.nombre << ", " << hueco << " ms, " << pausa << " ms";
                EXPECT_EQ(en_segundo, f.digitos) << f.nombre << ", " << hueco << " ms, " << pausa << " ms";
                for (int m : ms) EXPECT_LE(m, 100) << f.nombre << ", " << hueco << " ms, " << pausa << " ms: " << texto;
            }
        }
    }
    std::printf("%d of %d: the letters in the first field, the digits where the click put them, no hold\n", bien, casos);
}

TEST_F(CajaOcupadaTeclas, LasTeclasDeUnaPersonaNoSonUnEscaneo) { teclas_de_una_persona(); }
TEST_F(CajaLibreTeclas, LasTeclasDeUnaPersonaNoSonUnEscaneo) { teclas_de_una_persona(); }

// A digit held down 1.5 s in the code field, the display repeating it 25, 33 and 40 times a
// second after 200 ms, then let go; 150 ms later a click on the quantity and a "7": a repeated
// key is no scan, so the click acts at once and the 7 is the quantity.
TEST_F(CajaOcupadaTeclas, UnaTeclaSostenidaNoEsUnEscaneo) {
    programa_->evaluar("window.__repetidas = 0; window.addEventListener('keydown', (e) => { if (e.isTrusted &&"
                       " e.repeat) window.__repetidas++; }, true); return 1");
    const std::string pantalla = escritorio_.variables().front().substr(8);
    for (const int por_segundo : {25, 33, 40}) {
        const unsigned intervalo = 1000 / por_segundo;
        ASSERT_TRUE(repetir_teclas(pantalla, 200, intervalo)) << "the display's key repeat was not set";
        llevar_a("caja");
        ASSERT_FALSE(HasFatalFailure());
        vaciar({codigo, cantidad});
        ASSERT_FALSE(HasFatalFailure());
        programa_->evaluar("window.__repetidas = 0; return 1");
        std::this_thread::sleep_for(400ms);
        std::string nada;
        todas_las_esperas(nada);
        std::vector<std::string> pasos = {"keydown", "--delay", "0", "5", "sleep", "1.5", "keyup", "--delay", "0", "5",
                                          "sleep", "0.15"};
        const auto a_cantidad = en(cantidad);
        pasos.insert(pasos.end(), a_cantidad.begin(), a_cantidad.end());
        pasos.insert(pasos.end(), {"click", "1", "sleep", "0.1", "key", "7"});
        xdotool(pasos);
        en_pagina("document.querySelector(" + nlohmann::json(cantidad).dump() + ")?.value === '7'", 30);
        std::this_thread::sleep_for(200ms);
        const int repetidas = std::stoi(programa_->evaluar("return window.__repetidas"));
        const std::string en_el_codigo = valor(codigo), en_cantidad = valor(cantidad);
        std::string texto;
        const auto ms = todas_las_esperas(texto);
        std::printf("held 1.5 s, %d repeats a second: %d repeats reached the page; code field \"%s\", quantity \"%s\";"
                    " holds: %s\n",
                    por_segundo, repetidas, en_el_codigo.c_str(), en_cantidad.c_str(), texto.c_str());
        // Fewer than half of those the display should have sent: the test did not hold the key.
        ASSERT_GE(repetidas, static_cast<int>(1300 / intervalo / 2)) << "the display sent no repeats";
        EXPECT_EQ(en_el_codigo, std::string(static_cast<std::size_t>(repetidas) + 1, '5')) << por_segundo;
        EXPECT_EQ(en_cantidad, "7") << por_segundo;
        for (int m : ms) EXPECT_LE(m, 100) << por_segundo << " a second: " << texto;
    }
}

// Another program's window takes the focus after 6 of a scan's 13 digits; the rest and its
// Enter go to that window, or the scan stops there. Then the till's window is in front again
// and clicked, on the quantity, and a "3" typed: no scan is arriving at the till, so the click
// acts at once, the 3 is the quantity, the six digits stay in the code field.
TEST_F(CajaOcupadaTeclas, UnEscaneoQueSeVaAOtraVentanaNoRetieneElClic) {
    prueba::OpcionesProceso o;
    o.argumentos = {"xmessage", "-name", "otra", "Otro programa"};
    o.entorno = escritorio_.entorno();
    o.grupo_propio = true;
    prueba::ProcesoHijo otra(o);
    std::string id = salida_de({"xdotool", "search", "--sync", "--classname", "otra"}, escritorio_.entorno());
    id = id.substr(0, id.find('\n'));
    ASSERT_FALSE(id.empty()) << "the other program's window never showed";
    const std::string barras = agua.barras;
    struct Caso {
        const char* que;
        std::vector<std::string> alli;  // while the other window has the focus
    };
    std::vector<std::string> resto = {"key", "--delay", "5"};
    for (std::size_t i = 6; i < barras.size(); ++i) resto.emplace_back(1, barras[i]);
    resto.emplace_back("Return");
    const Caso casos[] = {{"the rest of the scan went to the other window", resto},
                          {"the scan stopped", {"sleep", "0.2"}}};
    for (const auto& c : casos) {
        ASSERT_FALSE(otra.esperar(0ms)) << "the other program ended";
        xdotool({"windowactivate", "--sync", ventana_});
        llevar_a("caja");
        ASSERT_FALSE(HasFatalFailure());
        vaciar({codigo, cantidad});
        ASSERT_FALSE(HasFatalFailure());
        std::this_thread::sleep_for(400ms);
        std::string nada;
        todas_las_esperas(nada);
        std::vector<std::string> pasos = {"key", "--delay", "5"};
        for (std::size_t i = 0; i < 6; ++i) pasos.emplace_back(1, barras[i]);
        pasos.insert(pasos.end(), {"windowactivate", "--sync", id});
        pasos.insert(pasos.end(), c.alli.begin(), c.alli.end());
        pasos.insert(pasos.end(), {"windowactivate", "--sync", ventana_});
        const auto a_cantidad = en(cantidad);
        pasos.insert(pasos.end(), a_cantidad.begin(), a_cantidad.end());
        pasos.insert(pasos.end(), {"click", "1", "sleep", "0.1", "key", "3"});
        const auto desde = std::chrono::steady_clock::now();
        xdotool(pasos);
        const auto tardo = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - desde);
        en_pagina("document.querySelector(" + nlohmann::json(cantidad).dump() + ")?.value === '3'", 30);
        std::this_thread::sleep_for(200ms);
        const std::string en_el_codigo = valor(codigo), en_cantidad = valor(cantidad);
        std::string texto;
        const auto ms = todas_las_esperas(texto);
        std::printf("%s (all of it sent in %lld ms): code field \"%s\", quantity \"%s\"; holds: %s\n", c.que,
                    static_cast<long long>(tardo.count()), en_el_codigo.c_str(), en_cantidad.c_str(), texto.c_str());
        EXPECT_EQ(escritorio_.activa(), ventana_) << c.que << ": the till's window is not in front";
        EXPECT_EQ(en_el_codigo, barras.substr(0, 6)) << c.que;
        EXPECT_EQ(en_cantidad, "3") << c.que;
        for (int m : ms) EXPECT_LE(m, 100) << c.que << ": " << texto;
    }
}

}  // namespace
}  // namespace pos::ventana
