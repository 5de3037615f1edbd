// The receipt printer and the serial scale as the page reaches them: through pos-ipc,
// with a fake printer on loopback, a pseudo-terminal scale and, where CI set it up, a
// CUPS queue.

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "apoyo/dispositivos.hpp"
#include "apoyo/ipc.hpp"
#include "apoyo/temporal.hpp"

namespace pos {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The Ñ and the ¡ are there on purpose: each takes two bytes in UTF-8, so a job that passed the
// text through unconverted would not match bytes_ticket().
const json kTicket = {{"lineas", {"MINIMARKET DOÑA ROSA", "Pan amasado   1 x $1.200", "¡Gracias!"}},
                      {"abrirCajon", true}};

// The job of kTicket, spelled out.
Bytes bytes_ticket() {
    Bytes b = {0x1B, 0x40, 0x1B, 0x74, 0x02, 0x1B, 0x70, 0x00, 0x19, 0xFA};
    // Copies bytes as they stand, so it is used only for the ASCII stretches; the source's own
    // UTF-8 for Ñ or ¡ must not go through it.
    auto texto = [&](std::string_view s) { b.insert(b.end(), s.begin(), s.end()); };
    texto("MINIMARKET DO");
    // Ñ reaches the printer as this single byte, which is why the shop's name is split around it;
    // the ¡ before "Gracias!" is handled the same way.
    b.push_back(0xA5);
    texto("A ROSA\nPan amasado   1 x $1.200\n");
    b.push_back(0xAD);
    texto("Gracias!\n");
    for (std::uint8_t x : {0x1B, 0x64, 0x04, 0x1D, 0x56, 0x42, 0x00}) b.push_back(x);
    return b;
}

// GoogleTest builds a new fixture for each test, so settings written by one test are not seen by
// the next. The process is a local of the test body and is destroyed before xdg.
class DispositivosIpc : public ::testing::Test {
protected:
    // Called before the process is started. The stream is a temporary, so the file is flushed and
    // closed by the end of its statement, and a second call replaces the earlier settings.
    void escribir_terminal(const json& terminal) {
        const fs::path datos = xdg.ruta() / "com.mercavanti.pos";
        fs::create_directories(datos);
        std::ofstream(datos / "terminal.json", std::ios::binary) << terminal.dump();
    }
    prueba::OpcionesIpc opciones(std::map<std::string, std::string> entorno = {}) {
        return prueba::OpcionesIpc{xdg.ruta(), std::move(entorno), {}, true};
    }
    static json ok(json v) { return json{{"ok", std::move(v)}}; }
    static json err(std::string t) { return json{{"err", std::move(t)}}; }
    // Takes a copy and drops the id, so a comparison covers all the rest of the reply: an
    // unexpected extra key fails the test too.
    static json sin_id(json r) {
        r.erase("id");
        return r;
    }

    prueba::DirectorioTemporal xdg;
};

TEST_F(DispositivosIpc, ImprimeEnImpresoraTcp) {
    prueba::ImpresoraTcpFalsa impresora;
    prueba::ProcesoIpc p(opciones({{"MERCAVANTI_IMPRESORA", impresora.direccion()}}));
    EXPECT_EQ(sin_id(p.pedir("imprimir_ticket", kTicket)), ok(true));
    // Whole vectors are compared, so a missing, extra or reordered byte fails, including the zero
    // that ends the job.
    EXPECT_EQ(impresora.recibido(), bytes_ticket());
    EXPECT_EQ(p.terminar(), 0);
}

TEST_F(DispositivosIpc, ImpresoraInalcanzable) {
    prueba::ProcesoIpc p(opciones({{"MERCAVANTI_IMPRESORA", prueba::direccion_tcp_cerrada()}}));
    EXPECT_EQ(sin_id(p.pedir("imprimir_ticket", kTicket)),
              err("No se pudo conectar con la impresora: Connection refused"));
    // A ticket with no lines and no drawer to open still tries the connection, and the earlier
    // failure has not stopped the process from answering.
    EXPECT_EQ(sin_id(p.pedir("imprimir_ticket", {{"lineas", json::array()}, {"abrirCajon", false}})),
              err("No se pudo conectar con la impresora: Connection refused"));
}

TEST_F(DispositivosIpc, SinImpresoraNiBalanza) {
    escribir_terminal({{"balanza", {{"etiquetas", {{"formato", "EAN13"},
                                                   {"largo", 13},
                                                   {"prefijo", "2"},
                                                   {"largoCodigo", 5},
                                                   {"largoCantidad", 5}}}}}});
    prueba::ProcesoIpc p(opciones());
    struct Caso {
        const char* cmd;
        json args;
        json respuesta;
    };
    // Run twice below, so no case may depend on state left by another. With no printer a valid
    // ticket answers ok(false), not an error. When both arguments are wrong, `lineas` is the one
    // reported.
    const Caso casos[] = {
        {"imprimir_ticket", {{"lineas", json::array()}, {"abrirCajon", true}}, ok(false)},
        {"imprimir_ticket", kTicket, ok(false)},
        // The arguments are read before the printer is looked at.
        {"imprimir_ticket",
         {{"lineas", json::array()}},
         err("invalid args `abrirCajon` for command `imprimir_ticket`: command imprimir_ticket missing required "
             "key abrirCajon")},
        {"imprimir_ticket",
         {{"lineas", "una"}, {"abrirCajon", 1}},
         err("invalid args `lineas` for command `imprimir_ticket`: invalid type: string \"una\", expected a "
             "sequence")},
        // Settings with only the label layout: no serial scale.
        {"leer_peso_balanza", json::object(), err("Esta caja no tiene balanza serial configurada")},
    };
    for (const Caso& c : casos) EXPECT_EQ(sin_id(p.pedir(c.cmd, c.args)), c.respuesta) << c.cmd << " " << c.args;

    // A broken database lock does not reach the devices.
    EXPECT_EQ(sin_id(p.pedir("prueba:romper_cerrojo", {{"cerrojo", "base"}})), ok(nullptr));
    // Shows that the lock really is broken; without this the second pass over the cases would
    // prove nothing.
    EXPECT_EQ(sin_id(p.pedir("hay_usuarios")), err("La base local quedó bloqueada"));
    for (const Caso& c : casos) EXPECT_EQ(sin_id(p.pedir(c.cmd, c.args)), c.respuesta) << c.cmd << " " << c.args;
    EXPECT_EQ(p.terminar(), 0);
}

TEST_F(DispositivosIpc, BalanzaDevuelveLaTramaTalCual) {
    prueba::BalanzaPty balanza;
    // The count matches the three-byte request checked at the end of the test, so the scale speaks
    // only once it has been asked.
    balanza.cuando_pida(3, [](prueba::BalanzaPty& b) { b.enviar("ST,GS,+0001.250kg\r\n"); });
    escribir_terminal({{"balanza", {{"serial", {{"puerto", balanza.ruta()}, {"baudios", 9600}}}}}});
    prueba::ProcesoIpc p(opciones());
    // The status fields, the sign, the unit and the line ending all come back: the reading is
    // handed over as text, not parsed into a weight.
    EXPECT_EQ(sin_id(p.pedir("leer_peso_balanza")), ok("ST,GS,+0001.250kg\r\n"));
    EXPECT_EQ(balanza.pedido(), "\x1B\x50\x0D");
}

TEST_F(DispositivosIpc, AsincronoNoDemoraAlSincrono) {
    // A scale that never answers keeps its reading busy for 1.5 s.
    prueba::BalanzaPty balanza;
    escribir_terminal({{"balanza", {{"serial", {{"puerto", balanza.ruta()}}}}}});
    prueba::ProcesoIpc p(opciones());
    // Waiting for this answer keeps the start-up time out of the measurements that follow.
    ASSERT_EQ(sin_id(p.pedir("hay_usuarios")), ok(false));  // started and serving

    const auto inicio = Reloj::now();
    // Sent raw because pedir waits for its reply, and both requests must be pending at once. The
    // ids then tell which answer came first.
    p.enviar(R"({"id":"balanza","cmd":"leer_peso_balanza","args":{}})");
    p.enviar(R"({"id":"sincrono","cmd":"hay_usuarios","args":{}})");
    auto primera = p.leer_linea(5s);
    const auto t_primera = Reloj::now() - inicio;
    auto segunda = p.leer_linea(5s);
    const auto t_segunda = Reloj::now() - inicio;
    ASSERT_TRUE(primera && segunda);
    EXPECT_EQ(json::parse(*primera), (json{{"id", "sincrono"}, {"ok", false}}));
    EXPECT_EQ(json::parse(*segunda), (json{{"id", "balanza"}, {"err", "La balanza no respondió"}}));
    // If requests were served one after another, this answer would have to wait out the 1.5 s
    // reading. The lower bound on the second shows that the scale was really waited for.
    EXPECT_LT(t_primera, 1000ms);
    EXPECT_GE(t_segunda, 1500ms);
    EXPECT_EQ(p.terminar(), 0);
}

TEST_F(DispositivosIpc, PedidosAsincronosCorrenALaVez) {
    // Two silent scales: the readings overlap, so both end in about one reading's time.
    prueba::BalanzaPty balanza;
    escribir_terminal({{"balanza", {{"serial", {{"puerto", balanza.ruta()}}}}}});
    prueba::ProcesoIpc p(opciones());
    ASSERT_EQ(sin_id(p.pedir("hay_usuarios")), ok(false));
    const auto inicio = Reloj::now();
    p.enviar(R"({"id":1,"cmd":"leer_peso_balanza","args":{}})");
    p.enviar(R"({"id":2,"cmd":"leer_peso_balanza","args":{}})");
    // Either reading may finish first, so only the arrival of two replies is awaited.
    ASSERT_TRUE(p.leer_linea(5s));
    ASSERT_TRUE(p.leer_linea(5s));
    // One after the other, the readings would need at least 2 × 1.5 s = 3 s; overlapped they need
    // about 1.5 s, which leaves some 1.3 s of slack for a slow machine.
    EXPECT_LT(Reloj::now() - inicio, 2800ms);
}

// The spooler road on a real CUPS scheduler: .ci/run prepares the queue "pos-prueba",
// whose backend writes each job to the file its device URI names.
TEST_F(DispositivosIpc, ImprimeEnColaCups) {
    constexpr std::string_view kEsquema = "pos-archivo:";
    cups_dest_t* destino = cupsGetNamedDest(CUPS_HTTP_DEFAULT, "pos-prueba", nullptr);
    if (!destino) GTEST_SKIP() << "no CUPS scheduler with the queue pos-prueba (scripts/cups_prueba.sh sets it up)";
    const char* uri = cupsGetOption("device-uri", destino->num_options, destino->options);
    // Copied before cupsFreeDests, since uri points into the destination's options. A queue
    // without the option gives an empty string, which fails the scheme check and skips the test.
    const std::string dispositivo = uri ? uri : "";
    cupsFreeDests(1, destino);
    if (!dispositivo.starts_with(kEsquema)) GTEST_SKIP() << "pos-prueba does not write to a file: " << dispositivo;
    // Drops the 12 characters of the scheme: "pos-archivo:/tmp/x" gives "/tmp/x".
    const fs::path archivo = dispositivo.substr(kEsquema.size());
    // A file left by an earlier run would end the wait below at once and be compared in place of
    // this job. Removing a file that does not exist is no error.
    fs::remove(archivo);

    prueba::ProcesoIpc p(opciones({{"MERCAVANTI_IMPRESORA", "pos-prueba"}}));
    ASSERT_EQ(sin_id(p.pedir("imprimir_ticket", kTicket)), ok(true));
    // The ok(true) can come before the backend has written anything, so the file is polled for, up
    // to this limit.
    const auto limite = Reloj::now() + 20s;
    while (!fs::exists(archivo) && Reloj::now() < limite) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(archivo)) << archivo;
    std::ifstream in(archivo, std::ios::binary);
    // Stream buffer iterators read raw bytes; formatted extraction would skip the job's spaces and
    // newlines.
    const Bytes impreso{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(impreso, bytes_ticket());
    EXPECT_EQ(p.terminar(), 0);
}

}  // namespace
}  // namespace pos
