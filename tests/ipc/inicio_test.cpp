// Start-up as a user of the program sees it: pos-ipc on a fresh XDG_DATA_HOME.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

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
                                 " solo se puede leer: permiso denegado\n");
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(prueba::huella(base.string() + sufijos[k]) == antes[k]) << sufijo << ": " << sufijos[k];
        }

        fs::permissions(archivo, fs::perms::owner_write, fs::perm_options::add);
        r = prueba::correr_ipc(o, {R"({"id":1,"cmd":"hay_usuarios","args":{}})"}, cajero->lanzador());
        EXPECT_EQ(r.codigo, 0) << sufijo << r.errores;
        EXPECT_EQ(r.lineas, std::vector<std::string>{R"({"id":1,"ok":true})"}) << sufijo;
    }
}


// Every entry under `raiz`, as a text: a regular file's bytes and modification time, a link's
// target, the kind of anything else (a FIFO is never opened).
std::map<std::string, std::string> foto(const fs::path& raiz) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::recursive_directory_iterator(raiz)) {
        const std::string nombre = fs::relative(e.path(), raiz).string();
        if (e.is_symlink()) {
            m[nombre] = "enlace a " + fs::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            const auto h = prueba::huella(e.path());
            m[nombre] = h ? std::to_string(h->modificado.tv_sec) + "." + std::to_string(h->modificado.tv_nsec) + " " +
                                h->bytes
                          : "(ilegible)";
        } else {
            m[nombre] = "tipo " + std::to_string(static_cast<int>(e.symlink_status().type()));
        }
    }
    return m;
}

// The names where two photos differ, for the failure's message.
std::string diferencias(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string texto;
    for (const auto& [nombre, v] : a) {
        if (!b.count(nombre)) texto += " -" + nombre;
        else if (b.at(nombre) != v) texto += " ~" + nombre;
    }
    for (const auto& [nombre, v] : b) {
        if (!a.count(nombre)) texto += " +" + nombre;
    }
    return texto;
}

const std::string kGancho = "Failed to setup app: error encountered during setup hook: ";

std::int64_t version_esquema_de(const fs::path& base) {
    auto b = almacen::Base::abrir(base.string(), false);
    if (!b) return -1;
    auto v = b->valor<std::int64_t>("PRAGMA user_version");
    return v ? *v : -1;
}

// A till's pos.db under `xdg`, made by the program with one user; killed when `matar`, so that
// its -wal and -shm stay.
fs::path base_de_una_caja(const fs::path& xdg, bool matar) {
    prueba::ProcesoIpc p(prueba::OpcionesIpc{xdg, {}, {}, true});
    const json usuario = {{"nombre", "Ana"}, {"rol", "administrador"}, {"pin", "4821"}};
    EXPECT_TRUE(p.pedir("crear_usuario", {{"usuario", usuario}}).contains("ok"));
    if (matar) ::kill(p.pid(), SIGKILL);
    p.terminar();
    return xdg / "com.mercavanti.pos" / "pos.db";
}

// Files SQLite would use but the till could not write, found where SQLite really looks (beside a
// link's target), or that are no files: the start stops naming the file, and every file, here
// and beside the target, is as it was, with nothing new.
TEST_F(InicioIpc, UnArchivoQueLaCajaNoPuedeUsarNoEsUnInicio) {
    std::string motivo;
    const auto cajero = prueba::UsuarioSistema::buscar(motivo);
    if (!cajero) GTEST_SKIP() << motivo;
    struct Caso {
        const char* nombre;
        bool matar;  // the till left its -wal and -shm
        // Changes the files under the XDG folder; answers the error the start must give.
        std::function<std::string(const fs::path& xdg, const fs::path& base)> preparar;
    };
    const auto sin_escritura = [](const fs::path& archivo) {
        fs::permissions(archivo, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    };
    // pos.db a link to a file in another folder, with the -wal and -shm beside the target.
    const auto enlazar = [](const fs::path& xdg, const fs::path& base) {
        const fs::path otra = xdg / "otra";
        fs::create_directories(otra);
        for (const char* s : {"", "-wal", "-shm"}) {
            if (fs::exists(base.string() + s)) fs::rename(base.string() + s, otra.string() + "/pos.db" + s);
        }
        fs::create_symlink(otra / "pos.db", base);
        return otra / "pos.db";
    };
    const Caso casos[] = {
        {"un enlace cuyo -wal solo se puede leer", true,
         [&](const fs::path& xdg, const fs::path& base) {
             const fs::path destino = enlazar(xdg, base);
             sin_escritura(destino.string() + "-wal");
             return "El archivo " + destino.string() + "-wal solo se puede leer: permiso denegado";
         }},
        {"un enlace cuyo -shm es una carpeta", false,
         [&](const fs::path& xdg, const fs::path& base) {
             const fs::path destino = enlazar(xdg, base);
             fs::create_directory(destino.string() + "-shm");
             return destino.string() + "-shm no es un archivo";
         }},
        {"un -shm que es una carpeta", false,
         [](const fs::path&, const fs::path& base) {
             fs::create_directory(base.string() + "-shm");
             return base.string() + "-shm no es un archivo";
         }},
        {"un -wal que es un FIFO", false,
         [](const fs::path&, const fs::path& base) {
             EXPECT_EQ(::mkfifo((base.string() + "-wal").c_str(), 0600), 0);
             return base.string() + "-wal no es un archivo";
         }},
        {"un -shm que es un enlace", true,
         [](const fs::path& xdg, const fs::path& base) {
             fs::rename(base.string() + "-shm", xdg / "shm");
             fs::create_symlink(xdg / "shm", base.string() + "-shm");
             return base.string() + "-shm no es un archivo";
         }},
    };
    for (const Caso& c : casos) {
        prueba::DirectorioTemporal dir;
        const fs::path base = base_de_una_caja(dir.ruta(), c.matar);
        const std::string error = c.preparar(dir.ruta(), base);
        cajero->entregar(dir.ruta());
        const auto antes = foto(dir.ruta());

        auto o = opciones();
        o.xdg_data_home = dir.ruta();
        auto r = prueba::correr_ipc(o, {R"({"id":1,"cmd":"hay_usuarios","args":{}})"}, cajero->lanzador());
        EXPECT_EQ(r.codigo, 1) << c.nombre;
        EXPECT_TRUE(r.lineas.empty()) << c.nombre;
        EXPECT_EQ(r.errores, kGancho + error + "\n") << c.nombre;
        const auto despues = foto(dir.ruta());
        EXPECT_TRUE(despues == antes) << c.nombre << ":" << diferencias(antes, despues);
    }
}

// pos.db turns read-only after the command connection opened it, before the upkeep's two
// connections open (the start is held there, before its third open of pos.db: its own look, the
// command connection's, then the copier's): a connection that could only read would never copy
// the WAL, so the start stops naming pos.db and leaves it as it was. Left writable, the same
// start is a till whose upkeep copies the WAL.
TEST_F(InicioIpc, UnaBaseQueDejaDeEscribirseEntreLasAperturasNoEsUnInicio) {
    std::string motivo;
    const auto cajero = prueba::UsuarioSistema::buscar(motivo);
    if (!cajero) GTEST_SKIP() << motivo;
    for (const bool cambia : {true, false}) {
        prueba::DirectorioTemporal dir;
        // A till's file without users, whose first administrator is made below.
        ASSERT_EQ(prueba::correr_ipc(prueba::OpcionesIpc{dir.ruta(), {}, {}, true}, {}).codigo, 0);
        const fs::path base = dir.ruta() / "com.mercavanti.pos" / "pos.db";
        cajero->entregar(dir.ruta());
        const auto antes = foto(dir.ruta());

        auto o = opciones({{"LD_PRELOAD", POS_PAUSA_AL_ABRIR_PATH}, {"POS_PAUSA_AL_ABRIR", "pos.db:3"}});
        o.xdg_data_home = dir.ruta();
        prueba::ProcesoIpc p(o, cajero->lanzador());
        int estado = 0;
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (::waitpid(p.pid(), &estado, WUNTRACED | WNOHANG) == 0 && std::chrono::steady_clock::now() < limite) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(WIFSTOPPED(estado)) << cambia;
        if (cambia) {
            fs::permissions(base, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        }
        ASSERT_EQ(::kill(p.pid(), SIGCONT), 0);
        if (cambia) {
            EXPECT_EQ(p.terminar(), 1);
            EXPECT_EQ(p.error_estandar(), kGancho + "El archivo " + base.string() +
                                              " solo se puede leer: permiso denegado\n");
            auto despues = foto(dir.ruta());
            // The mode alone changed, which is no file's bytes or times.
            EXPECT_TRUE(despues == antes) << diferencias(antes, despues);
            continue;
        }
        const json usuario = {{"nombre", "Bea"}, {"rol", "administrador"}, {"pin", "7391"}};
        ASSERT_TRUE(p.pedir("crear_usuario", {{"usuario", usuario}}).contains("ok"));
        // Once the till is idle the copier checkpoints, on its own connection.
        const auto tope = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (p.pedir("prueba:estado")["ok"]["puntos"] == 0 && std::chrono::steady_clock::now() < tope) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_GT(p.pedir("prueba:estado")["ok"]["puntos"].get<int>(), 0);
        EXPECT_EQ(p.terminar(), 0);
        EXPECT_EQ(p.error_estandar(), "");
    }
}

// A small file system of its own, full or nearly: root alone may mount one.
class SistemaPequeno {
public:
    SistemaPequeno(const fs::path& punto, std::size_t bytes) : punto_(punto) {
        fs::create_directories(punto_);
        const std::string opciones = "size=" + std::to_string(bytes) + ",mode=0755";
        montado_ = ::mount("tmpfs", punto_.c_str(), "tmpfs", 0, opciones.c_str()) == 0;
        if (!montado_) motivo_ = std::string("no se pudo montar un tmpfs: ") + std::strerror(errno);
    }
    ~SistemaPequeno() {
        if (montado_) ::umount2(punto_.c_str(), MNT_DETACH);
    }
    bool montado() const { return montado_; }
    // Room for `bytes` in all, the files kept.
    bool agrandar(std::size_t bytes) {
        const std::string opciones = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", punto_.c_str(), "tmpfs", MS_REMOUNT, opciones.c_str()) == 0) return true;
        motivo_ = std::string("no se pudo agrandar el tmpfs: ") + std::strerror(errno);
        return false;
    }
    const std::string& motivo() const { return motivo_; }
    // Fills what is left with a file of its own.
    void llenar() const {
        std::ofstream relleno(punto_ / "relleno", std::ios::binary);
        const std::string bloque(4096, 'x');
        while (relleno.write(bloque.data(), static_cast<std::streamsize>(bloque.size())) && relleno.flush()) {
        }
    }

private:
    fs::path punto_;
    bool montado_ = false;
    std::string motivo_;
};

// A start on a full disk fails with the reason in Spanish and removes nothing: a till's file keeps
// its bytes, and a first start leaves what SQLite left (at most a pos.db begun). Once there is
// room again, the next start migrates what is there and the till works.
TEST_F(InicioIpc, UnArranqueSinEspacioNoBorraNadaYElSiguienteArranca) {
    struct Caso {
        bool existente;
        std::size_t bytes;
        bool lleno;  // filled before the start
    };
    // Room for a till's file and little more; for no migration of a new one (an empty pos.db is
    // left); for some of them (a pos.db begun, with a WAL that could not be copied into it).
    for (const auto [existente, bytes, lleno] :
         {Caso{true, 2 * 1024 * 1024, true}, Caso{false, 96 * 1024, true}, Caso{false, 200 * 1024, false}}) {
        prueba::DirectorioTemporal dir;
        const fs::path xdg = dir.ruta() / "disco";
        SistemaPequeno disco(xdg, bytes);
        if (!disco.montado()) GTEST_SKIP() << disco.motivo();
        const fs::path datos = xdg / "com.mercavanti.pos";
        if (existente) {
            prueba::DirectorioTemporal otro;
            const fs::path base = base_de_una_caja(otro.ruta(), false);
            fs::create_directories(datos);
            fs::copy_file(base, datos / "pos.db");
        }
        if (lleno) disco.llenar();
        const auto antes = prueba::huella(datos / "pos.db");

        auto o = opciones();
        o.xdg_data_home = xdg;
        auto r = prueba::correr_ipc(o, {R"({"id":1,"cmd":"hay_usuarios","args":{}})"});
        EXPECT_EQ(r.codigo, 1) << existente;
        EXPECT_TRUE(r.lineas.empty()) << existente;
        const bool sin_espacio = r.errores == kGancho + "no queda espacio en el disco\n" ||
                                 r.errores == kGancho + "error de lectura o escritura en el disco\n";
        EXPECT_TRUE(sin_espacio) << r.errores;
        if (existente) EXPECT_TRUE(prueba::huella(datos / "pos.db") == antes);

        if (lleno) fs::remove(xdg / "relleno");
        ASSERT_TRUE(disco.agrandar(8 * 1024 * 1024)) << disco.motivo();
        r = prueba::correr_ipc(o, {R"({"id":1,"cmd":"hay_usuarios","args":{}})"});
        EXPECT_EQ(r.codigo, 0) << existente << r.errores;
        EXPECT_EQ(r.lineas, std::vector<std::string>{existente ? R"({"id":1,"ok":true})" : R"({"id":1,"ok":false})"});
        EXPECT_EQ(version_esquema_de(datos / "pos.db"), almacen::kVersionEsquema) << existente;
    }
}

}  // namespace
}  // namespace pos
