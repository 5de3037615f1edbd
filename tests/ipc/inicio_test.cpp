// Start-up as a user of the program sees it: pos-ipc on a fresh XDG_DATA_HOME.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "almacen/base.hpp"
#include "almacen/preparar.hpp"
#include "apoyo/ipc.hpp"
#include "apoyo/temporal.hpp"
#include "apoyo/usuario_sistema.hpp"

namespace pos {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class InicioIpc : public ::testing::Test {
protected:
    fs::path datos() const { return xdg.ruta() / "com.mercavanti.pos"; }

    void escribir_terminal(const std::string& texto) {
        fs::create_directories(datos());
        std::ofstream(datos() / "terminal.json", std::ios::binary) << texto;
    }

    std::int64_t version_esquema() {
        auto base = almacen::Base::abrir((datos() / "pos.db").string());
        EXPECT_TRUE(base) << base.error();
        auto v = base->valor<std::int64_t>("PRAGMA user_version");
        EXPECT_TRUE(v) << v.error();
        return v ? *v : -1;
    }

    prueba::OpcionesIpc opciones(std::map<std::string, std::string> entorno = {}) {
        return prueba::OpcionesIpc{xdg.ruta(), std::move(entorno), {}, true};
    }

    prueba::DirectorioTemporal xdg;
};

TEST_F(InicioIpc, PrimerArranqueCreaTodoSinCredencialNiSincronizacion) {
    // XDG_DATA_HOME itself does not exist yet: every missing parent is created.
    auto o = opciones();
    o.xdg_data_home = xdg.ruta() / "no" / "existe";
    prueba::ProcesoIpc p(o);
    EXPECT_EQ(p.pedir("hay_usuarios"), (json{{"id", 1}, {"ok", false}}));
    const json balanza = p.pedir("configuracion_balanza");
    EXPECT_EQ(balanza, (json{{"id", balanza["id"]}, {"ok", nullptr}}));
    EXPECT_EQ(p.pedir("prueba:arranques_sincronizacion")["ok"], 0);
    const json estado = p.pedir("prueba:estado")["ok"];
    EXPECT_EQ(estado["apiUrl"], "https://api.mercavanti.cl");
    EXPECT_EQ(estado["impresora"], nullptr);
    EXPECT_EQ(estado["nube"], nullptr);
    EXPECT_EQ(p.terminar(), 0);
    EXPECT_EQ(p.error_estandar(), "");

    auto base = almacen::Base::abrir((o.xdg_data_home / "com.mercavanti.pos" / "pos.db").string());
    ASSERT_TRUE(base) << base.error();
    EXPECT_EQ(*base->valor<std::int64_t>("PRAGMA user_version"), almacen::kVersionEsquema);
}

TEST_F(InicioIpc, TerminalJsonMalformadoTerminaDespuesDeMigrar) {
    auto o = opciones();
    escribir_terminal("{\"apiUrl\": \"https://x\",\n \"apiUrl\": \"https://y\"}");
    auto r = prueba::correr_ipc(o, {R"({"id":1,"cmd":"hay_usuarios","args":{}})"});
    EXPECT_NE(r.codigo, 0);
    EXPECT_TRUE(r.lineas.empty());
    const std::string ruta = (datos() / "terminal.json").string();
    EXPECT_EQ(r.errores, "Failed to setup app: error encountered during setup hook: " + ruta +
                             " no es válido: duplicate field `apiUrl` at line 2 column 9\n");
    EXPECT_EQ(version_esquema(), almacen::kVersionEsquema);
}

TEST_F(InicioIpc, EntornoSobreArchivo) {
    auto o = opciones({{"MERCAVANTI_IMPRESORA", "  Caja 1  "}, {"MERCAVANTI_API_URL", "   "}});
    escribir_terminal(R"({"apiUrl": " https://nube.ejemplo ", "impresora": "Otra", "balanza": {"serial": {"puerto": "COM3"}}})");
    prueba::ProcesoIpc p(o);
    const json estado = p.pedir("prueba:estado")["ok"];
    EXPECT_EQ(estado["impresora"], "Caja 1");
    // A variable of blanks does not hide the file's value.
    EXPECT_EQ(estado["apiUrl"], "https://nube.ejemplo");
    EXPECT_EQ(estado["nube"], nullptr);
    EXPECT_EQ(p.pedir("configuracion_balanza")["ok"],
              json::parse(R"({"etiquetas":null,"serial":{"puerto":"COM3","baudios":9600,"comando":"ESC P","estilo":1}})"));
    EXPECT_EQ(p.terminar(), 0);
}

TEST_F(InicioIpc, CredencialDelEntornoArrancaLaSincronizacion) {
    auto o = opciones({{"MERCAVANTI_CREDENCIAL", "secreto"}});
    prueba::ProcesoIpc p(o);
    EXPECT_EQ(p.pedir("prueba:arranques_sincronizacion")["ok"], 1);
    EXPECT_EQ(p.pedir("prueba:estado")["ok"]["nube"], (json{{"apiUrl", "https://api.mercavanti.cl"}}));
    EXPECT_EQ(p.terminar(), 0);
}

TEST_F(InicioIpc, CredencialGuardadaEnLaBase) {
    auto o = opciones();
    ASSERT_EQ(prueba::correr_ipc(o, {}).codigo, 0);
    {
        auto base = almacen::Base::abrir((datos() / "pos.db").string());
        ASSERT_TRUE(base) << base.error();
        // An empty stored credential still counts as one.
        ASSERT_TRUE(base->ejecutar("INSERT INTO configuracion_local (clave, valor) VALUES ('credencial', '')"));
    }
    escribir_terminal(R"({"apiUrl": "https://nube.ejemplo"})");
    prueba::ProcesoIpc p(o);
    EXPECT_EQ(p.pedir("prueba:arranques_sincronizacion")["ok"], 1);
    EXPECT_EQ(p.pedir("prueba:estado")["ok"]["nube"], (json{{"apiUrl", "https://nube.ejemplo"}}));
    EXPECT_EQ(p.terminar(), 0);
}

TEST_F(InicioIpc, LineasQueNoSonPeticiones) {
    auto o = opciones();
    auto r = prueba::correr_ipc(o, {"no es json", "[1]", R"({"id":7,"args":{}})", R"({"id":"a","cmd":"hay_usuarios"})",
                                    R"({"id":{"x":1},"cmd":"nada","args":{}})"});
    EXPECT_EQ(r.codigo, 0);
    ASSERT_EQ(r.lineas.size(), 5u);
    // The refusal carries the id whenever the line has one to read.
    const json ids[] = {nullptr, nullptr, 7};
    for (int i = 0; i < 3; ++i) {
        const json a = json::parse(r.lineas[i]);
        EXPECT_EQ(a["id"], ids[i]) << r.lineas[i];
        EXPECT_TRUE(a["err"].is_string()) << r.lineas[i];
    }
    EXPECT_EQ(r.lineas[3], R"({"id":"a","ok":false})");
    EXPECT_EQ(r.lineas[4], R"({"id":{"x":1},"err":"Command nada not found"})");
}

// Hostile lines: each is refused with a valid UTF-8 JSON answer that carries its id when it
// can be read, and the driver stays up for the next request.
TEST_F(InicioIpc, LineasHostilesNoTumbanElProceso) {
    const std::string profundo = "{\"id\":1,\"cmd\":\"hay_usuarios\",\"args\":" + std::string(100000, '[') +
                                 std::string(100000, ']') + "}";
    const std::string id_profundo = "{\"id\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"cmd\":\"x\"}";
    struct Caso {
        std::string linea;
        std::string id;        // as the answer must echo it
        std::string contiene;  // in the error text; "" when the request is answered
    };
    const Caso casos[] = {
        {profundo, "1", "recursion limit exceeded at line 1 column 165"},
        {id_profundo, "null", "recursion limit exceeded"},
        {"{\"id\":2,\"cmd\":\"hay_usuarios\xFF\"}", "2", "\\xFF"},
        {R"({"id":3,"cmd":"ventas_recientes","args":{"limite":1e400}})", "3", "number overflow"},
        {R"({"id":18446744073709551616,"cmd":"hay_usuarios","args":{}})", "18446744073709551616", ""},
        {R"({"id":4,"cmd":"hay_usuarios","args":{}})", "4", ""},
    };
    std::vector<std::string> lineas;
    for (const auto& c : casos) lineas.push_back(c.linea);
    auto r = prueba::correr_ipc(opciones(), lineas);
    EXPECT_EQ(r.codigo, 0) << r.errores;
    ASSERT_EQ(r.lineas.size(), std::size(casos));
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        const auto& c = casos[i];
        json a;
        ASSERT_NO_THROW(a = json::parse(r.lineas[i])) << r.lineas[i].substr(0, 200);
        // The id goes back exactly as it came, digits and all.
        EXPECT_EQ(r.lineas[i].rfind("{\"id\":" + c.id + ",", 0), 0u) << r.lineas[i].substr(0, 200);
        if (c.contiene.empty()) {
            EXPECT_EQ(a["ok"], false) << r.lineas[i];
        } else {
            ASSERT_TRUE(a["err"].is_string()) << r.lineas[i];
            EXPECT_NE(a["err"].get<std::string>().find(c.contiene), std::string::npos) << r.lineas[i];
        }
    }
}

// A terminal.json that never ends or never opens is no file: start-up goes on at once.
TEST_F(InicioIpc, TerminalQueNoEsUnArchivoComun) {
    const fs::path ruta = datos() / "terminal.json";
    const std::function<void()> casos[] = {
        [&] { fs::create_symlink("/dev/zero", ruta); },
        [&] { fs::create_symlink("/dev/urandom", ruta); },
        [&] { ASSERT_EQ(::mkfifo(ruta.c_str(), 0600), 0); },
    };
    for (const auto& preparar : casos) {
        fs::create_directories(datos());
        fs::remove(ruta);
        preparar();
        prueba::ProcesoIpc p(opciones());
        EXPECT_EQ(p.pedir("hay_usuarios")["ok"], false);
        const json estado = p.pedir("prueba:estado")["ok"];
        EXPECT_EQ(estado["apiUrl"], "https://api.mercavanti.cl");
        EXPECT_EQ(estado["impresora"], nullptr);
        EXPECT_EQ(p.terminar(), 0);
    }
}

TEST_F(InicioIpc, DirectorioDeDatosQueNoSePuedeCrear) {
    auto o = opciones();
    o.xdg_data_home = xdg.ruta() / "archivo";
    std::ofstream(o.xdg_data_home) << "x";
    auto r = prueba::correr_ipc(o, {});
    EXPECT_NE(r.codigo, 0);
    EXPECT_EQ(r.errores.rfind("Failed to setup app: error encountered during setup hook: ", 0), 0u) << r.errores;
    EXPECT_FALSE(fs::exists(o.xdg_data_home.parent_path() / "pos.db"));
}

// A pos.db that the till's account may read but not write, or a -wal or -shm of it left by
// a till run as another account: start-up stops there, naming the file, and writes nothing.
// Given write permission again, the same account starts on the same files.
TEST_F(InicioIpc, UnArchivoDeLaBaseQueSoloSePuedeLeerNoEsUnInicio) {
    std::string motivo;
    const auto cajero = prueba::UsuarioSistema::buscar(motivo);
    if (!cajero) GTEST_SKIP() << motivo;
    const char* const sufijos[] = {"", "-wal", "-shm"};
    for (const std::string sufijo : sufijos) {
        prueba::DirectorioTemporal dir;
        auto o = opciones();
        o.xdg_data_home = dir.ruta();
        const fs::path base = dir.ruta() / "com.mercavanti.pos" / "pos.db";
        {
            prueba::ProcesoIpc p(o);
            const json usuario = {{"nombre", "Ana"}, {"rol", "administrador"}, {"pin", "4821"}};
            ASSERT_TRUE(p.pedir("crear_usuario", {{"usuario", usuario}}).contains("ok"));
            // A till that ends without closing the file leaves its -wal and -shm.
            if (!sufijo.empty()) ::kill(p.pid(), SIGKILL);
            p.terminar();
        }
        for (const char* s : sufijos) ASSERT_EQ(fs::exists(base.string() + s), !sufijo.empty() || !*s) << sufijo << s;
        cajero->entregar(dir.ruta());
        const fs::path archivo = base.string() + sufijo;
        fs::permissions(archivo, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        std::optional<prueba::Huella> antes[3];
        for (int k = 0; k < 3; ++k) antes[k] = prueba::huella(base.string() + sufijos[k]);

        auto r = prueba::correr_ipc(o, {R"({"id":1,"cmd":"hay_usuarios","args":{}})"}, cajero->lanzador());
        EXPECT_EQ(r.codigo, 1) << sufijo;
        EXPECT_TRUE(r.lineas.empty()) << sufijo;
        EXPECT_EQ(r.errores, "Failed to setup app: error encountered during setup hook: El archivo " + archivo.string() +
                                 " solo se puede leer: Permission denied\n");
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(prueba::huella(base.string() + sufijos[k]) == antes[k]) << sufijo << ": " << sufijos[k];
        }

        fs::permissions(archivo, fs::perms::owner_write, fs::perm_options::add);
        r = prueba::correr_ipc(o, {R"({"id":1,"cmd":"hay_usuarios","args":{}})"}, cajero->lanzador());
        EXPECT_EQ(r.codigo, 0) << sufijo << r.errores;
        EXPECT_EQ(r.lineas, std::vector<std::string>{R"({"id":1,"ok":true})"}) << sufijo;
    }
}

}  // namespace
}  // namespace pos
