// The receipt's ESC/POS bytes, and sending them to a TCP printer or a spooler queue.

#include "ventas/impresora.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "apoyo/dispositivos.hpp"

namespace pos {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Both a ticket with lines and one without begin with these bytes and end with kFin, so an empty
// ticket is still a complete job.
const Bytes kInicio = {0x1B, 0x40, 0x1B, 0x74, 0x02};
const Bytes kCajon = {0x1B, 0x70, 0x00, 0x19, 0xFA};
const Bytes kFin = {0x1B, 0x64, 0x04, 0x1D, 0x56, 0x42, 0x00};

Bytes unir(std::initializer_list<Bytes> partes) {
    Bytes todo;
    for (const auto& p : partes) todo.insert(todo.end(), p.begin(), p.end());
    return todo;
}

// Copies the bytes with no code page conversion, so accented letters are given to unir as separate
// numeric pieces, like {0xA5} for Ñ.
Bytes ascii(std::string_view s) { return {s.begin(), s.end()}; }

// ---------------------------------------------------------------------------------
// The job's bytes.

TEST(TicketEscpos, TrabajoCompleto) {
    struct Caso {
        const char* nombre;
        std::vector<std::string> lineas;
        bool cajon;
        Bytes esperado;
    };
    // An empty list and a list holding one empty string differ: the first adds nothing between
    // kInicio and kFin, the second adds a lone 0x0A, because each line is closed by its own 0x0A.
    const Caso casos[] = {
        {"sin lineas con cajon", {}, true, unir({kInicio, kCajon, kFin})},
        {"sin lineas sin cajon", {}, false, unir({kInicio, kFin})},
        {"una linea ascii", {"Total: $1.990"}, false, unir({kInicio, ascii("Total: $1.990"), {0x0A}, kFin})},
        {"linea vacia", {""}, false, unir({kInicio, {0x0A}, kFin})},
        {"cajon antes de las lineas",
         {"A", "B"},
         true,
         unir({kInicio, kCajon, {'A', 0x0A, 'B', 0x0A}, kFin})},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(armar_ticket_escpos(c.lineas, c.cajon), c.esperado) << c.nombre;
    }
}

TEST(TicketEscpos, CodigoDePagina850) {
    struct Caso {
        const char* linea;
        Bytes esperado;
    };
    // One byte is expected per character, not per UTF-8 byte: "Ñandú" takes seven bytes in UTF-8
    // and comes out as five. The long dash has no entry and becomes 0x3F, the question mark, so
    // the text keeps its length in columns.
    const Caso casos[] = {
        {"Ñandú", {0xA5, 0x61, 0x6E, 0x64, 0xA3}},
        {"Año 2026 — 1°", {0x41, 0xA4, 0x6F, 0x20, 0x32, 0x30, 0x32, 0x36, 0x20, 0x3F, 0x20, 0x31, 0xF8}},
        {"¡ª°º¿ÁÉÍÑÓÚÜáéíñóúü",
         {0xAD, 0xA6, 0xF8, 0xA7, 0xA8, 0xB5, 0x90, 0xD6, 0xA5, 0xE0, 0xE9, 0x9A, 0xA0, 0x82, 0xA1, 0xA4, 0xA2, 0xA3,
          0x81}},
        // In code page 850 but not in our table, and outside it altogether.
        {"àçö€😀", {'?', '?', '?', '?', '?'}},
        // Controls never reach the printer: no second line starts.
        {"a\tb\nc\rd\x7F", {'a', '?', 'b', '?', 'c', '?', 'd', '?'}},
        {" ~", {0x20, 0x7E}},
    };
    for (const Caso& c : casos) {
        Bytes b;
        codificar_cp850(c.linea, b);
        EXPECT_EQ(b, c.esperado) << c.linea;
    }
}

using prueba::ImpresoraTcpFalsa;

TEST(ImpresoraTcp, RecibeExactamenteElTrabajo) {
    ImpresoraTcpFalsa impresora;
    const auto trabajo = armar_ticket_escpos({"MINIMARKET DOÑA ROSA", "Café  1 x $1.500", "¡Gracias!"}, true);
    ASSERT_TRUE(enviar_a_impresora(impresora.direccion(), trabajo));
    const Bytes esperado = unir({kInicio, kCajon, ascii("MINIMARKET DO"), {0xA5}, ascii("A ROSA"), {0x0A},
                                 ascii("Caf"), {0x82}, ascii("  1 x $1.500"), {0x0A},
                                 {0xAD}, ascii("Gracias!"), {0x0A}, kFin});
    EXPECT_EQ(impresora.recibido(), esperado);
}

TEST(ImpresoraTcp, ConexionRechazada) {
    const Bytes trabajo = armar_ticket_escpos({}, false);
    auto r = enviar_a_impresora(prueba::direccion_tcp_cerrada(), trabajo);
    ASSERT_FALSE(r);
    // A fixed Spanish prefix is followed by the system's own English text, so the wording after
    // the colon depends on the platform.
    EXPECT_EQ(r.error(), "No se pudo conectar con la impresora: Connection refused");
}

TEST(ImpresoraTcp, DireccionesInvalidas) {
    struct Caso {
        const char* direccion;
        const char* error;
    };
    // A missing colon and a bad port give different details after the same prefix. An empty port,
    // a word and 65536, one more than 16 bits can hold, count as bad ports.
    const Caso casos[] = {
        {"tcp://127.0.0.1", "Dirección de impresora inválida: invalid socket address"},
        {"tcp://127.0.0.1:", "Dirección de impresora inválida: invalid port value"},
        {"tcp://127.0.0.1:impresora", "Dirección de impresora inválida: invalid port value"},
        {"tcp://127.0.0.1:65536", "Dirección de impresora inválida: invalid port value"},
    };
    const Bytes trabajo = armar_ticket_escpos({}, false);
    for (const Caso& c : casos) {
        auto r = enviar_a_impresora(c.direccion, trabajo);
        ASSERT_FALSE(r) << c.direccion;
        EXPECT_EQ(r.error(), c.error) << c.direccion;
    }
}

TEST(ImpresoraTcp, ImpresoraQueNoLeeAgotaLaEsperaDeEscritura) {
    ImpresoraTcpFalsa impresora(4096, /*leer=*/false);
    // More than the loopback buffers hold. The time-out bounds each write call: a call that
    // moved some bytes returns them when it expires, and the one that moves none fails.
    const Bytes trabajo(6u << 20, 'x');
    const auto inicio = std::chrono::steady_clock::now();
    auto r = enviar_a_impresora(impresora.direccion(), trabajo);
    const auto duracion = std::chrono::steady_clock::now() - inicio;
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Error al imprimir: Resource temporarily unavailable");
    // At least one write wait of 5 s has to run out before the failure, with 100 ms allowed for
    // timer slack. The upper bound leaves room for earlier calls that spent their wait after
    // moving part of the 6 MiB.
    EXPECT_GE(duracion, 4900ms);
    EXPECT_LT(duracion, 25s);
}

// ---------------------------------------------------------------------------------
// Fake transports: what the real ones cannot be made to do on demand.

struct GuionTcp {
    // By default one address is found, and its contents do not matter because conectar ignores
    // them. RedFalsa::resolver dereferences this optional unconditionally, so the case with no
    // address stores an empty vector instead of resetting it.
    std::optional<std::vector<plataforma::DireccionSocket>> resolucion{{{{1, 2, 3}}}};
    std::optional<std::string> error_espera;
    std::size_t maximo_por_escritura = SIZE_MAX;
    std::size_t aceptar_hasta = SIZE_MAX;  // then writes accept nothing
    std::optional<std::string> error_escritura;

    // From here down the fakes record what happened. The records live in the script, not in the
    // connection, because the connection has been destroyed by the time the test looks.
    std::string resuelto;
    Bytes escrito;
    int escrituras = 0;
    bool cerrada = false;
};

// Holds a reference to the script, so the GuionTcp has to outlive it; the tests declare the script
// first, and it is therefore destroyed last.
class ConexionFalsa final : public plataforma::ConexionTcp {
public:
    explicit ConexionFalsa(GuionTcp& g) : g_(g) {}
    ~ConexionFalsa() override { g_.cerrada = true; }
    Hecho fijar_espera_escritura(std::chrono::milliseconds espera) override {
        EXPECT_EQ(espera, 5s);
        if (g_.error_espera) return fallo(*g_.error_espera);
        return {};
    }
    Resultado<std::size_t> escribir(std::span<const std::uint8_t> datos) override {
        ++g_.escrituras;
        if (g_.error_escritura) return fallo(*g_.error_escritura);
        // Takes the smallest of what is offered, the cap per call and what is left of the total.
        // With aceptar_hasta = 4 and an 11-byte job the first call takes 4 and any later one takes
        // 0. The unsigned subtraction cannot wrap, since n never exceeds the remainder and escrito
        // therefore never passes the limit.
        std::size_t n = std::min({datos.size(), g_.maximo_por_escritura, g_.aceptar_hasta - g_.escrito.size()});
        g_.escrito.insert(g_.escrito.end(), datos.begin(), datos.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }

private:
    GuionTcp& g_;
};

class RedFalsa final : public plataforma::ClienteTcp {
public:
    explicit RedFalsa(GuionTcp& g) : g_(g) {}
    Resultado<std::vector<plataforma::DireccionSocket>> resolver(std::string_view host_puerto) override {
        g_.resuelto = std::string(host_puerto);
        return *g_.resolucion;
    }
    Resultado<std::unique_ptr<plataforma::ConexionTcp>> conectar(const plataforma::DireccionSocket& d,
                                                                 std::chrono::milliseconds espera) override {
        EXPECT_EQ(espera, 5s);
        return std::unique_ptr<plataforma::ConexionTcp>(std::make_unique<ConexionFalsa>(g_));
    }

private:
    GuionTcp& g_;
};

struct GuionSpooler {
    std::optional<std::string> impresora = "Caja 1";  // the one printer the spooler knows
    bool acepta_documento = true;
    bool acepta_pagina = true;
    std::optional<std::size_t> escritos;  // none: the whole job
    bool falla_escritura = false;
    bool acepta_fin = true;

    std::string abierta, documento, tipo;
    Bytes datos;
    int llamadas_escribir = 0;
    bool terminado = false, cancelado = false, cerrada = false;
};

class ImpresoraSpoolerFalsa final : public plataforma::ImpresoraSpooler {
public:
    explicit ImpresoraSpoolerFalsa(GuionSpooler& g) : g_(g) {}
    ~ImpresoraSpoolerFalsa() override { g_.cerrada = true; }
    bool iniciar_documento(std::string_view nombre, std::string_view tipo) override {
        g_.documento = std::string(nombre);
        g_.tipo = std::string(tipo);
        return g_.acepta_documento;
    }
    bool iniciar_pagina() override { return g_.acepta_pagina; }
    std::optional<std::size_t> escribir(std::span<const std::uint8_t> datos) override {
        ++g_.llamadas_escribir;
        if (g_.falla_escritura) return std::nullopt;
        // assign replaces earlier data, so a job sent in two writes would leave just its tail
        // here; DocumentoCrudoEntero also checks that there was one call.
        g_.datos.assign(datos.begin(), datos.end());
        // The reported count is scripted apart from the data received: with escritos = 3 the fake
        // stores all 11 bytes but claims 3.
        return g_.escritos ? *g_.escritos : datos.size();
    }
    bool terminar_documento() override {
        // Recorded before the answer is given, so terminado tells that the end was requested, not
        // that it was accepted.
        g_.terminado = true;
        return g_.acepta_fin;
    }
    void cancelar_documento() override { g_.cancelado = true; }

private:
    GuionSpooler& g_;
};

class SpoolerFalso final : public plataforma::Spooler {
public:
    explicit SpoolerFalso(GuionSpooler& g) : g_(g) {}
    std::unique_ptr<plataforma::ImpresoraSpooler> abrir(const std::string& nombre) override {
        g_.abierta = nombre;
        // A null handle says that the queue does not exist, and the sender turns it into its "No
        // se encontró" message. The name is recorded first, so a failed lookup is visible as well.
        if (!g_.impresora || *g_.impresora != nombre) return nullptr;
        return std::make_unique<ImpresoraSpoolerFalsa>(g_);
    }

private:
    GuionSpooler& g_;
};

// Eleven bytes, with a zero at the end, so a sender that treated the job as a C string would lose
// data.
const Bytes kTrabajo = {0x1B, 0x40, 'h', 'o', 'l', 'a', 0x0A, 0x1D, 0x56, 0x42, 0x00};

TEST(ImpresoraTcp, EscriturasParcialesContinuan) {
    GuionTcp g;
    g.maximo_por_escritura = 3;
    RedFalsa red(g);
    GuionSpooler gs;
    SpoolerFalso spooler(gs);
    ASSERT_TRUE(enviar_a_impresora("tcp://impresora.local:9100", kTrabajo, red, spooler));
    EXPECT_EQ(g.resuelto, "impresora.local:9100");
    EXPECT_EQ(g.escrito, kTrabajo);
    // 11 bytes in pieces of at most 3 make 3 + 3 + 3 + 2, and no further call follows once nothing
    // is left.
    EXPECT_EQ(g.escrituras, 4);
    EXPECT_TRUE(g.cerrada);
    EXPECT_EQ(gs.abierta, "");
}

TEST(ImpresoraTcp, FallosDeLaConexion) {
    struct Caso {
        const char* nombre;
        void (*preparar)(GuionTcp&);
        const char* error;
        bool conecto;
    };
    // The messages differ in shape: write errors get the "Error al imprimir: " prefix, while the
    // failure to set the write wait comes through bare. A write that accepts 0 bytes brings no
    // system error, so it ends in a text of its own instead of looping.
    const Caso casos[] = {
        {"resolucion vacia", [](GuionTcp& g) { g.resolucion.emplace(); }, "Dirección de impresora inválida", false},
        {"escritura corta",
         [](GuionTcp& g) { g.aceptar_hasta = 4; },
         "Error al imprimir: failed to write whole buffer",
         true},
        {"escritura fallida",
         [](GuionTcp& g) { g.error_escritura = "Broken pipe"; },
         "Error al imprimir: Broken pipe",
         true},
        {"espera no fijada",
         [](GuionTcp& g) { g.error_espera = "Bad file descriptor"; },
         "Bad file descriptor",
         true},
    };
    for (const Caso& c : casos) {
        GuionTcp g;
        c.preparar(g);
        RedFalsa red(g);
        GuionSpooler gs;
        SpoolerFalso spooler(gs);
        auto r = enviar_a_impresora("tcp://10.0.0.9:9100", kTrabajo, red, spooler);
        ASSERT_FALSE(r) << c.nombre;
        EXPECT_EQ(r.error(), c.error) << c.nombre;
        // Closed also after a failed write.
        EXPECT_EQ(g.cerrada, c.conecto) << c.nombre;
    }
}

TEST(ImpresoraSpooler, DocumentoCrudoEntero) {
    GuionSpooler g;
    SpoolerFalso spooler(g);
    GuionTcp gt;
    RedFalsa red(gt);
    ASSERT_TRUE(enviar_a_impresora("Caja 1", kTrabajo, red, spooler));
    EXPECT_EQ(g.documento, "Mercavanti POS");
    EXPECT_EQ(g.tipo, "RAW");
    EXPECT_EQ(g.datos, kTrabajo);
    EXPECT_EQ(g.llamadas_escribir, 1);
    EXPECT_TRUE(g.terminado);
    EXPECT_FALSE(g.cancelado);
    EXPECT_TRUE(g.cerrada);
    EXPECT_EQ(gt.resuelto, "");
}

TEST(ImpresoraSpooler, SoloTcpEnMinusculasEsRed) {
    GuionSpooler g;
    g.impresora = "TCP://10.0.0.9:9100";
    SpoolerFalso spooler(g);
    GuionTcp gt;
    RedFalsa red(gt);
    ASSERT_TRUE(enviar_a_impresora("TCP://10.0.0.9:9100", kTrabajo, red, spooler));
    EXPECT_EQ(g.abierta, "TCP://10.0.0.9:9100");
    EXPECT_EQ(gt.resuelto, "");
}

TEST(ImpresoraSpooler, Fallos) {
    struct Caso {
        const char* nombre;
        void (*preparar)(GuionSpooler&);
        const char* error;
        bool cancelado;
    };
    // cancelado follows how far the job got: a document that never started has nothing to cancel,
    // a refused page or a failed or short write cancels the one already started, and once
    // terminar_documento has been called no cancel follows, even when it answers false.
    const Caso casos[] = {
        {"no existe", [](GuionSpooler& g) { g.impresora = "Otra"; }, "No se encontró la impresora «Caja 1»", false},
        {"documento rechazado",
         [](GuionSpooler& g) { g.acepta_documento = false; },
         "La impresora rechazó el trabajo",
         false},
        {"pagina rechazada",
         [](GuionSpooler& g) { g.acepta_pagina = false; },
         "Error al enviar el ticket a la impresora",
         true},
        {"escritura fallida",
         [](GuionSpooler& g) { g.falla_escritura = true; },
         "Error al enviar el ticket a la impresora",
         true},
        {"escritura corta",
         [](GuionSpooler& g) { g.escritos = 3; },
         "Error al enviar el ticket a la impresora",
         true},
        {"fin rechazado",
         [](GuionSpooler& g) { g.acepta_fin = false; },
         "Error al enviar el ticket a la impresora",
         false},
    };
    for (const Caso& c : casos) {
        GuionSpooler g;
        c.preparar(g);
        SpoolerFalso spooler(g);
        GuionTcp gt;
        RedFalsa red(gt);
        auto r = enviar_a_impresora("Caja 1", kTrabajo, red, spooler);
        ASSERT_FALSE(r) << c.nombre;
        EXPECT_EQ(r.error(), c.error) << c.nombre;
        EXPECT_EQ(g.cancelado, c.cancelado) << c.nombre;
        // In the unknown queue case abrir returned null, so no handle existed to close.
        if (g.impresora == "Caja 1") {
            EXPECT_TRUE(g.cerrada) << c.nombre;
        }
    }
}

// The real spooler, with or without a scheduler running.
TEST(ImpresoraSpooler, ColaInexistenteDelSistema) {
    auto r = enviar_a_impresora("pos-cola-que-no-existe", kTrabajo);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No se encontró la impresora «pos-cola-que-no-existe»");
}

}  // namespace
}  // namespace pos
