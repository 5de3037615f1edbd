// The real window under Xvfb: the page from the app scheme, its bridge answered by the core.
// The window's probe build reports loads, bridge answers and refused navigations on standard
// output, and runs each line of standard input in the page.

#include "ventana/ventana.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoyo/dispositivos.hpp"
#include "apoyo/ipc.hpp"
#include "apoyo/proceso.hpp"
#include "apoyo/temporal.hpp"
#include "apoyo/usuario_sistema.hpp"

#include "ventana/en_xvfb.hpp"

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


// The probe is the tests' own build of the window: the programs a shop runs hold neither its
// switch nor its report, and the probe build does (so the search would see them).
TEST(ProgramaEntregado, SinLaSondaDeLaVentana) {
    const auto contenido = [](const char* ruta) {
        std::ifstream f(ruta, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    };
    const std::string sonda = contenido(POS_VENTANA_PATH);
    ASSERT_NE(sonda.find("aviso mostrado "), std::string::npos);
    for (const char* programa : {POS_PROGRAMA_PATH, POS_IPC_PROGRAMA_PATH}) {
        const std::string binario = contenido(programa);
        ASSERT_FALSE(binario.empty()) << programa;
        for (const char* texto : {"POS_VENTANA_SONDA", "SONDA", "aviso mostrado ", "resultado "}) {
            EXPECT_EQ(binario.find(texto), std::string::npos) << programa << " names " << texto;
        }
    }
}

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

// A start-up that fails on the shop's own files leads the notice with a Spanish sentence that
// says what failed and where, then the very words standard error prints after the hook's text.
TEST(Ventana, ElAvisoDeUnInicioFallidoDiceQueFalloYDonde) {
    struct Caso {
        std::string nombre;
        std::function<void(const std::filesystem::path&)> preparar;  // given the XDG_DATA_HOME
        std::function<std::string(const std::filesystem::path&)> encabezado;  // the notice's lead
        std::function<std::string(const std::filesystem::path&)> error;  // how the hook's error begins
    };
    const auto carpeta = [](const std::filesystem::path& xdg) { return xdg / "com.mercavanti.pos"; };
    const std::vector<Caso> casos = {
        {"a data folder that is a file",
         [](const std::filesystem::path& xdg) { std::ofstream(xdg) << "no soy carpeta"; },
         [&](const std::filesystem::path& xdg) {
             return "No se pudo preparar la carpeta de datos " + carpeta(xdg).string() + ": ";
         },
         [](const std::filesystem::path&) { return std::string("una parte de la ruta no es una carpeta"); }},
        {"a terminal.json that is not JSON",
         [&](const std::filesystem::path& xdg) {
             std::filesystem::create_directories(carpeta(xdg));
             std::ofstream(carpeta(xdg) / "terminal.json") << "{\"impresora\": ";
         },
         [](const std::filesystem::path&) { return std::string("El archivo "); },
         [&](const std::filesystem::path& xdg) { return (carpeta(xdg) / "terminal.json").string() + " no es válido: "; }},
    };
    const std::string gancho = "Failed to setup app: error encountered during setup hook: ";
    for (const auto& c : casos) {
        prueba::DirectorioTemporal dir;
        const std::filesystem::path xdg = dir.ruta() / "datos";
        c.preparar(xdg);
        ProgramaEnXvfb programa(xdg, {}, "1024x768", true);
        const auto mostrado = programa.esperar("aviso mostrado ");
        ASSERT_TRUE(mostrado) << c.nombre << "\n" << programa.todo();
        const std::string aviso = nlohmann::json::parse(mostrado->substr(std::string("aviso mostrado ").size()));
        EXPECT_FALSE(programa.esperar("cargada", 0s)) << c.nombre;
        EXPECT_EQ(programa.cerrar_y_esperar(20s), 1) << c.nombre;

        const std::string errores = programa.errores();
        const auto i = errores.find(gancho);
        ASSERT_NE(i, std::string::npos) << c.nombre << ": " << errores;
        const std::string error = errores.substr(i + gancho.size(), errores.find('\n', i) - i - gancho.size());
        EXPECT_EQ(error.rfind(c.error(xdg), 0), 0u) << c.nombre << ": " << error;
        EXPECT_EQ(aviso, c.encabezado(xdg) + error) << c.nombre;
    }
}

// A pos.db that the till's account may only read: the notice names the file and says so,
// standard error has the same words, and the file is as it was, with no -wal or -shm beside it:
// the data folder holds what it held, nothing of the web view's own.
TEST(Ventana, UnPosDbQueSoloSePuedeLeerSeAvisaYNoSeToca) {
    std::string motivo;
    const auto cajero = prueba::UsuarioSistema::buscar(motivo);
    if (!cajero) GTEST_SKIP() << motivo;
    prueba::DirectorioTemporal dir;
    const std::filesystem::path base = dir.ruta() / "com.mercavanti.pos" / "pos.db";
    ASSERT_EQ(prueba::correr_ipc({dir.ruta(), {}, {}, false}, {}).codigo, 0);
    // The account's own folder, for its caches too, as a till's home is.
    std::filesystem::create_directories(dir.ruta() / "casa");
    cajero->entregar(dir.ruta());
    std::filesystem::permissions(base, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    const auto antes = prueba::huella(base);
    ASSERT_TRUE(antes);
    const auto contenido = [&] {
        std::set<std::string> nombres;
        for (const auto& e : std::filesystem::recursive_directory_iterator(base.parent_path())) {
            nombres.insert(std::filesystem::relative(e.path(), base.parent_path()).string());
        }
        return nombres;
    };
    const std::set<std::string> carpeta = contenido();

    const std::string casa = (dir.ruta() / "casa").string();
    ProgramaEnXvfb programa(dir.ruta(), {"HOME=" + casa, "XDG_CACHE_HOME=" + casa}, "1024x768", true,
                            cajero->lanzador());
    const auto mostrado = programa.esperar("aviso mostrado ");
    ASSERT_TRUE(mostrado) << programa.todo();
    const std::string aviso = nlohmann::json::parse(mostrado->substr(std::string("aviso mostrado ").size()));
    const std::string texto = "El archivo " + base.string() + " solo se puede leer: permiso denegado";
    EXPECT_EQ(aviso, texto);
    EXPECT_FALSE(programa.esperar("cargada", 0s));
    EXPECT_EQ(programa.cerrar_y_esperar(20s), 1);
    EXPECT_NE(programa.errores().find("Failed to setup app: error encountered during setup hook: " + texto + "\n"),
              std::string::npos);
    EXPECT_TRUE(prueba::huella(base) == antes);
    for (const char* sufijo : {"-wal", "-shm", "-journal"}) {
        EXPECT_FALSE(std::filesystem::exists(base.string() + sufijo)) << sufijo;
    }
    EXPECT_EQ(contenido(), carpeta);
}

// Bursts of six scans, 0 to 300 ms between them: every burst and the cashier's Enter is the
// exact cart, and the sale recorded is that cart.
TEST_F(CajaOcupada, CadaEscaneoQuedaEnElCarrito) {
    const std::string esperado = "\"101 3, 102 1, 103 1, 104 1\"";
    const int pausas[][6] = {{0, 0, 0, 0, 0, 0}, {0, 300, 20, 150, 0, 80}, {5, 5, 250, 5, 5, 5},
                             {120, 0, 300, 40, 0, 200}, {0, 60, 0, 300, 10, 0}};
    std::vector<std::string> carritos;
    for (const auto& rafaga : pausas) {
        int k = 0;
        for (const auto* p : {&agua, &agua, &leche, &azucar, &agua, &galleton}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(rafaga[k++]));
            xdotool({"type", "--delay", "5", p->barras});
            xdotool({"key", "--delay", "5", "Return"});
        }
        xdotool({"key", "Return"});
        // The page may not have had the burst's first key yet: its four lines, or a minute.
        en_pagina("document.querySelectorAll('.caja__tabla tbody tr').length === 4 && "
                  "!document.querySelector('.caja__elegido') && " + en_codigo, 600);
        std::this_thread::sleep_for(300ms);
        carritos.push_back(carrito());
        EXPECT_EQ(carritos.back(), esperado) << "burst " << carritos.size();
        xdotool({"key", "F12"});
        ASSERT_TRUE(en_pagina("document.activeElement?.closest('label')?.textContent.startsWith('Paga con')"))
            << programa_->todo();
        xdotool({"key", "Return"});
        ASSERT_TRUE(en_pagina(registrada, 600)) << programa_->todo();
        ASSERT_TRUE(en_pagina(en_codigo)) << programa_->todo();
    }
    std::string esperadas;
    for (std::size_t i = 0; i < std::size(pausas); ++i) esperadas += "101 3, 102 1, 103 1, 104 1 | efectivo 5940 5940\n";
    EXPECT_EQ(ventas(), esperadas);
}

// A scan, then a click on the sell button 0 to 300 ms after the scan's Enter was sent, then the
// cashier's Enter. The window's engine hands the page the click on a path of its own, which on
// a starved page can overtake the scan's last keys; the click still acts after them. Every
// sale recorded holds both products and the exact amount: no amount received is a code.
TEST_F(CajaOcupada, UnClicTrasUnEscaneoEsperaAlEscaneo) {
    const int demoras[] = {0, 0, 20, 20, 50, 50, 100, 100, 300, 300};
    int vendidas = 0;
    std::string esperadas;
    for (const int ms : demoras) {
        esperadas += "101 1, 102 1 | efectivo 1980 1980\n";
        xdotool(escaneo(agua));
        ASSERT_TRUE(en_pagina("document.querySelector('.caja__elegido')", 600)) << programa_->todo();
        xdotool({"key", "Return"});
        ASSERT_TRUE(en_pagina("document.querySelector('.caja__tabla tbody tr') && " + en_codigo, 600))
            << programa_->todo();
        auto pasos = escaneo(leche);
        pasos.insert(pasos.end(), {"sleep", std::to_string(ms / 1000.0)});
        const auto vender = clic("* Vender");
        pasos.insert(pasos.end(), vender.begin(), vender.end());
        pasos.insert(pasos.end(), {"sleep", "0.05", "key", "Return"});
        xdotool(pasos);
        // A scan the click overtook may leave the payment; the cashier charges again.
        for (int intento = 0; intento < 3 && !esperar_ventas(vendidas + 1, 10s); ++intento) {
            xdotool({"key", "F12"});
            if (en_pagina(en_paga_con, 50)) xdotool({"key", "Return"});
        }
        vendidas = cuenta_ventas();
        a_una_venta_nueva();
    }
    const std::string hechas = ventas();
    std::printf("click after a scan: %d of %zu sales as scanned\n", iguales(hechas, esperadas), std::size(demoras));
    EXPECT_EQ(hechas, esperadas);
}

// A scan while the customer pays by card is a scan: it records no sale, the product goes in
// and the payment goes on by card; F12 then records the card sale, holding both.
TEST_F(CajaOcupada, UnEscaneoAlPagarConTarjetaNoVende) {
    const std::pair<const char*, const char*> medios[] = {
        {"RedCompra", "debito"}, {"Tarjeta de crédito", "credito"}, {"RedCompra", "debito"}, {"Tarjeta de crédito", "credito"}};
    std::string esperadas;
    for (const auto& [boton, medio] : medios) {
        esperadas += std::string("101 1, 102 1 | ") + medio + " 1980 1980\n";
        xdotool(escaneo(agua));
        ASSERT_TRUE(en_pagina("document.querySelector('.caja__elegido')", 600)) << programa_->todo();
        xdotool({"key", "F12"});
        ASSERT_TRUE(en_pagina(en_paga_con)) << programa_->todo();
        xdotool(clic(boton));
        ASSERT_TRUE(en_pagina("document.querySelector('.caja__tarjeta')")) << programa_->todo();
        const int antes = cuenta_ventas();
        xdotool(escaneo(leche));
        const bool agregada = en_pagina("document.querySelectorAll('.caja__tabla tbody tr').length === 2", 600);
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(agregada) << boton << ": " << carrito();
        EXPECT_EQ(cuenta_ventas(), antes) << boton;
        if (agregada && cuenta_ventas() == antes) {
            EXPECT_TRUE(en_pagina("document.querySelector('.caja__tarjeta')", 10)) << boton;
            xdotool({"key", "F12"});
            EXPECT_TRUE(esperar_ventas(antes + 1, 60s)) << carrito() << programa_->todo();
        }
        a_una_venta_nueva();
    }
    const std::string hechas = ventas();
    std::printf("scan while paying by card: %d of %zu sales as scanned\n", iguales(hechas, esperadas), std::size(medios));
    EXPECT_EQ(hechas, esperadas);
}

// A double click on the sell button, at its middle and at its right half, then Enter: the first
// press opens the payment, the second lands on the same button (never on a way of paying), and
// the sale is cash.
void CajaOcupada::doble_clic_en_vender() {
    const double donde[] = {0.5, 0.8, 0.5, 0.8};
    std::string esperadas;
    for (const double fraccion : donde) {
        esperadas += "101 1 | efectivo 990 990\n";
        xdotool(escaneo(agua));
        ASSERT_TRUE(en_pagina("document.querySelector('.caja__elegido')", 600)) << programa_->todo();
        xdotool({"key", "Return"});
        ASSERT_TRUE(en_pagina("document.querySelector('.caja__tabla tbody tr') && " + en_codigo, 600))
            << programa_->todo();
        const int antes = cuenta_ventas();
        auto pasos = clic_en("* Vender", fraccion, 2);
        pasos.insert(pasos.end(), {"sleep", "0.3", "key", "Return"});
        xdotool(pasos);
        EXPECT_TRUE(esperar_ventas(antes + 1, 60s)) << fraccion << ": " << carrito() << programa_->todo();
        std::this_thread::sleep_for(500ms);
        a_una_venta_nueva();
    }
    EXPECT_EQ(ventas(), esperadas) << "page " << programa_->evaluar("return innerWidth + 'x' + innerHeight");
}

TEST_F(CajaOcupada, UnDobleClicEnVenderEsUnaVentaEnEfectivo) { doble_clic_en_vender(); }

// The same till on a 1366×768 screen.
class CajaOcupadaAncha : public CajaOcupada {
protected:
    CajaOcupadaAncha() : CajaOcupada("1366x768x24") {}
};

TEST_F(CajaOcupadaAncha, UnDobleClicEnVenderEsUnaVentaEnEfectivo) { doble_clic_en_vender(); }

// The same till with a receipt printer, whose one job shows whether the drawer was kicked.
class CajaOcupadaConImpresora : public CajaOcupada {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.ruta() / "com.mercavanti.pos");
        std::ofstream(dir_.ruta() / "com.mercavanti.pos" / "terminal.json")
            << nlohmann::json{{"impresora", impresora_.direccion()}}.dump();
        CajaOcupada::SetUp();
    }

    prueba::ImpresoraTcpFalsa impresora_;
};

// Payment opened with the sell button, RedCompra chosen, then a scan while the customer pays and
// F12 F12: one debit sale with both products, and a receipt with no drawer kick (ESC p).
TEST_F(CajaOcupadaConImpresora, UnEscaneoAlPagarConRedCompraEsUnaVentaConDebito) {
    xdotool(escaneo(agua));
    ASSERT_TRUE(en_pagina("document.querySelector('.caja__elegido')", 600)) << programa_->todo();
    xdotool({"key", "Return"});
    ASSERT_TRUE(en_pagina("document.querySelector('.caja__tabla tbody tr') && " + en_codigo, 600))
        << programa_->todo();
    xdotool(clic_en("* Vender", 0.8, 1));
    ASSERT_TRUE(en_pagina(en_paga_con)) << programa_->todo();
    xdotool(clic("RedCompra"));
    ASSERT_TRUE(en_pagina("document.querySelector('.caja__tarjeta')")) << programa_->todo();
    xdotool(escaneo(leche));
    en_pagina("document.querySelectorAll('.caja__tabla tbody tr').length === 2 ||"
              " document.querySelector('.caja__elegido')?.innerText.includes('Leche')", 600);
    xdotool({"key", "--delay", "150", "F12", "F12"});
    EXPECT_TRUE(esperar_ventas(1, 60s)) << carrito() << programa_->todo();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(ventas(), "101 1, 102 1 | debito 1980 1980\n");
    const auto ticket = impresora_.recibido();
    EXPECT_FALSE(ticket.empty()) << "no receipt";
    const std::uint8_t patada[] = {0x1B, 0x70};
    EXPECT_FALSE(std::search(ticket.begin(), ticket.end(), std::begin(patada), std::end(patada)) != ticket.end())
        << "the drawer was kicked";
}

// A person's key, then a click 0 to 300 ms later on "Agregar" (a quantity typed), "* Vender"
// or a way of paying (a digit in the code field): the click is no scan's, and acts well before
// a scan's hold (1.5 s) could have ended, the digit where it was typed. Prints the times from
// the page getting the click to the frame that shows its effect, and how far apart the keys of
// the scans typed meanwhile reached the page: the engine's key path behind its mouse path.
TEST_F(CajaOcupada, UnClicTrasLaTeclaDeUnaPersonaNoEspera) {
    programa_->evaluar("window.__llegadas = []; window.addEventListener('keydown', (e) =>"
                       " window.__llegadas.push([e.timeStamp, performance.now()]), true); return 1");
    struct Control {
        const char* boton;
        const char* tecla;
        const char* efecto;
        bool en_cantidad;
    };
    const Control controles[] = {{"+ Agregar", "2", ".caja__tabla tbody tr", true},
                                 {"* Vender", "3", ".caja__pago", false},
                                 {"RedCompra", "3", ".caja__tarjeta", false}};
    const int demoras[] = {0, 100, 200, 300};
    for (const auto& c : controles) {
        std::vector<double> tiempos;
        for (const int ms : demoras) {
            xdotool(escaneo(agua));
            ASSERT_TRUE(en_pagina("document.activeElement?.getAttribute('aria-label') === 'Cantidad'", 600))
                << programa_->todo();
            if (!c.en_cantidad) {
                xdotool({"key", "Return"});
                ASSERT_TRUE(en_pagina("document.querySelector('.caja__tabla tbody tr') && " + en_codigo, 600))
                    << programa_->todo();
            }
            std::this_thread::sleep_for(300ms);
            programa_->evaluar("window.__clic = undefined; window.__efecto = undefined;"
                               " window.addEventListener('click', () => window.__clic = performance.now(),"
                               " {capture: true, once: true});"
                               " const m = new MutationObserver(() => { if (window.__clic === undefined ||"
                               " !document.querySelector(" + nlohmann::json(c.efecto).dump() + ")) return;"
                               " m.disconnect(); requestAnimationFrame(() => window.__efecto = performance.now()); });"
                               " m.observe(document.body, {subtree: true, childList: true}); return 1");
            std::vector<std::string> pasos = {"key", c.tecla, "sleep", std::to_string(ms / 1000.0)};
            const auto pulsar = clic(c.boton);
            pasos.insert(pasos.end(), pulsar.begin(), pulsar.end());
            xdotool(pasos);
            ASSERT_TRUE(en_pagina("window.__efecto !== undefined", 600)) << c.boton << " " << ms << programa_->todo();
            const double t = std::stod(programa_->evaluar("return String(window.__efecto - window.__clic)").substr(1));
            tiempos.push_back(t);
            EXPECT_LT(t, 1000) << c.boton << ", " << ms << " ms after the key";
            if (c.en_cantidad) {
                EXPECT_EQ(carrito(), "\"101 2\"") << c.boton << ", " << ms;
            } else {
                EXPECT_EQ(programa_->evaluar("return document.querySelector('[role=combobox]').value"), "\"3\"")
                    << c.boton << ", " << ms;
                xdotool({"key", "Escape"});
                ASSERT_TRUE(en_pagina("!document.querySelector('.caja__pago') && " + en_codigo, 600)) << programa_->todo();
                xdotool({"key", "BackSpace"});
            }
            a_una_venta_nueva();
        }
        std::sort(tiempos.begin(), tiempos.end());
        std::printf("%s clicked after a person's key: click to effect median %.0f ms, max %.0f ms\n", c.boton,
                    tiempos[tiempos.size() / 2], tiempos.back());
    }
    // The keys of a scan typed 5 ms apart: how long after the one before each reached the page.
    const std::string hueco = programa_->evaluar(
        "const l = window.__llegadas; let h = []; for (let i = 1; i < l.length; i++)"
        " if (l[i][0] - l[i - 1][0] < 40) h.push(l[i][1] - l[i - 1][1]); h.sort((a, b) => a - b);"
        " return h.length + ' keys, median ' + h[h.length >> 1].toFixed(0) + ' ms, p99 ' +"
        " h[Math.floor(h.length * 0.99)].toFixed(0) + ' ms, max ' + h.at(-1).toFixed(0) + ' ms'");
    std::printf("a scan's keys reached the page after the one before: %s\n", hueco.c_str());
}

// The same till where the typing itself is starved: xdotool, which types for the scanner, runs
// on the program's core too, and two busy loops share it. The keys then reach the window
// spread out, as they do on a loaded till, and nothing can be told from their times.
class CajaOcupadaHastaElTeclado : public CajaOcupada {
protected:
    void SetUp() override {
        const std::string nucleo = ultimo_nucleo();
        prueba::OpcionesProceso ocupado;
        ocupado.argumentos = {"taskset", "-c", nucleo, "sh", "-c", "while :; do :; done"};
        ocupado.entorno = prueba::entorno_sin({});
        ocupado.grupo_propio = true;
        otro_bucle_.emplace(ocupado);
        lanzador_xdotool_ = {"taskset", "-c", nucleo};
        CajaOcupada::SetUp();
    }

    std::optional<prueba::ProcesoHijo> otro_bucle_;
};

// A product in the cart, then a scan, a click on the sell button 0 to 300 ms after the scan's
// Enter and the cashier's Enter, 40 times: the window hands the page the click only after the
// scan's keys, so every sale holds both products, in cash, for the exact amount. Prints each
// try, the times from the page getting the click to the frame that shows the payment, and how
// long the window held the clicks.
TEST_F(CajaOcupadaHastaElTeclado, UnClicEnVenderTrasUnEscaneoLlegaTrasSusTeclas) {
    const int demoras[] = {0, 10, 30, 50, 80, 120, 180, 240, 300, 150};
    const std::string esperada = "101 1, 102 1 | efectivo 1980 1980";
    std::vector<double> efectos;
    std::vector<int> retenciones;
    std::string esperadas;
    int exactas = 0, intentos = 0;
    for (int vuelta = 0; vuelta < 4; ++vuelta) {
        for (const int ms : demoras) {
            ++intentos;
            esperadas += esperada + "\n";
            xdotool(escaneo(agua));
            ASSERT_TRUE(en_pagina("document.querySelector('.caja__elegido')", 600)) << programa_->todo();
            xdotool({"key", "Return"});
            ASSERT_TRUE(en_pagina("document.querySelector('.caja__tabla tbody tr') && " + en_codigo, 600))
                << programa_->todo();
            const int antes = cuenta_ventas();
            programa_->evaluar("window.__clic = undefined; window.__efecto = undefined;"
                               " window.addEventListener('mousedown', () => window.__clic = performance.now(),"
                               " {capture: true, once: true});"
                               " const m = new MutationObserver(() => { if (window.__clic === undefined ||"
                               " !document.querySelector('.caja__pago')) return; m.disconnect();"
                               " requestAnimationFrame(() => window.__efecto = performance.now()); });"
                               " m.observe(document.body, {subtree: true, childList: true}); return 1");
            auto pasos = escaneo(leche);
            pasos.insert(pasos.end(), {"sleep", std::to_string(ms / 1000.0)});
            const auto vender = clic("* Vender");
            pasos.insert(pasos.end(), vender.begin(), vender.end());
            pasos.insert(pasos.end(), {"sleep", "0.05", "key", "Return"});
            xdotool(pasos);
            const bool vendida = esperar_ventas(antes + 1, 30s);
            std::this_thread::sleep_for(300ms);
            std::string venta = ventas();
            venta = venta.substr(venta.rfind('\n', venta.size() - 2) + 1);
            if (!venta.empty() && venta.back() == '\n') venta.pop_back();
            const std::string efecto = programa_->evaluar(
                "return window.__efecto === undefined ? '' : String(window.__efecto - window.__clic)");
            const std::string t = nlohmann::json::parse(efecto, nullptr, false).is_string()
                                      ? nlohmann::json::parse(efecto).get<std::string>()
                                      : "";
            if (!t.empty()) efectos.push_back(std::stod(t));
            while (auto l = programa_->esperar("orden retenida ", 0ms)) retenciones.push_back(std::stoi(l->substr(15)));
            const bool exacta = vendida && cuenta_ventas() == antes + 1 && venta == esperada;
            exactas += exacta;
            std::printf("try %d: click %d ms after the scan's Enter: %s; click to payment shown %s ms\n", intentos, ms,
                        exacta ? "one cash sale of both" : ("\"" + (vendida ? venta : std::string("no sale")) + "\"").c_str(),
                        t.empty() ? "-" : std::to_string(static_cast<int>(std::stod(t))).c_str());
            EXPECT_TRUE(exacta) << "try " << intentos << ", " << ms << " ms: " << carrito() << programa_->todo();
            a_una_venta_nueva();
        }
    }
    std::sort(efectos.begin(), efectos.end());
    std::sort(retenciones.begin(), retenciones.end());
    std::printf("%d of %d tries one cash sale of both products\n", exactas, intentos);
    if (!efectos.empty()) {
        std::printf("click to payment shown: median %.0f ms, max %.0f ms\n", efectos[efectos.size() / 2], efectos.back());
    }
    if (!retenciones.empty()) {
        std::printf("clicks the window held until the page had the keys: %zu, median %d ms, max %d ms\n",
                    retenciones.size(), retenciones[retenciones.size() / 2], retenciones.back());
    }
    EXPECT_EQ(ventas(), esperadas);
}

// A private session bus for the launches, as a desktop session has one. It activates no
// services: nothing but the programs ever talks on it.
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

// The program open on a shared desktop, its window active, then another program's window
// in front of it, as a cashier who went to another program and then back to the menu.
class OtraVez : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus_.direccion().empty());
        primero_.emplace(ProgramaEnXvfb::EnPantallaDada{false}, dir_.ruta(), con_bus());
        ASSERT_TRUE(primero_->esperar("cargada app://localhost/index.html")) << primero_->todo();
        // Settled: the page asked the core its first question, and the main loop answers a script.
        ASSERT_TRUE(primero_->esperar("puente listar_usuarios ok")) << primero_->todo();
        ASSERT_EQ(primero_->evaluar("return 1"), "1");
        ASSERT_TRUE(escritorio_.esperar_activa("", true)) << "no window is active";
        ventana_ = escritorio_.activa();
        ASSERT_EQ(escritorio_.ventana(ventana_), "\"Mercavanti POS\" 1280x800");
        otra_.emplace(opciones_otra());
        ASSERT_TRUE(escritorio_.esperar_activa(ventana_, true)) << "the other window never came in front";
    }

    void TearDown() override {
        if (!primero_) return;
        // The first one still serves its page, and nothing of it changed.
        EXPECT_EQ(primero_->evaluar("return await window.__POS_PUENTE__.invocar('hay_usuarios', {})"), "false");
        EXPECT_EQ(primero_->cerrar(), 0);
    }

    std::vector<std::string> con_bus() const {
        // No accessibility bus: it would start services of its own on this one.
        return escritorio_.variables({"DBUS_SESSION_BUS_ADDRESS=" + bus_.direccion(), "NO_AT_BRIDGE=1"});
    }

    prueba::OpcionesProceso opciones_otra() const {
        prueba::OpcionesProceso o;
        o.argumentos = {"xmessage", "-name", "otra", "Otro programa"};
        o.entorno = escritorio_.entorno();
        return o;
    }

    Escritorio escritorio_;
    BusDeSesion bus_;
    prueba::DirectorioTemporal dir_;
    std::optional<ProgramaEnXvfb> primero_;
    std::optional<prueba::ProcesoHijo> otra_;
    std::string ventana_;  // the first one's window
};

// A second launch hands "activate" to the first one over the session bus and ends by itself;
// the first one's window comes back in front with the focus. It takes about half a second on
// an idle machine; the bound here only tells a launch that ends from one that stays open, and
// holds on a loaded one.
TEST_F(OtraVez, LaSegundaVezTraeLaPrimeraVentanaAlFrente) {
    const auto inicio = std::chrono::steady_clock::now();
    ProgramaEnXvfb segundo(ProgramaEnXvfb::EnPantallaDada{true}, dir_.ruta(), con_bus());
    const int codigo = segundo.cerrar_y_esperar(15s);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
    EXPECT_EQ(codigo, 0) << segundo.errores();
    RecordProperty("segunda_vez_ms", static_cast<int>(ms.count()));
    std::printf("second launch ended in %lld ms\n", static_cast<long long>(ms.count()));
    EXPECT_TRUE(primero_->esperar("activada otra vez", 10s)) << primero_->todo();
    EXPECT_TRUE(escritorio_.esperar_activa(ventana_)) << "active: " << escritorio_.activa();
    EXPECT_FALSE(segundo.esperar("cargada", 0s)) << segundo.todo();
}

// With no session bus to reach the first one, the second says why it will not open, in a
// small window of its own and on standard error, and ends 1 once the cashier closes it.
TEST_F(OtraVez, SinBusDeSesionLaSegundaVezLoDiceEnUnaVentana) {
    ProgramaEnXvfb segundo(
        ProgramaEnXvfb::EnPantallaDada{true}, dir_.ruta(),
        escritorio_.variables({"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus", "NO_AT_BRIDGE=1"}));
    ASSERT_TRUE(segundo.esperar("aviso mostrado")) << segundo.todo();
    // In front, the notice: neither the other program's window nor the first one's.
    ASSERT_TRUE(escritorio_.esperar_activa(ventana_, true));
    const std::string aviso = escritorio_.activa();
    EXPECT_TRUE(escritorio_.ventana(aviso).rfind("\"Mercavanti POS\" ", 0) == 0) << escritorio_.ventana(aviso);
    EXPECT_NE(escritorio_.ventana(aviso), escritorio_.ventana(ventana_));
    EXPECT_FALSE(segundo.esperar("cargada", 0s)) << segundo.todo();

    EXPECT_EQ(segundo.cerrar_y_esperar(20s), 1);
    const std::string errores = segundo.errores();
    EXPECT_NE(errores.find("Failed to setup app: error encountered during setup hook: Mercavanti POS ya está abierto "
                           "en esta caja (carpeta de datos " +
                           (dir_.ruta() / "com.mercavanti.pos").string() + "); ciérralo antes de abrirlo otra vez"),
              std::string::npos)
        << errores;
}


// The back office and the sale screen's dialogs in the same busy window, pressed by a hand that
// presses twice: xdotool clicks twice at a button's middle, 150 ms apart, or once and again a
// second later. The forms are filled through the page; the presses are the display server's.
class CajaOcupadaDobleClic : public CajaOcupada {
protected:
    // The page's element that `js` yields (an expression over `b`, each button shown), or none.
    std::string centro(const std::string& predicado) {
        const std::string donde = programa_->evaluar(
            "const b = [...document.querySelectorAll('button')].find((b) => b.getClientRects().length > 0 && (" + predicado +
            ")); if (!b) return ''; b.scrollIntoView({block: 'nearest'}); const r = b.getBoundingClientRect();"
            " return Math.round(r.x + r.width / 2) + ' ' + Math.round(r.y + r.height / 2)");
        return nlohmann::json::parse(donde).get<std::string>();
    }

    // Two presses at the middle of the button whose shown text is `texto`, `pausa` apart.
    void pulsar_dos_veces(const std::string& texto, const char* pausa) {
        const std::string xy = centro("b.innerText.trim().replace(/\\s+/g, ' ') === " + nlohmann::json(texto).dump());
        ASSERT_FALSE(xy.empty()) << "no button " << texto << programa_->todo();
        const auto espacio = xy.find(' ');
        xdotool({"mousemove", "--window", ventana_, xy.substr(0, espacio), xy.substr(espacio + 1), "click", "1", "sleep",
                 pausa, "click", "1"});
    }
    void doble_clic(const std::string& texto) { pulsar_dos_veces(texto, "0.15"); }
    void clic_y_otro_tras_un_segundo(const std::string& texto) { pulsar_dos_veces(texto, "1"); }

    // The shown text of the button that starts so, or "" when none shows.
    std::string rotulo(const std::string& comienzo) {
        return nlohmann::json::parse(
                   programa_->evaluar("const b = [...document.querySelectorAll('button')].find((b) => b.getClientRects().length > 0"
                                      " && b.innerText.trim().startsWith(" + nlohmann::json(comienzo).dump() +
                                      ")); return b ? b.innerText.trim().replace(/\\s+/g, ' ') : ''"))
            .get<std::string>();
    }

    std::string consultar(const std::string& sql) {
        const std::string db = (dir_.ruta() / "com.mercavanti.pos" / "pos.db").string();
        std::string s = salida_de({"sqlite3", "-readonly", db, sql}, prueba::entorno_sin({}));
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }

    bool esperar_consulta(const std::string& sql, const std::string& valor, std::chrono::milliseconds espera = 30s) {
        const auto limite = std::chrono::steady_clock::now() + espera;
        while (consultar(sql) != valor) {
            if (std::chrono::steady_clock::now() > limite) return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    // Gives the field that `etiqueta` names the value, as typing it would.
    void llenar(const std::string& etiqueta, const std::string& valor) {
        const std::string r = programa_->evaluar(
            "const t = " + nlohmann::json(etiqueta).dump() + "; const e = [...document.querySelectorAll('input, select')].find((e) =>"
            " e.getAttribute('aria-label') === t || [...(e.labels ?? [])].some((l) =>"
            " (l.querySelector('.campo__etiqueta') ?? l).textContent.trim() === t)); if (!e) return 0;"
            " Object.getOwnPropertyDescriptor(Object.getPrototypeOf(e), 'value').set.call(e, " + nlohmann::json(valor).dump() +
            "); e.dispatchEvent(new Event(e.tagName === 'SELECT' ? 'change' : 'input', {bubbles: true})); e.focus(); return 1");
        ASSERT_EQ(r, "1") << "no field " << etiqueta;
    }

    // Home, from a back-office screen or the sale screen.
    void a_inicio() {
        const std::string inicio = "/^(Buenos días|Buenas tardes|Buenas noches), /.test(document.querySelector('h1')?.innerText ?? '')";
        for (int i = 0; i < 4 && !en_pagina(inicio, 10); ++i) {
            xdotool({"key", en_pagina(en_codigo, 1) ? "alt+i" : "Escape"});
        }
        ASSERT_TRUE(en_pagina(inicio)) << programa_->todo();
    }

    const std::string refusals = "[...document.querySelectorAll('.aviso--error')].map((e) => e.innerText).join(' | ')";
    const std::string exito = "document.querySelector('.aviso--exito')?.innerText ?? ''";
};

// A double click on a step that asks for a second press only arms it: nothing is recorded; a
// press a second after the first confirms. A double click on a create or save button with its
// form filled records one row, and its success stays with no refusal beside it. One program
// start for every case.
TEST_F(CajaOcupadaDobleClic, UnDobleClicNoConfirmaNiBorraElExito) {
    // A sale to return; it opens the shift to close.
    xdotool(escaneo(agua));
    ASSERT_TRUE(en_pagina("document.querySelector('.caja__elegido')", 600)) << programa_->todo();
    xdotool({"key", "Return"});
    ASSERT_TRUE(en_pagina("document.querySelector('.caja__tabla tbody tr') && " + en_codigo, 600)) << programa_->todo();
    xdotool({"key", "F12"});
    ASSERT_TRUE(en_pagina(en_paga_con)) << programa_->todo();
    xdotool({"key", "Return"});
    ASSERT_TRUE(esperar_ventas(1, 60s)) << programa_->todo();
    ASSERT_TRUE(en_pagina(en_codigo, 600)) << programa_->todo();

    struct Paso {
        const char* nombre;
        std::function<void()> abrir;
        const char* boton;
        const char* armado;
        std::string hechos;  // SQL: how many were confirmed
    };
    const Paso pasos[] = {
        {"the return",
         [&] {
             xdotool({"key", "alt+u"});
             ASSERT_TRUE(en_pagina("document.querySelector('.ventas__lista button')", 300)) << programa_->todo();
             xdotool({"key", "Return"});
             ASSERT_TRUE(en_pagina("[...document.querySelectorAll('button')].some((b) => b.innerText.trim() === 'Devolver todo')"))
                 << programa_->todo();
             programa_->evaluar("[...document.querySelectorAll('button')].find((b) => b.innerText.trim() === 'Devolver todo')"
                                ".click(); return 1");
             ASSERT_TRUE(en_pagina("!document.querySelector('.dialogo--ventas button.boton')?.disabled")) << programa_->todo();
         },
         "Registrar devolución", "Confirmar devolución", "SELECT count(*) FROM ventas WHERE tipo = 'devolucion'"},
        {"the shift close",
         [&] {
             a_inicio();
             xdotool({"key", "1"});
             ASSERT_TRUE(en_pagina(en_codigo)) << programa_->todo();
             xdotool({"key", "alt+z"});
             ASSERT_TRUE(en_pagina("document.querySelector('h1')?.innerText === 'ARQUEO DE CAJA'")) << programa_->todo();
             ASSERT_TRUE(en_pagina("[...document.querySelectorAll('button')].some((b) => b.innerText.trim() === 'Cerrar turno')"))
                 << programa_->todo();
         },
         "Cerrar turno", "Confirmar cierre del turno 1", "SELECT count(*) FROM turnos WHERE cerrado_en IS NOT NULL"},
        {"the count close",
         [&] {
             a_inicio();
             xdotool({"key", "i"});
             ASSERT_TRUE(en_pagina("[...document.querySelectorAll('button')].some((b) => b.innerText.trim() ==="
                                   " 'Empezar inventario general')"))
                 << programa_->todo();
             programa_->evaluar("[...document.querySelectorAll('button')].find((b) => b.innerText.trim() ==="
                                " 'Empezar inventario general').click(); return 1");
             ASSERT_TRUE(en_pagina("[...document.querySelectorAll('button')].some((b) => b.innerText.trim() === 'Cerrar inventario')"))
                 << programa_->todo();
         },
         "Cerrar inventario", "Sí, cerrar y ajustar", "SELECT count(*) FROM inventarios WHERE cerrado_en IS NOT NULL"},
    };
    for (const auto& p : pasos) {
        p.abrir();
        if (HasFatalFailure()) return;
        doble_clic(p.boton);
        EXPECT_TRUE(en_pagina("[...document.querySelectorAll('button')].some((b) => b.innerText.trim() === " +
                              nlohmann::json(p.armado).dump() + ")"))
            << p.nombre << ": " << programa_->todo();
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(consultar(p.hechos), "0") << p.nombre << " confirmed by a double click";
        EXPECT_EQ(rotulo(p.armado), p.armado) << p.nombre;
        xdotool({"key", "Escape"});
        ASSERT_TRUE(en_pagina("[...document.querySelectorAll('button')].some((b) => b.innerText.trim() === " +
                              nlohmann::json(p.boton).dump() + ")"))
            << p.nombre << programa_->todo();
        clic_y_otro_tras_un_segundo(p.boton);
        EXPECT_TRUE(esperar_consulta(p.hechos, "1")) << p.nombre << " not confirmed a second later" << programa_->todo();
    }

    struct Guardado {
        const char* nombre;
        const char* tecla;
        std::function<void()> llenar_formulario;
        const char* boton;
        std::string filas;
        const char* exito;
    };
    const Guardado guardados[] = {
        {"a purchase", "7",
         [&] {
             llenar("Nuevo proveedor", "Distribuidora Sur");
             xdotool({"key", "Return"});
             ASSERT_TRUE(en_pagina("document.querySelector('#compras-proveedor option:checked')?.textContent === 'Distribuidora Sur'"))
                 << programa_->todo();
             llenar("Agregar producto (código, lector o descripción)", agua.codigo);
             xdotool({"key", "Return"});
             ASSERT_TRUE(en_pagina("document.querySelector('.tabla--lineas tbody tr')")) << programa_->todo();
             llenar(std::string("Costo de ") + agua.nombre, "400");
             programa_->evaluar("[...document.querySelectorAll('input[name=pago]')][1].click(); return 1");
         },
         "F12 Registrar compra", "SELECT count(*) FROM compras", "Compra registrada por $476"},
        {"petty cash", "9",
         [&] {
             programa_->evaluar("[...document.querySelectorAll('label.opcion')].find((l) => l.textContent.trim() ==="
                                " 'Ingresar dinero').querySelector('input').click(); return 1");
             ASSERT_TRUE(en_pagina("[...document.querySelectorAll('button')].some((b) => b.innerText.trim() === 'Ingresar dinero')"))
                 << programa_->todo();
             llenar("Monto", "20000");
             llenar("Motivo", "Aporte del dueño");
         },
         "Ingresar dinero", "SELECT count(*) FROM caja_chica", "Ingresar dinero: $20.000 registrado."},
        {"a customer", "c", [&] { llenar("Nombre", "Rosa Tapia"); }, "Crear cliente", "SELECT count(*) FROM clientes",
         "Rosa Tapia quedó registrado."},
        {"a user", "4",
         [&] {
             llenar("Nombre", "Pedro Soto");
             llenar("PIN (4 a 6 números)", "2580");
         },
         "Crear usuario", "SELECT count(*) FROM usuarios WHERE nombre = 'Pedro Soto'", "Pedro Soto ya puede ingresar con su PIN."},
    };
    for (const auto& g : guardados) {
        a_inicio();
        if (HasFatalFailure()) return;
        xdotool({"key", g.tecla});
        ASSERT_TRUE(en_pagina("document.querySelector('.pantalla__titulo') && !/^(Buenos días|Buenas tardes|Buenas noches), /"
                              ".test(document.querySelector('h1')?.innerText ?? '')"))
            << g.nombre << programa_->todo();
        g.llenar_formulario();
        if (HasFatalFailure()) return;
        const std::string antes = consultar(g.filas);
        doble_clic(g.boton);
        EXPECT_TRUE(en_pagina("(" + exito + ").startsWith(" + nlohmann::json(g.exito).dump() + ")")) << g.nombre << programa_->todo();
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(consultar(g.filas), std::to_string(std::stoi(antes) + 1)) << g.nombre;
        EXPECT_EQ(programa_->evaluar("return " + refusals), "\"\"") << g.nombre << ": a refusal beside the success";
        EXPECT_TRUE(en_pagina("(" + exito + ").startsWith(" + nlohmann::json(g.exito).dump() + ")", 1)) << g.nombre;
    }
}

}  // namespace
}  // namespace pos::ventana
