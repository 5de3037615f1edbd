// Another program on the till's pos.db while the till starts (a backup, a support tool, the
// sqlite3 shell): it commits a row, then holds a write while the till opens its connections.
// The start waits and fails naming the file; nothing of either is lost, then or later.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apoyo/ipc.hpp"
#include "apoyo/proceso.hpp"
#include "apoyo/temporal.hpp"
#include "apoyo/usuario_sistema.hpp"

namespace pos {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kGancho = "Failed to setup app: error encountered during setup hook: ";

// The other program, run as the till's account (files it makes are the till's to write too).
class ProgramaAjeno {
public:
    ProgramaAjeno(const prueba::UsuarioSistema& cuenta, const fs::path& base)
        : proceso_(opciones(cuenta, {base.string()})) {}

    // One line of SQL on its open connection; false, with the reason in the test, on a failure.
    bool orden(const std::string& sql) {
        EXPECT_TRUE(proceso_.escribir_linea(sql)) << sql;
        const auto r = proceso_.leer_linea(30s);
        EXPECT_EQ(r.value_or("(sin respuesta)"), "ok") << sql;
        return r == "ok";
    }
    // Closes its connection as any program that ends: its exit code.
    int cerrar() {
        proceso_.cerrar_entrada();
        return proceso_.esperar(30s).value_or(-1);
    }

    // What a run of its own with `sql` printed, lines joined by commas.
    static std::string consultar(const prueba::UsuarioSistema& cuenta, const fs::path& base, const std::string& sql) {
        prueba::ProcesoHijo p(opciones(cuenta, {base.string(), sql}));
        std::string texto;
        while (auto linea = p.leer_linea(30s)) texto += (texto.empty() ? "" : ",") + *linea;
        EXPECT_EQ(p.esperar(30s).value_or(-1), 0) << sql << ": " << texto;
        return texto;
    }

private:
    static prueba::OpcionesProceso opciones(const prueba::UsuarioSistema& cuenta, std::vector<std::string> resto) {
        prueba::OpcionesProceso o;
        o.argumentos = cuenta.lanzador();
        o.argumentos.push_back(POS_PROGRAMA_AJENO_PATH);
        o.argumentos.insert(o.argumentos.end(), resto.begin(), resto.end());
        o.entorno = prueba::entorno_sin({});
        return o;
    }

    prueba::ProcesoHijo proceso_;
};

json venta(int n) {
    char id[16], hora[40];
    std::snprintf(id, sizeof id, "v%02d", n);
    std::snprintf(hora, sizeof hora, "2025-03-07T12:00:%02d.000Z", n);
    const std::string v(id);
    return json::parse(R"({"id":")" + v + R"(","terminal":"CAJA01","creadaEn":")" + hora +
                       R"(","pais":"CL","totales":{"total":1500,"neto":1261,"iva":239,"tasaIvaPb":1900},)"
                       R"("lineas":[{"id":")" + v + R"(-l","productoId":"p1","codigo":"780001","nombre":"Pan",)"
                       R"("precioUnitario":750,"cantidad":2,"subtotal":1500,"lote":"sin lote",)"
                       R"("ubicacion":"bodega principal"}],)"
                       R"("pagos":[{"id":")" + v + R"(-p","medio":"efectivo","totalDocumento":1500,)"
                       R"("ajusteRedondeo":0,"totalCobrado":1500,"montoRecibido":2000,"vuelto":500}]})");
}

struct Caso {
    const char* nombre;
    bool existente;  // a till's pos.db already there, or a first start
    // The till stops before this open of pos.db, counting the look of its own check of an
    // existing file, then the command connection's, the copier's and the reader's.
    int apertura;
};

void PrintTo(const Caso& c, std::ostream* os) { *os << c.nombre; }

class OtroProgramaAlIniciar : public ::testing::TestWithParam<Caso> {};

TEST_P(OtroProgramaAlIniciar, ElInicioEsperaFallaYNadaSePierde) {
    const Caso& c = GetParam();
    std::string motivo;
    const auto cajero = prueba::UsuarioSistema::buscar(motivo);
    if (!cajero) GTEST_SKIP() << motivo;
    prueba::DirectorioTemporal dir;
    const fs::path base = dir.ruta() / "com.mercavanti.pos" / "pos.db";
    if (c.existente) {
        ASSERT_EQ(prueba::correr_ipc(prueba::OpcionesIpc{dir.ruta(), {}, {}, true}, {}).codigo, 0);
    } else {
        fs::create_directories(base.parent_path());
    }
    cajero->entregar(dir.ruta());
    auto o = prueba::OpcionesIpc{dir.ruta(), {}, {}, true};
    // Opened only once the till has looked at the folder (SQLite makes pos.db as it opens).
    std::optional<ProgramaAjeno> ajeno;

    {
        auto pausada = o;
        pausada.entorno = {{"LD_PRELOAD", POS_PAUSA_AL_ABRIR_PATH},
                           {"POS_PAUSA_AL_ABRIR", "pos.db:" + std::to_string(c.apertura)}};
        prueba::ProcesoIpc caja(pausada, cajero->lanzador());
        int estado = 0;
        const auto limite = std::chrono::steady_clock::now() + 30s;
        while (::waitpid(caja.pid(), &estado, WUNTRACED | WNOHANG) == 0 && std::chrono::steady_clock::now() < limite) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(WIFSTOPPED(estado)) << c.nombre << ": the till never reached that open";
        ajeno.emplace(*cajero, base);
        ASSERT_TRUE(ajeno->orden("CREATE TABLE IF NOT EXISTS ajena (n INTEGER); INSERT INTO ajena VALUES (1)"));
        ASSERT_TRUE(ajeno->orden("BEGIN IMMEDIATE; INSERT INTO ajena VALUES (2)"));
        ASSERT_EQ(::kill(caja.pid(), SIGCONT), 0);
        EXPECT_EQ(caja.terminar(), 1) << c.nombre;
        EXPECT_EQ(caja.error_estandar(), kGancho + "La base de datos " + base.string() +
                                             " está en uso por otro programa; ciérralo y vuelve a abrir la caja\n")
            << c.nombre;
    }
    ASSERT_TRUE(ajeno->orden("COMMIT"));
    EXPECT_EQ(ProgramaAjeno::consultar(*cajero, base, "SELECT group_concat(n) FROM (SELECT n FROM ajena ORDER BY n)"),
              "1,2")
        << c.nombre;
    EXPECT_EQ(ProgramaAjeno::consultar(*cajero, base, "PRAGMA integrity_check"), "ok") << c.nombre;

    // The other program stays open across the next start, and writes and closes while the till sells.
    prueba::ProcesoIpc caja(o, cajero->lanzador());
    EXPECT_EQ(caja.pedir("hay_usuarios")["ok"], false) << c.nombre;
    EXPECT_EQ(ProgramaAjeno::consultar(*cajero, base,
                                       "INSERT INTO productos (id, codigo, nombre, precio_unitario)"
                                       " VALUES ('p1', '780001', 'Pan', 750)"),
              "");
    for (int n = 1; n <= 20; ++n) {
        char folio[32];
        std::snprintf(folio, sizeof folio, "CAJA01-%06d", n);
        ASSERT_EQ(caja.pedir("registrar_venta", {{"venta", venta(n)}}).value("ok", json()), folio) << c.nombre;
    }
    ASSERT_TRUE(ajeno->orden("INSERT INTO ajena VALUES (3)"));
    EXPECT_EQ(ajeno->cerrar(), 0);
    // A till that dies now must still have every sale it answered: they are in the file.
    const std::string ventas = "SELECT count(*) FROM ventas";
    EXPECT_EQ(ProgramaAjeno::consultar(*cajero, base, ventas), "20") << c.nombre << ", with the till running";
    EXPECT_EQ(caja.terminar(), 0);
    EXPECT_EQ(ProgramaAjeno::consultar(*cajero, base, ventas), "20") << c.nombre;
    EXPECT_EQ(ProgramaAjeno::consultar(*cajero, base, "SELECT group_concat(n) FROM (SELECT n FROM ajena ORDER BY n)"),
              "1,2,3")
        << c.nombre;
    EXPECT_EQ(ProgramaAjeno::consultar(*cajero, base, "PRAGMA integrity_check"), "ok") << c.nombre;
}

INSTANTIATE_TEST_SUITE_P(Aperturas, OtroProgramaAlIniciar,
                         ::testing::Values(Caso{"primero_antes_de_los_comandos", false, 1},
                                           Caso{"primero_antes_del_copiador", false, 2},
                                           Caso{"primero_antes_del_lector", false, 3},
                                           Caso{"existente_antes_de_los_comandos", true, 2},
                                           Caso{"existente_antes_del_copiador", true, 3},
                                           Caso{"existente_antes_del_lector", true, 4}),
                         [](const auto& info) { return std::string(info.param.nombre); });

}  // namespace
}  // namespace pos
