// The synchronisation worker inside pos-ipc against the fake cloud, as a till sees it: the
// backlog drains in batches, the back-off after refusals, the status the sale screen shows,
// usage summaries, and a soak of sales while the network fails.

#include <gtest/gtest.h>

#include <mutex>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "almacen/bandeja.hpp"
#include "almacen/base.hpp"
#include "almacen/preparar.hpp"
#include "apoyo/ipc.hpp"
#include "apoyo/nube_falsa.hpp"
#include "apoyo/temporal.hpp"

namespace pos {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using prueba::NubeFalsa;
namespace fs = std::filesystem;

// Gives fractional seconds, so 5250 ms comes out as 5.25 and the gaps between requests can be
// compared with a tolerance.
double segundos(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One loaf of 665, paid in cash.
json venta(const std::string& id, const std::string& creada_en) {
    // The amounts agree with each other: 559 + 106 = 665, and 665 received against 665 charged
    // leaves no change. Line and payment ids are built from the sale's id, so sales with different
    // ids share none. The product is the one preparar() inserts.
    return {{"id", id}, {"terminal", "CAJA01"}, {"creadaEn", creada_en}, {"pais", "CL"},
            {"totales", {{"total", 665}, {"neto", 559}, {"iva", 106}, {"tasaIvaPb", 1900}}},
            {"lineas", json::array({{{"id", id + "-l"}, {"productoId", "p1"}, {"codigo", "780001"}, {"nombre", "Pan"},
                                     {"precioUnitario", 665}, {"cantidad", 1}, {"subtotal", 665},
                                     {"lote", "sin lote"}, {"ubicacion", "bodega principal"}}})},
            {"pagos", json::array({{{"id", id + "-p"}, {"medio", "efectivo"}, {"totalDocumento", 665},
                                    {"ajusteRedondeo", 0}, {"totalCobrado", 665}, {"montoRecibido", 665}, {"vuelto", 0}}})}};
}

// Each test gets a new fixture, so the cloud's record of requests and the data directory start
// empty. Tests call preparar() before they start the till, which then finds its database in place.
// The till is a local of the test body and ends before the cloud and directory it uses are
// destroyed.
class NubeIpc : public ::testing::Test {
protected:
    // A till with one product and `pendientes` events already waiting in its outbox.
    fs::path preparar(const prueba::DirectorioTemporal& xdg, int pendientes = 0) {
        const fs::path ruta = xdg.ruta() / "com.mercavanti.pos" / "pos.db";
        // SQLite creates a missing database file but not the folders above it.
        fs::create_directories(ruta.parent_path());
        // Errors are thrown because the ASSERT macros need a function that returns void; an
        // exception thrown here still fails the test.
        auto b = almacen::Base::abrir(ruta.string());
        if (!b) throw std::runtime_error(b.error());
        if (auto r = almacen::preparar_base(*b); !r) throw std::runtime_error(r.error());
        // The stock layer carries the same product, lot and location that the line of venta()
        // names. Its cost works out at 400000000 / 1000000 = 400 for each unit of quantity.
        if (auto r = b->ejecutar_lote(
                "INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES ('p1', '780001', 'Pan', 665);"
                "INSERT INTO capas_costo (id, producto_id, origen, documento_id, creada_en, lote, ubicacion,"
                " cantidad_restante, costo_restante) VALUES ('capa-1', 'p1', 'compra', 'c1', '2025-01-01T00:00:00.000Z',"
                " 'sin lote', 'bodega principal', 1000000, 400000000);");
            !r) {
            throw std::runtime_error(r.error());
        }
        // Events are one second apart in the order they are queued, so event 249 is stamped
        // 12:04:09. The minutes field stays a valid time for up to 3600 events. The number in the
        // body lets a test tell which event arrived where.
        for (int i = 0; i < pendientes; ++i) {
            char instante[32];
            std::snprintf(instante, sizeof instante, "2025-03-07T12:%02d:%02d.000Z", i / 60, i % 60);
            if (auto r = almacen::encolar_evento(*b, "caja.movimiento", 1, "CAJA01", instante, json{{"n", i}}); !r) {
                throw std::runtime_error(r.error());
            }
        }
        // The path is returned for tests that later open the till's database themselves.
        return ruta;
    }

    prueba::OpcionesIpc opciones(const prueba::DirectorioTemporal& xdg, bool con_credencial,
                                 std::map<std::string, std::string> extra = {}) {
        auto entorno = prueba::EntornoNube::variables();
        // The address ends in a slash while the tests expect "/api/v1/eventos", so the till must
        // join the two without doubling it.
        entorno["MERCAVANTI_API_URL"] = nube.url() + "/api/";
        if (con_credencial) entorno["MERCAVANTI_CREDENCIAL"] = "secreto";
        // Applied last, so an entry in `extra` replaces one of the same name set above.
        for (auto& [k, v] : extra) entorno[k] = v;
        return prueba::OpcionesIpc{xdg.ruta(), std::move(entorno), {}, true};
    }

    static json estado(prueba::ProcesoIpc& p) {
        const json r = p.pedir("estado_sincronizacion");
        EXPECT_TRUE(r.contains("ok")) << r.dump();
        // A reply without "ok" has already been reported as a failure; the caller then gets a null
        // value.
        return r.value("ok", json());
    }

    NubeFalsa nube;
    prueba::DirectorioTemporal xdg;
};

TEST_F(NubeIpc, UnAtrasoDe250SaleEnLotesDe100_100Y50) {
    preparar(xdg, 250);
    prueba::ProcesoIpc p(opciones(xdg, true));
    ASSERT_TRUE(nube.esperar_peticiones(3, 10s));
    auto ps = nube.peticiones();
    // Fatal on a mismatch, because the checks below index three requests.
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_EQ(ps[0].ids().size(), 100u);
    EXPECT_EQ(ps[1].ids().size(), 100u);
    EXPECT_EQ(ps[2].ids().size(), 50u);
    // A full batch must be followed by the next at once. A pause of several seconds between
    // batches, as after a refusal, would break this limit.
    EXPECT_LT(segundos(ps[2].llegada - ps[0].llegada), 1.0);
    for (const auto& q : ps) {
        EXPECT_EQ(q.ruta, "/api/v1/eventos");
        EXPECT_EQ(q.cabecera("Authorization"), "Bearer secreto");
    }
    // Oldest first and each event once.
    std::vector<std::string> todos;
    for (const auto& q : ps) {
        for (const auto& id : q.ids()) todos.push_back(id);
    }
    // The three batches add up to 250 ids, so 250 distinct ones means that no event was sent
    // twice.
    EXPECT_EQ(std::set<std::string>(todos.begin(), todos.end()).size(), 250u);
    // The first event of the first batch must be number 0 and the fiftieth of the third must be
    // 100 + 100 + 49 = 249, which ties the batches to the order of queueing.
    EXPECT_EQ(json::parse(ps[0].cuerpo)["eventos"][0]["cuerpo"], (json{{"n", 0}}));
    EXPECT_EQ(json::parse(ps[2].cuerpo)["eventos"][49]["cuerpo"], (json{{"n", 249}}));

    // The pause after the short batch, then a pass that finds nothing: no further request.
    std::this_thread::sleep_for(6500ms);
    EXPECT_EQ(nube.peticiones().size(), 3u);
    const json e = estado(p);
    EXPECT_EQ(e["configurada"], true);
    EXPECT_EQ(e["pendientes"], 0);
    EXPECT_EQ(e["rechazados"], 0);
    EXPECT_EQ(e["ultimoError"], nullptr);
    ASSERT_TRUE(e["ultimoEnvio"].is_string()) << e;
    // The time comes from the running till, so its exact value is unknown; 24 is the length of a
    // stamp such as 2025-03-07T12:00:00.000Z.
    EXPECT_EQ(e["ultimoEnvio"].get<std::string>().size(), 24u);
    EXPECT_EQ(p.terminar(), 0);
}

TEST_F(NubeIpc, DosRechazosDelServicioDanPausasDeCincoYDiez) {
    preparar(xdg, 3);
    // The first two requests use up these refusals. The third gets the fake's default answer,
    // which accepts, as the count of three accepted events at the end confirms.
    nube.programar({NubeFalsa::responder(503, "ocupado"), NubeFalsa::responder(503, "ocupado")});
    prueba::ProcesoIpc p(opciones(xdg, true));
    ASSERT_TRUE(nube.esperar_peticiones(1, 10s));
    // Between the failures the sale screen sees the events waiting with the failure text.
    std::this_thread::sleep_for(500ms);
    // Half a second after the first request falls well inside the 5 s pause, so the second attempt
    // has not yet changed the status.
    const json mientras = estado(p);
    EXPECT_EQ(mientras["pendientes"], 3);
    EXPECT_EQ(mientras["ultimoError"], "http status: 503");
    EXPECT_EQ(mientras["ultimoEnvio"], nullptr);

    // The two pauses take about 15 s together, which leaves 10 s to spare.
    ASSERT_TRUE(nube.esperar_peticiones(3, 25s));
    const auto ps = nube.peticiones();
    // Both gaps are measured between arrivals at the cloud, so they include the short time each
    // refused exchange took.
    const double primera = segundos(ps[1].llegada - ps[0].llegada);
    const double segunda = segundos(ps[2].llegada - ps[1].llegada);
    EXPECT_NEAR(primera, 5.0, 0.75);
    EXPECT_NEAR(segunda, 10.0, 0.75);
    // A refused batch keeps its events: the third attempt carries the same ids in the same order
    // as the first.
    EXPECT_EQ(ps[0].ids(), ps[2].ids());

    // The wait above ends when the request arrives; the till still has to read the answer and
    // update its outbox.
    std::this_thread::sleep_for(300ms);
    const json despues = estado(p);
    EXPECT_EQ(despues["pendientes"], 0);
    EXPECT_EQ(despues["ultimoError"], nullptr);
    EXPECT_TRUE(despues["ultimoEnvio"].is_string()) << despues;
    EXPECT_EQ(nube.aceptados().size(), 3u);
    EXPECT_EQ(p.terminar(), 0);
}

TEST_F(NubeIpc, SinCredencialNadaSaleYNoEstaConfigurada) {
    preparar(xdg, 2);
    prueba::ProcesoIpc p(opciones(xdg, false));
    // Selling must work without a cloud. The sale queues an event of its own, which with the two
    // prepared ones makes the three pending below.
    EXPECT_EQ(p.pedir("registrar_venta", {{"venta", venta("v1", "2025-03-07T13:00:00.000Z")}})["ok"], "CAJA01-000001");
    std::this_thread::sleep_for(2s);
    const json e = estado(p);
    // The whole object is compared, so an added or missing field fails the test as well.
    EXPECT_EQ(e, json::parse(R"({"configurada":false,"pendientes":3,"rechazados":0,"ultimoError":null,"ultimoEnvio":null})"));
    EXPECT_TRUE(nube.peticiones().empty());
    // Zero starts tells a worker that was not launched from one that is running but has nothing to
    // do.
    EXPECT_EQ(p.pedir("prueba:arranques_sincronizacion")["ok"], 0);
    EXPECT_EQ(p.terminar(), 0);
}

TEST_F(NubeIpc, VentasYResumenDeUsoLleganALaNube) {
    preparar(xdg);
    prueba::ProcesoIpc p(opciones(xdg, true, {{"POS_IPC_PRUEBA_SEGUNDO_MS", "20"}}));
    EXPECT_EQ(p.pedir("registrar_venta", {{"venta", venta("v1", "2025-03-07T13:00:01.000Z")}})["ok"], "CAJA01-000001");
    // Once the sale is up, the first summary (the pass that sent it, or an earlier one) is behind.
    ASSERT_TRUE(prueba::esperar_que([&] { return nube.aceptados().size() == 1; }, 5s));
    // Three events under two names: the summary must hold two entries, with the repeated name
    // counted twice. The sale is stamped one second later than these events, so the time checked
    // in the summary can't have come from it.
    for (const char* nombre : {"ventas.abierta", "caja.venta_registrada", "caja.venta_registrada"}) {
        EXPECT_EQ(p.pedir("registrar_evento", {{"evento", {{"nombre", nombre}, {"ocurridoEn", "2025-03-07T13:00:00.000Z"},
                                                           {"propiedades", {{"medio", "efectivo"}}}}}})["ok"],
                  nullptr);
    }
    // The next summary is due 300 s after the first.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(nube.aceptados().size(), 1u);
    // Moves the till's clock forward by 300 s instead of waiting five minutes.
    p.pedir("prueba:avanzar_reloj", {{"ms", 300000}});
    ASSERT_TRUE(prueba::esperar_que([&] { return nube.aceptados().size() == 2; }, 5s));

    // Events are filed by type, so the checks don't depend on which request carried them. Of two
    // events with the same type the later one would remain.
    std::map<std::string, json> cuerpos;
    for (const auto& q : nube.peticiones()) {
        const json cuerpo = json::parse(q.cuerpo);
        for (const auto& e : cuerpo["eventos"]) cuerpos[e["tipo"]] = e;
    }
    EXPECT_EQ(cuerpos["venta.registrada"]["cuerpo"]["id"], "v1");
    EXPECT_EQ(cuerpos["uso.resumen"]["ocurridoEn"], "2025-03-07T13:00:00.000Z");
    EXPECT_EQ(cuerpos["uso.resumen"]["terminal"], "CAJA01");
    EXPECT_EQ(cuerpos["uso.resumen"]["cuerpo"]["conteos"].size(), 2u);
    // This name comes first although it was registered after "ventas.abierta".
    EXPECT_EQ(cuerpos["uso.resumen"]["cuerpo"]["conteos"][0]["nombre"], "caja.venta_registrada");
    EXPECT_EQ(cuerpos["uso.resumen"]["cuerpo"]["conteos"][0]["cantidad"], 2);
    EXPECT_EQ(p.terminar(), 0);
}

// The 99th percentile, in milliseconds.
double p99(std::vector<double> ms) {
    // The vector is passed by value, so sorting leaves the caller's samples in their original
    // order.
    std::sort(ms.begin(), ms.end());
    // For 2000 samples the index is 1980, the lowest of the 20 slowest. The vector must not be
    // empty, since index 0 would then be out of range.
    return ms[ms.size() * 99 / 100];
}

// A cloud 40 ms away that fails one request in three in one of many ways, some of them after
// storing the batch, answers some requests late, and now and then names pending events it was
// never sent.
prueba::Guion nube_caprichosa(const fs::path& base_til) {
    // The fixed seed repeats the same series of draws on every run. Generator and mutex sit behind
    // shared pointers because the returned function copies what it captures, and all its copies
    // must draw from one series.
    auto azar = std::make_shared<std::mt19937>(18);
    auto mutex = std::make_shared<std::mutex>();
    return [=](NubeFalsa& nube, const prueba::PeticionNube& p) {
        int tirada;
        {
            // The lock covers just the draw, so requests handled at the same time don't wait for
            // each other's database read.
            std::lock_guard<std::mutex> l(*mutex);
            tirada = static_cast<int>((*azar)() % 24);
        }
        const json vacias = {{"aceptados", json::array()}, {"duplicados", json::array()}, {"rechazados", json::array()}};
        prueba::RespuestaNube r;
        r.demora = 40ms;  // a real cloud is some way off
        // Of the 24 outcomes, 0 to 5 fail without storing the batch, 6 and 7 store it and then
        // fail, 8 adds ids from outside the batch, and 20 to 23 succeed late. The rest succeed
        // after 40 ms.
        switch (tirada) {
            case 0: r.estado = 503; return r;
            case 1: r.estado = 500; r.cuerpo = "caída"; r.demora = 300ms; return r;
            // The body is a well-formed answer, so the till has to judge by the status.
            case 2: r.estado = 401; r.cuerpo = vacias.dump(); return r;
            case 3: r.cuerpo = "<html>mantenimiento</html>"; return r;
            // Valid JSON that lacks "duplicados", with the same status as a good answer.
            case 4: r.cuerpo = R"({"aceptados":[],"rechazados":[]})"; return r;
            case 5: r.cortar = true; return r;
            case 6:  // stored, and the answer is lost on the way back
                nube.guardar(p.ids());
                r.cortar = true;
                return r;
            case 7:
                nube.guardar(p.ids());
                r.estado = 502;
                return r;
            default: break;
        }
        // Ids stored by an earlier request whose answer failed come back as known and are reported
        // as duplicates. The till must count those as delivered, or they would stay pending and
        // the outbox would not drain.
        auto [nuevos, conocidos] = nube.guardar(p.ids());
        json aceptados = nuevos;
        // A till that took this list at its word would mark events as sent that the cloud does not
        // hold; the soak compares every outbox row with the cloud's log to catch that. If the
        // database can't be read, the answer is simply an ordinary one.
        if (tirada == 8) {
            // Names events still pending on the till that were not in this batch.
            auto b = almacen::Base::abrir(base_til.string());
            if (b) {
                auto f = b->filas<std::string>("SELECT id FROM outbox WHERE estado = 'pendiente' ORDER BY ocurrido_en DESC LIMIT 20");
                if (f) {
                    for (auto& [id] : *f) aceptados.push_back(id);
                }
            }
        }
        if (tirada >= 20) r.demora = 300ms;
        r.cuerpo = json{{"aceptados", aceptados}, {"duplicados", conocidos}, {"rechazados", json::array()}}.dump();
        return r;
    };
}

// Two tills side by side, one without a cloud connection and one whose worker uploads to a
// cloud that keeps failing; each sale goes to one and then the other, so that whatever else
// the machine does weighs on both figures alike.
TEST_F(NubeIpc, DosMilVentasMientrasLaRedFalla) {
    constexpr int kVentas = 2000;
    prueba::DirectorioTemporal sin_red;
    preparar(sin_red);
    const fs::path ruta = preparar(xdg);
    // Set before the till starts, so that its first upload already meets the failing cloud.
    nube.por_defecto(nube_caprichosa(ruta));
    prueba::ProcesoIpc solo(opciones(sin_red, false));
    prueba::ProcesoIpc p(opciones(xdg, true, {{"POS_IPC_PRUEBA_SEGUNDO_MS", "50"}}));

    std::vector<double> ms_sin_red, ms_con_red;
    // The sale is built before the clock starts, so the sample covers the command's round trip
    // alone. A failed ASSERT leaves just this lambda: the loop goes on, and the test is still
    // marked as failed.
    const auto vender = [](prueba::ProcesoIpc& ipc, const std::string& id, std::vector<double>& ms) {
        const json v = venta(id, "2025-03-07T13:00:00.000Z");
        const auto inicio = std::chrono::steady_clock::now();
        const json r = ipc.pedir("registrar_venta", {{"venta", v}});
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count());
        ASSERT_TRUE(r.contains("ok")) << r.dump();
    };
    const auto inicio = std::chrono::steady_clock::now();
    for (int i = 0; i < kVentas; ++i) {
        vender(solo, "s" + std::to_string(i), ms_sin_red);
        vender(p, "v" + std::to_string(i), ms_con_red);
    }
    const double duracion_ventas = segundos(std::chrono::steady_clock::now() - inicio);
    // Taken before the outbox is drained, so the printed line can tell requests made during the
    // sales from the total.
    const std::size_t peticiones_en_ventas = nube.peticiones().size();
    ASSERT_TRUE(prueba::esperar_que([&] { return estado(p)["pendientes"] == 0; }, 60s))
        << estado(p) << " tras " << nube.peticiones().size() << " peticiones";

    // Every sale's event is in the cloud's log exactly once, and no event was marked sent
    // without reaching it.
    const auto log = nube.aceptados();
    // Counts how often each id was stored, so a batch stored again after a lost answer would show
    // as 2.
    std::map<std::string, int> veces;
    for (const auto& id : log) ++veces[id];
    auto b = almacen::Base::abrir(ruta.string());
    ASSERT_TRUE(b) << b.error();
    auto filas = b->filas<std::string, std::string, std::string>("SELECT id, estado, json_extract(cuerpo, '$.id') FROM outbox");
    ASSERT_TRUE(filas) << filas.error();
    // One event per sale and nothing else in the outbox.
    ASSERT_EQ(filas->size(), static_cast<std::size_t>(kVentas));
    std::set<std::string> ventas;
    for (const auto& [id, estado_fila, venta_id] : *filas) {
        EXPECT_EQ(estado_fila, "enviado") << id;
        // An id missing from the log reads as 0 here, so an event marked as sent without arriving
        // fails just as a repeated one does.
        EXPECT_EQ(veces[id], 1) << id;
        ventas.insert(venta_id);
    }
    EXPECT_EQ(ventas.size(), static_cast<std::size_t>(kVentas));
    // Together with the check of each row, this rules out ids in the log that the outbox doesn't
    // have.
    EXPECT_EQ(log.size(), static_cast<std::size_t>(kVentas));
    const json e = estado(p);
    EXPECT_EQ(e["rechazados"], 0);
    // A later success must clear the text left by the many earlier failures.
    EXPECT_EQ(e["ultimoError"], nullptr);

    const double sin_red_p99 = p99(ms_sin_red);
    const double con_red_p99 = p99(ms_con_red);
    std::printf("registrar_venta p99: %.2f ms sin red, %.2f ms con la nube fallando; %d ventas cada una en %.1f s,"
                " %zu peticiones durante ellas, %zu en total\n",
                sin_red_p99, con_red_p99, kVentas, duracion_ventas, peticiones_en_ventas, nube.peticiones().size());
    // The limit is relative, so a slow machine raises both sides: with 4 ms for the till without a
    // cloud, the other may take up to 6 ms.
    EXPECT_LE(con_red_p99, 1.5 * sin_red_p99);
    EXPECT_EQ(p.terminar(), 0);
    EXPECT_EQ(solo.terminar(), 0);
}

// -------------------------------------------------------------------------------------
// Support requests: stored, uploaded with the other events, and the cloud's replies to them.

json solicitud(const std::string& id, const std::string& asunto) {
    return {{"id", id}, {"tipo", "soporte"}, {"asunto", asunto}, {"detalle", "No imprime"},
            {"creadaEn", "2025-03-07T10:00:00.000Z"},
            {"contexto", {{"version", "0.2.2"}, {"terminal", "CAJA01"}, {"plan", "basico"}, {"pantalla", "cuenta"}}}};
}

TEST_F(NubeIpc, SolicitudPorEnviarHastaQueLaNubeLaAcepta) {
    preparar(xdg);
    // The first upload is refused: the request must stay "por_enviar" until one is accepted.
    nube.programar({NubeFalsa::responder(503, "ocupado")});
    prueba::ProcesoIpc p(opciones(xdg, true));
    const struct {
        json solicitud;
        std::string error;
    } rechazos[] = {
        {solicitud("s0", " \u00f1u \t"), "Falta el asunto"},  // three code points
        {[] { json s = solicitud("s0", "Impresora"); s["preferencia"] = "noche"; return s; }(),
         "CHECK constraint failed: preferencia IN ('manana', 'tarde')"},
    };
    // Refusals arrive under "err" with their exact text; the second is SQLite's own message for a
    // broken CHECK constraint.
    for (const auto& r : rechazos) EXPECT_EQ(p.pedir("crear_solicitud", {{"solicitud", r.solicitud}})["err"], r.error);
    // Neither refused request may leave a row behind.
    EXPECT_EQ(p.pedir("listar_solicitudes", {{"limite", 20}})["ok"], json::array());

    // Four code points, accented ones counting as one, pass trimmed.
    EXPECT_EQ(p.pedir("crear_solicitud", {{"solicitud", solicitud("s1", "  Baño ")}})["ok"], nullptr);
    json lista = p.pedir("listar_solicitudes", {{"limite", 20}})["ok"];
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0]["asunto"], "Baño");
    EXPECT_EQ(lista[0]["estado"], "por_enviar");

    bool enviada = false;
    // Polls for up to about 15 s, which covers the 5 s pause that follows one refusal.
    for (int i = 0; i < 150 && !enviada; ++i) {
        std::this_thread::sleep_for(100ms);
        enviada = p.pedir("listar_solicitudes", {{"limite", 20}})["ok"][0]["estado"] == "enviada";
    }
    EXPECT_TRUE(enviada);
    const auto aceptados = nube.aceptados();
    // The last request is the one that was accepted; its first event must be in the cloud's log
    // once, with the refused attempt adding nothing.
    EXPECT_EQ(std::count(aceptados.begin(), aceptados.end(),
                         json::parse(nube.peticiones().back().cuerpo)["eventos"][0]["id"].get<std::string>()),
              1);
    EXPECT_EQ(p.terminar(), 0);
}

TEST_F(NubeIpc, RespuestasDeLaNubeASusSolicitudes) {
    preparar(xdg);
    // GETs of the replies are answered from `respuesta`; the uploads as the service does.
    std::mutex m;
    prueba::RespuestaNube respuesta;
    // The handler runs while the test replaces `respuesta`, so both sides take the mutex. Other
    // routes keep the normal accepting answer and the worker's uploads go on undisturbed.
    nube.por_defecto([&](NubeFalsa& n, const prueba::PeticionNube& q) {
        if (q.ruta != "/api/v1/solicitudes") return NubeFalsa::aceptar()(n, q);
        std::lock_guard<std::mutex> l(m);
        return respuesta;
    });
    prueba::ProcesoIpc p(opciones(xdg, true));
    // With status 200, whatever "solicitudes" holds is passed on unchanged, markup and plain
    // strings included, and JSON without that key gives null. An error status, text that is not
    // JSON, or arrays nested 5000 deep give an empty list.
    const struct {
        int estado;
        std::string cuerpo;
        json esperado;
    } casos[] = {
        {200, R"({"solicitudes":[{"id":"s1","mensajes":[{"texto":"<b>hola</b>","autor":"Ana"}],"estado":"en_curso"}]})",
         json::parse(R"([{"estado":"en_curso","id":"s1","mensajes":[{"autor":"Ana","texto":"<b>hola</b>"}]}])")},
        {200, R"({"otra":1})", nullptr},
        {200, R"({"solicitudes":"lo que venga"})", "lo que venga"},
        {200, "[1,2]", nullptr},
        {500, R"({"solicitudes":[1]})", json::array()},
        {401, "no", json::array()},
        {200, "no es json", json::array()},
        {200, std::string(5000, '[') + std::string(5000, ']'), json::array()},
    };
    for (const auto& c : casos) {
        {
            std::lock_guard<std::mutex> l(m);
            respuesta = prueba::RespuestaNube{c.estado, c.cuerpo};
        }
        // The failure message is cut to 60 characters because the nested case is 10000 long.
        EXPECT_EQ(p.pedir("solicitudes_nube")["ok"], c.esperado) << c.cuerpo.substr(0, 60);
    }
    // The compact answer keeps every object's keys in ascending order.
    {
        std::lock_guard<std::mutex> l(m);
        respuesta = prueba::RespuestaNube{200, R"({"solicitudes":[{"z":1,"a":{"y":2,"b":3}}]})"};
    }
    // Sent and read as raw text, since comparing parsed objects would not notice the order of the
    // keys.
    p.enviar(R"({"id":"orden","cmd":"solicitudes_nube","args":{}})");
    EXPECT_EQ(p.leer_linea(), R"({"id":"orden","ok":[{"a":{"b":3,"y":2},"z":1}]})");
    for (const auto& q : nube.peticiones()) {
        if (q.ruta == "/api/v1/solicitudes") EXPECT_EQ(q.cabecera("Authorization"), "Bearer secreto");
    }

    // A cloud that never answers is given up at 20 s, and the till goes on meanwhile.
    {
        std::lock_guard<std::mutex> l(m);
        respuesta = prueba::RespuestaNube{200, R"({"solicitudes":[]})", {}, 30s};
    }
    const auto inicio = std::chrono::steady_clock::now();
    // Sent without waiting for its answer. The next command must be answered first, within 2 s,
    // which leaves the slow reply as the next line to read.
    p.enviar(R"({"id":"lenta","cmd":"solicitudes_nube","args":{}})");
    EXPECT_EQ(p.pedir("hay_usuarios")["ok"], false);
    EXPECT_LT(segundos(std::chrono::steady_clock::now() - inicio), 2.0);
    EXPECT_EQ(p.leer_linea(25s), R"({"id":"lenta","ok":[]})");
    const double tardo = segundos(std::chrono::steady_clock::now() - inicio);
    // The cloud would answer with the same empty list after 30 s, so it is the time, between 19
    // and 23 s, that shows the till gave up by itself.
    EXPECT_GT(tardo, 19.0);
    EXPECT_LT(tardo, 23.0);
    EXPECT_EQ(p.terminar(), 0);
}

TEST_F(NubeIpc, SinConexionLasRespuestasSonVaciasSinPedirNada) {
    preparar(xdg);
    auto o = opciones(xdg, false);
    // No remote-help tool on this machine: both identifiers null, at once.
    o.entorno["PATH"] = xdg.ruta().string();
    prueba::ProcesoIpc p(o);
    EXPECT_EQ(p.pedir("solicitudes_nube")["ok"], json::array());
    EXPECT_EQ(p.pedir("ayuda_remota")["ok"], (json{{"teamviewer", nullptr}, {"rustdesk", nullptr}}));
    // The one product is the loaf inserted by preparar().
    EXPECT_EQ(p.pedir("progreso_primeros_pasos")["ok"],
              json::parse(R"({"productos":1,"ventas":0,"turnosCerrados":0,"usuarios":0,"oculto":false})"));
    EXPECT_EQ(p.pedir("ocultar_primeros_pasos", {{"oculto", true}})["ok"], nullptr);
    EXPECT_EQ(p.pedir("progreso_primeros_pasos")["ok"]["oculto"], true);
    EXPECT_EQ(p.terminar(), 0);
    // Checked after the till has ended, so a request made while closing would count too.
    EXPECT_TRUE(nube.peticiones().empty());
}

}  // namespace
}  // namespace pos
