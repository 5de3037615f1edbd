// The sign-in after the page's web process was killed (en_xvfb.hpp): its notice names the
// till's last document, the one with the highest folio, sale or return, whatever its stamp
// says; and the names stand where they stand on a sign-in without the notice, from the first
// frame that draws them.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ventana/en_xvfb.hpp"

namespace pos::ventana {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// An instant as the page stamps it, `dias` days from now.
std::string instante(int dias) {
    const std::time_t t = std::time(nullptr) + dias * 86400;
    std::tm utc{};
    gmtime_r(&t, &utc);
    char s[32];
    std::strftime(s, sizeof s, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
    return s;
}

constexpr const char* kAgua = "01957a3b-c000-7000-8000-000000000001";  // the fixture's first product

// A cash sale of `cantidad` of the fixture's water at $990, as the sale screen sends it.
json venta_de_agua(const std::string& id, int cantidad, const std::string& creada_en) {
    const std::int64_t total = 990LL * cantidad, neto = (total * 100 + 59) / 119;
    return {{"id", id},
            {"terminal", "CAJA01"},
            {"creadaEn", creada_en},
            {"pais", "CL"},
            {"totales", {{"total", total}, {"neto", neto}, {"iva", total - neto}, {"tasaIvaPb", 1900}}},
            {"lineas", json::array({{{"id", id + "-l"}, {"productoId", kAgua}, {"codigo", "101"},
                                     {"nombre", "Agua mineral 1,5 L"}, {"precioUnitario", 990}, {"cantidad", cantidad},
                                     {"subtotal", total}, {"lote", "sin lote"}, {"ubicacion", "bodega principal"}}})},
            {"pagos", json::array({{{"id", id + "-p"}, {"medio", "efectivo"}, {"totalDocumento", total},
                                    {"ajusteRedondeo", 0}, {"totalCobrado", total}, {"montoRecibido", total},
                                    {"vuelto", 0}}})}};
}

// One bottle of that sale back, refunded in cash, as the returns screen sends it.
json devolucion_de_agua(const std::string& id, const std::string& venta_id) {
    return {{"id", id},
            {"ventaOrigenId", venta_id},
            {"terminal", "CAJA01"},
            {"creadaEn", instante(0)},
            {"pais", "CL"},
            {"totales", {{"total", 990}, {"neto", 832}, {"iva", 158}, {"tasaIvaPb", 1900}}},
            {"lineas", json::array({{{"id", id + "-l"}, {"lineaOrigenId", venta_id + "-l"}, {"cantidad", 1},
                                     {"subtotal", 990}}})},
            {"pago", {{"id", id + "-p"}, {"medio", "efectivo"}, {"totalDocumento", 990}, {"ajusteRedondeo", 0},
                      {"totalCobrado", 990}}}};
}

class CajaOcupadaReinicio : public CajaOcupada {
protected:
    CajaOcupadaReinicio() { con_cajero_ = true; }

    std::string consultar(const std::string& sql) {
        const std::string db = (dir_.ruta() / "com.mercavanti.pos" / "pos.db").string();
        std::string s = salida_de({"sqlite3", "-readonly", db, sql}, prueba::entorno_sin({}));
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }

    // A command of the core through the window's bridge, as the page sends it (pos-ipc does not
    // open a till's data while its window is open): {"ok": answer} or {"err": text}.
    json al_nucleo(const std::string& cmd, const json& args) {
        return json::parse(programa_->evaluar("return await window.__POS_PUENTE__.invocar(" + json(cmd).dump() + ", " +
                                              args.dump() + ").then((ok) => ({ok}), (err) => ({err: String(err)}))"),
                           nullptr, false);
    }

    const std::string ficha = ".ficha";
};

// One start: the names' places on a sign-in without the notice; then the web process killed
// after a sale and its return, after a sale of 21 bottles and 21 returns of one (more than the
// last 20 documents), and at the confirming key of today's sale with one stamped a day ahead
// before it. Each time the sign-in names the document with the highest folio, and its names
// are drawn where they were, never elsewhere in any frame.
TEST_F(CajaOcupadaReinicio, ElAvisoNombraElUltimoFolioYLosNombresNoSeMueven) {
    llevar_a("inicio");
    ASSERT_FALSE(HasFatalFailure());
    xdotool({"key", "alt+s"});
    ASSERT_TRUE(en_pagina("document.querySelectorAll('.ficha').length === 2")) << programa_->todo();
    std::this_thread::sleep_for(1s);
    grabar_lugares(ficha, 500);
    const json sin_aviso = lugares_grabados();
    ASSERT_EQ(sin_aviso.size(), 2u) << sin_aviso.dump();
    ingresar();
    ASSERT_FALSE(HasFatalFailure());

    struct Caso {
        const char* que;
        std::function<void()> hacer;  // what is done before the kill, or the kill itself
        const char* documento;        // "venta" or "devolución"
    };
    bool mato = false;
    std::vector<pid_t> web;
    const Caso casos[] = {
        {"a sale and its return",
         [&] {
             const std::string venta = "01957a3b-c000-7000-8000-0000000000a1";
             json r = al_nucleo("registrar_venta", {{"venta", venta_de_agua(venta, 1, instante(0))}});
             ASSERT_TRUE(r.contains("ok")) << r.dump();
             r = al_nucleo("registrar_devolucion", {{"devolucion", devolucion_de_agua(venta + "-d", venta)}});
             ASSERT_TRUE(r.contains("ok")) << r.dump();
         },
         "devolución"},
        {"a sale of 21 bottles and 21 returns of one",
         [&] {
             const std::string venta = "01957a3b-c000-7000-8000-0000000000b0";
             json r = al_nucleo("registrar_venta", {{"venta", venta_de_agua(venta, 21, instante(0))}});
             ASSERT_TRUE(r.contains("ok")) << r.dump();
             for (int i = 1; i <= 21; ++i) {
                 char id[40];
                 std::snprintf(id, sizeof id, "01957a3b-c000-7000-8000-0000000001%02d", i);
                 r = al_nucleo("registrar_devolucion", {{"devolucion", devolucion_de_agua(id, venta)}});
                 ASSERT_TRUE(r.contains("ok")) << i << ": " << r.dump();
             }
         },
         "devolución"},
        {"a sale stamped a day ahead, then today's sale confirmed in the window",
         [&] {
             // A till whose clock was once a day ahead.
             const json r = al_nucleo("registrar_venta",
                                      {{"venta", venta_de_agua("01957a3b-c000-7000-8000-0000000000c1", 1, instante(1))}});
             ASSERT_TRUE(r.contains("ok")) << r.dump();
             const int antes = cuenta_ventas();
             xdotool(escaneo(agua));
             ASSERT_TRUE(en_pagina("document.querySelector('.caja__elegido')", 600)) << programa_->todo();
             xdotool({"key", "F12"});
             ASSERT_TRUE(en_pagina(en_paga_con)) << programa_->todo();
             web = procesos_web(programa_->pid());
             xdotool({"key", "Return"});
             // At once once pos.db has it: the page has not yet shown it.
             esperar_ventas(antes + 1, 5s);
             for (const pid_t w : web) ::kill(w, SIGKILL);
             mato = true;
         },
         "venta"},
    };
    int bien = 0;
    for (const auto& c : casos) {
        llevar_a("caja");
        ASSERT_FALSE(HasFatalFailure()) << c.que;
        mato = false;
        c.hacer();
        ASSERT_FALSE(HasFatalFailure()) << c.que;
        if (!mato) {
            web = procesos_web(programa_->pid());
            ASSERT_FALSE(web.empty());
            for (const pid_t w : web) ::kill(w, SIGKILL);
        }
        ASSERT_TRUE(programa_->esperar("cargada app://localhost/index.html", 30s)) << c.que << "\n" << programa_->todo();
        const int ya = grabar_lugares(ficha);
        ASSERT_TRUE(en_pagina("document.querySelector('.ingreso__reinicio')?.innerText.match("
                              "/registrada|Aún no hay ventas/)"))
            << c.que << "\n" << programa_->todo();
        const std::string aviso =
            json::parse(programa_->evaluar("return document.querySelector('.ingreso__reinicio').innerText.replace(/\\s+/g, ' ')"))
                .get<std::string>();
        const json dibujados = lugares_grabados();
        const std::string folio = consultar(
            "SELECT terminal || '-' || printf('%06d', max(numero)) FROM ventas WHERE terminal = 'CAJA01'");
        const std::string tipo = consultar("SELECT tipo FROM ventas WHERE terminal = 'CAJA01' ORDER BY numero DESC LIMIT 1");
        // A return's amount as the fix words it; a sale's is its total.
        const bool es_venta = c.documento == std::string("venta");
        const std::string buscado = std::string(es_venta ? "Última venta registrada: " : "Última devolución registrada: ") +
                                    folio + (es_venta ? " por $990" : " por $");
        const bool nombra = aviso.find(buscado) != std::string::npos;
        const bool quietos = dibujados == sin_aviso;
        bien += nombra && quietos;
        std::printf("%s (the last document %s, a %s): the sign-in says \"%s\"; the names drawn at %s%s, without the notice"
                    " at %s\n",
                    c.que, folio.c_str(), tipo.c_str(), aviso.c_str(), dibujados.dump().c_str(),
                    ya > 0 ? " (already there when the recording began)" : "", sin_aviso.dump().c_str());
        EXPECT_NE(aviso.find(buscado), std::string::npos) << c.que << ": " << aviso << "; wanted " << buscado;
        EXPECT_EQ(dibujados, sin_aviso) << c.que;
        ingresar();
        ASSERT_FALSE(HasFatalFailure()) << c.que;
    }
    std::printf("%d of %zu restarts named the last folio with the names held still\n", bien, std::size(casos));
}

}  // namespace
}  // namespace pos::ventana
