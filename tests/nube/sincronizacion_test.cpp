// The worker's passes with its clock, its sleep and its HTTPS client replaced: the back-off
// sequence, the batches, the 300-second summary and a broken database lock, without waiting.

#include "nube/sincronizacion.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <future>

#include "almacen/bandeja.hpp"
#include "apoyo/estado.hpp"
#include "apoyo/reloj_falso.hpp"

namespace pos {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Sleeps by moving the fake clock, and remembers each pause.
class PausaFalsa final : public Pausa {
public:
    // Installs itself as the pause in use for as long as it lives, which is how workers that are
    // never handed this object still sleep through it. The destructor withdraws the pointer before
    // the object is gone.
    explicit PausaFalsa(prueba::RelojFalso& reloj) : reloj_(reloj) { fijar_pausa(this); }
    ~PausaFalsa() override { fijar_pausa(nullptr); }
    // Moving the clock makes a pause count towards the 300 seconds between summaries, so tests can
    // measure time in passes.
    void dormir(std::chrono::seconds d) override {
        pausas.push_back(d.count());
        reloj_.avanzar(d);
    }
    std::vector<std::int64_t> pausas;

private:
    prueba::RelojFalso& reloj_;
};

// Answers each upload from a script ('F' fails, 'A' accepts the batch, 'N' accepts none of it)
// and checks, from another thread, that nobody holds the database lock meanwhile.
class ClienteGuion final : public ClienteHttps {
public:
    explicit ClienteGuion(Estado& estado) : estado_(estado) {}
    Resultado<RespuestaHttp> obtener(const std::string& url, const Progreso*) override { return fallo("no " + url); }
    Resultado<RespuestaHttp> pedir(const PeticionHttps& p) override {
        // The get() waits for the other thread, and whatever lock the attempt took is released
        // when the lambda returns, so the probe itself never keeps the database busy.
        const bool libre = std::async(std::launch::async, [this] { return estado_.base.intentar_tomar().has_value(); }).get();
        if (!libre) base_tomada_en_peticion = true;
        std::vector<std::string> ids;
        const json cuerpo = json::parse(*p.cuerpo);
        for (const auto& e : cuerpo["eventos"]) ids.push_back(e["id"]);
        lotes.push_back(ids);
        // With the script used up every upload is accepted, so a test only has to script its
        // failures.
        const char paso = guion.empty() ? 'A' : guion.front();
        if (!guion.empty()) guion.pop_front();
        if (paso == 'F') return RespuestaHttp{503, ""};
        // An accepted batch is answered with the very ids it carried. For 'N' all three lists are
        // empty: the request succeeds, yet no row is settled and the same rows go out again.
        json r = {{"aceptados", paso == 'A' ? json(ids) : json::array()}, {"duplicados", json::array()},
                  {"rechazados", json::array()}};
        return RespuestaHttp{200, r.dump()};
    }

    std::deque<char> guion;
    std::vector<std::vector<std::string>> lotes;
    bool base_tomada_en_peticion = false;

private:
    Estado& estado_;
};

class Trabajador : public ::testing::Test {
protected:
    // The counter carries on between calls, so later events always get later instants, one second
    // apart: the 61st is stamped 12:01:00. After 3600 events the instants would repeat.
    void encolar(int n) {
        auto base = p.base();
        for (int i = 0; i < n; ++i) {
            char instante[32];
            std::snprintf(instante, sizeof instante, "2025-03-07T12:%02d:%02d.000Z", (contador_ / 60) % 60, contador_ % 60);
            ++contador_;
            ASSERT_TRUE(almacen::encolar_evento(*base, "venta.registrada", 1, "CAJA01", instante, json{{"n", contador_}}));
        }
    }
    // Throws because ASSERT_* cannot be used in a function that returns a value; a failing query
    // still ends the test.
    std::int64_t numero(const std::string& sql) {
        auto base = p.base();
        auto v = base->valor<std::int64_t>(sql);
        if (!v) throw std::runtime_error(v.error());
        return *v;
    }
    void pasadas(int n) {
        for (int i = 0; i < n; ++i) trabajador.pasada();
    }
    std::vector<std::size_t> tamanos() const {
        std::vector<std::size_t> v;
        for (const auto& l : cliente.lotes) v.push_back(l.size());
        return v;
    }

    // Declaration order is construction order: the pause needs the clock, the client needs the
    // state, and the worker needs both state and client. Destruction runs backwards, so the worker
    // goes first.
    prueba::RelojFalso reloj;
    PausaFalsa pausa{reloj};
    prueba::EstadoPrueba p;
    ClienteGuion cliente{p.estado()};
    TrabajadorSincronizacion trabajador{p.estado(), ConexionNube{"https://nube.ejemplo", "secreto"}, cliente};
    int contador_ = 0;
};

TEST(PausaTrasFallo, DoblaDesdeCincoHastaTrescientos) {
    // Five doubled five times is 160; the next step would be 320 and is cut to 300. The largest
    // count is tried as well, since doubling that many times would overflow without a limit.
    const std::int64_t esperadas[] = {5, 10, 20, 40, 80, 160, 300, 300, 300};
    for (std::uint32_t n = 0; n < std::size(esperadas); ++n) EXPECT_EQ(pausa_tras_fallo(n).count(), esperadas[n]) << n;
    EXPECT_EQ(pausa_tras_fallo(std::numeric_limits<std::uint32_t>::max()).count(), 300);
}

// Each row: pending events at start, the script of the uploads, and per pass the pause that
// follows it (0: none) and the size of the batch sent.
TEST_F(Trabajador, PausasYLotesPorPasada) {
    struct Caso {
        const char* nombre;
        int pendientes;
        std::string guion;
        std::vector<std::int64_t> pausas;
        std::vector<std::size_t> lotes;
    };
    // A batch holds at most 100 events, and only a full batch that succeeds is followed by no
    // pause. With 250 events the passes send 100, 100 and 50, and the fourth finds nothing, hence
    // four pauses but three batches. In the first row the 'N' answer resets the back-off although
    // nothing was accepted, so the failure after it waits 5 again, not 300.
    const Caso casos[] = {
        {"nube caida: 5, 10, 20 ... 300, 300; un exito reinicia", 3, "FFFFFFFFNF",
         {5, 10, 20, 40, 80, 160, 300, 300, 5, 5}, std::vector<std::size_t>(10, 3)},
        {"250 pendientes: 100 y 100 sin pausa, 50 y una pausa", 250, "AAA", {0, 0, 5, 5}, {100, 100, 50}},
        {"un lote lleno que falla espera; el que pasa sigue de inmediato", 100, "FA", {5, 0, 5}, {100, 100}},
        {"nada que enviar: solo 5 segundos", 0, "", {5, 5}, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A new state, client and worker for each row, so neither events nor the failure count
        // carry over. The fixture's pause still serves them all, which is why its list is cleared
        // below.
        prueba::EstadoPrueba estado;
        ClienteGuion cli{estado.estado()};
        cli.guion.assign(c.guion.begin(), c.guion.end());
        TrabajadorSincronizacion t{estado.estado(), ConexionNube{"https://nube.ejemplo", "secreto"}, cli};
        {
            auto base = estado.base();
            for (int i = 0; i < c.pendientes; ++i) {
                char instante[32];
                std::snprintf(instante, sizeof instante, "2025-03-07T12:%02d:%02d.000Z", i / 60, i % 60);
                ASSERT_TRUE(almacen::encolar_evento(*base, "venta.registrada", 1, "CAJA01", instante, json::object()));
            }
        }
        pausa.pausas.clear();
        for (std::size_t i = 0; i < c.pausas.size(); ++i) {
            const std::size_t antes = pausa.pausas.size();
            t.pasada();
            // A pass that did not sleep adds nothing to the list; without the size check the
            // previous pause would be read again.
            const std::int64_t dormida = pausa.pausas.size() > antes ? pausa.pausas.back() : 0;
            EXPECT_EQ(dormida, c.pausas[i]) << "pasada " << i + 1;
        }
        std::vector<std::size_t> tam;
        for (const auto& l : cli.lotes) tam.push_back(l.size());
        EXPECT_EQ(tam, c.lotes);
        EXPECT_FALSE(cli.base_tomada_en_peticion);
    }
}

TEST_F(Trabajador, LaCaidaAnotaIntentosYElExitoLimpia) {
    encolar(3);
    cliente.guion = {'F', 'F'};
    pasadas(2);
    // Each failed upload adds one attempt to every row of its batch and leaves it pending.
    EXPECT_EQ(numero("SELECT COUNT(*) FROM outbox WHERE intentos = 2 AND ultimo_error = 'http status: 503'"
                     " AND estado = 'pendiente'"), 3);
    // The same three go out again, oldest first, and the acceptance clears the error.
    pasadas(1);
    EXPECT_EQ(cliente.lotes[2], cliente.lotes[0]);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM outbox WHERE estado = 'enviado' AND ultimo_error IS NULL"
                     " AND enviado_en = '2025-03-07T18:04:09.250Z' AND intentos = 2"), 3);
}

TEST_F(Trabajador, NadaQueEnviarReiniciaLasPausas) {
    encolar(2);
    cliente.guion = {'F', 'F', 'F'};
    pasadas(2);
    {
        auto base = p.base();
        // Takes the rows out of the queue without an upload, so the next pass has nothing to send.
        ASSERT_TRUE(base->ejecutar("UPDATE outbox SET estado = 'rechazado'"));
    }
    pasadas(1);
    encolar(1);
    pasadas(1);
    // The last 5 is the proof: it follows a third failure, which would have waited 20 had the idle
    // pass not reset the count.
    EXPECT_EQ(pausa.pausas, (std::vector<std::int64_t>{5, 10, 5, 5}));
}

// A plain http address is refused before the client is called, yet it is treated like any failed
// upload: one attempt, the reason on each row and the first back-off pause.
TEST_F(Trabajador, UnaNubeSinHttpsQuedaAnotadaEnLasFilas) {
    encolar(2);
    ClienteGuion nadie{p.estado()};
    TrabajadorSincronizacion t{p.estado(), ConexionNube{"http://nube.ejemplo/", "secreto"}, nadie};
    t.pasada();
    EXPECT_TRUE(nadie.lotes.empty());
    EXPECT_EQ(numero("SELECT COUNT(*) FROM outbox WHERE intentos = 1 AND estado = 'pendiente'"
                     " AND ultimo_error = 'La dirección de la nube debe usar https'"), 2);
    EXPECT_EQ(pausa.pausas, (std::vector<std::int64_t>{5}));
}

TEST_F(Trabajador, CerrojoRotoNoResumeNiEnviaYDuermeCinco) {
    encolar(2);
    {
        auto base = p.base();
        ASSERT_TRUE(base->ejecutar("INSERT INTO eventos_uso (nombre, ocurrido_en, propiedades)"
                                   " VALUES ('caja.abierta', '2025-03-07T12:00:00.000Z', '{}')"));
    }
    cliente.guion = {'F', 'F'};
    pasadas(2);
    prueba::romper(p.estado().base);
    pasadas(3);
    // After 5 and 10 a third failure would wait 20; a pass that cannot take the lock sleeps a flat
    // 5 instead, each time.
    EXPECT_EQ(pausa.pausas, (std::vector<std::int64_t>{5, 10, 5, 5, 5}));
    EXPECT_EQ(cliente.lotes.size(), 2u);
}

// The first pass starts at 0 s and sleeps to 5 s. The next 58 start at 5 to 290 s, and the last of
// them sleeps to 295 s. The extra 4.9 s makes the following pass start at 299.9 s, still too
// early, and the one after that at 304.9 s.
TEST_F(Trabajador, ElResumenCorreAlEmpezarYLuegoCadaTrescientosSegundos) {
    const auto evento_uso = [&] {
        auto base = p.base();
        ASSERT_TRUE(base->ejecutar("INSERT INTO eventos_uso (nombre, ocurrido_en, propiedades)"
                                   " VALUES ('caja.abierta', '2025-03-07T12:00:00.000Z', '{}')"));
    };
    const auto resumenes = [&] { return numero("SELECT COUNT(*) FROM outbox WHERE tipo = 'uso.resumen'"); };
    evento_uso();
    pasadas(1);
    // The first pass summarised before it read: the summary went out in its batch.
    EXPECT_EQ(resumenes(), 1);
    ASSERT_EQ(cliente.lotes.size(), 1u);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM outbox WHERE tipo = 'uso.resumen' AND estado = 'enviado'"), 1);

    evento_uso();
    pasadas(58);  // 5 s each, counted from the first summary: 295 s
    EXPECT_EQ(resumenes(), 1);
    reloj.avanzar(4900ms);  // 299.9 s is not enough
    pasadas(1);
    EXPECT_EQ(resumenes(), 1);
    pasadas(1);  // 304.9 s when this pass starts
    EXPECT_EQ(resumenes(), 2);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM eventos_uso WHERE enviado = 0"), 0);
}

// The interval counts from the attempt, not from the last success: the table is back right after
// the first pass, but the summary still waits its turn.
TEST_F(Trabajador, UnResumenFallidoEsperaSusTrescientosSegundos) {
    {
        auto base = p.base();
        ASSERT_TRUE(base->ejecutar("INSERT INTO eventos_uso (nombre, ocurrido_en, propiedades)"
                                   " VALUES ('caja.abierta', '2025-03-07T12:00:00.000Z', '{}')"));
        // The terminal cannot be read: the summary fails and rolls back.
        ASSERT_TRUE(base->ejecutar_lote("ALTER TABLE configuracion_local RENAME TO configuracion_aparte"));
    }
    pasadas(1);
    {
        auto base = p.base();
        ASSERT_TRUE(base->ejecutar_lote("ALTER TABLE configuracion_aparte RENAME TO configuracion_local"));
    }
    // The event is still unsent after the rollback, so a later summary can pick it up.
    EXPECT_EQ(numero("SELECT COUNT(*) FROM eventos_uso WHERE enviado = 0"), 1);
    // These start at 5 to 295 s. The next pass starts at exactly 300 s, which is enough for the
    // summary to run.
    pasadas(59);  // 295 s after the failed attempt
    EXPECT_EQ(numero("SELECT COUNT(*) FROM outbox WHERE tipo = 'uso.resumen'"), 0);
    pasadas(1);  // 300 s
    EXPECT_EQ(numero("SELECT COUNT(*) FROM outbox WHERE tipo = 'uso.resumen'"), 1);
}

}  // namespace
}  // namespace pos
