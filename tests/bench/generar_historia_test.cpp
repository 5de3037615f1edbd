// The history generator as its callers run it: a process given a path and its options.
// What it refuses it refuses before it writes, and what was at the path stays there until a
// complete file takes its place.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "almacen/base.hpp"
#include "almacen/preparar.hpp"
#include "apoyo/proceso.hpp"
#include "apoyo/temporal.hpp"

namespace pos {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Corrida {
    int codigo = -1;
    std::string errores;
};

prueba::OpcionesProceso opciones(std::vector<std::string> argumentos) {
    prueba::OpcionesProceso o;
    // The signals the tests send reach it with their default action, whatever this process ignores.
    o.argumentos = {"env", "--default-signal=INT,TERM", POS_GENERAR_HISTORIA_PATH};
    o.argumentos.insert(o.argumentos.end(), argumentos.begin(), argumentos.end());
    o.entorno = prueba::entorno_sin({});
    o.tubo_errores = true;
    return o;
}

std::string leer_todo(int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
    return s;
}

Corrida generar(std::vector<std::string> argumentos) {
    prueba::ProcesoHijo p(opciones(std::move(argumentos)));
    Corrida c;
    c.errores = leer_todo(p.errores());
    c.codigo = p.esperar(120s).value_or(-1);
    return c;
}

// The names in `carpeta`, sorted.
std::vector<std::string> nombres(const fs::path& carpeta) {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(carpeta)) n.push_back(e.path().filename());
    std::sort(n.begin(), n.end());
    return n;
}

void escribir(const fs::path& archivo, const std::string& texto) { std::ofstream(archivo, std::ios::binary) << texto; }

// What is at `ruta`, not followed: its type, a link's target, a folder's names, a file's bytes.
std::string que_hay(const fs::path& ruta) {
    const fs::file_status st = fs::symlink_status(ruta);
    switch (st.type()) {
        case fs::file_type::not_found: return "nada";
        case fs::file_type::symlink: return "enlace a " + fs::read_symlink(ruta).string();
        case fs::file_type::directory: {
            std::string s = "carpeta con";
            for (const auto& n : nombres(ruta)) s += " " + n;
            return s;
        }
        case fs::file_type::fifo: return "fifo";
        case fs::file_type::regular: {
            std::ifstream f(ruta, std::ios::binary);
            return "archivo " + std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
        default: return "otra cosa";
    }
}

// A number outside an option's range is refused with the option's range, never wrapped into it,
// and nothing is made at the path.
TEST(GenerarHistoria, RechazaLosNumerosFueraDeRango) {
    struct Caso {
        std::string opcion, valor;
        std::string error;  // what standard error says after "generar_historia: "
    };
    const std::string productos = "--productos espera un número de 300 a 2147483647, no ";
    const std::string ventas = "--ventas espera un número de 0 a 2147483647, no ";
    const std::string dias = "--dias espera un número de 1 a 2147483647, no ";
    const std::string semilla = "--semilla espera un número de 0 a 18446744073709551615, no ";
    const Caso casos[] = {
        {"--productos", "4294967596", productos + "4294967596"},  // 2^32 + 300 once made 300
        {"--productos", "2147483648", productos + "2147483648"},
        {"--productos", "299", productos + "299"},
        {"--productos", "-300", productos + "-300"},
        {"--ventas", "4294967296", ventas + "4294967296"},
        {"--ventas", "-1", ventas + "-1"},
        {"--ventas", "99999999999999999999", ventas + "99999999999999999999"},
        {"--dias", "4294967297", dias + "4294967297"},
        {"--dias", "0", dias + "0"},
        {"--semilla", "18446744073709551616", semilla + "18446744073709551616"},
        {"--semilla", "-1", semilla + "-1"},
        {"--dias", "30x", "--dias espera un número entero, no \"30x\""},
        {"--ventas", "1e3", "--ventas espera un número entero, no \"1e3\""},
        {"--ventas", " 5", "--ventas espera un número entero, no \" 5\""},
        {"--productos", "+500", "--productos espera un número entero, no \"+500\""},
        {"--dias", "", "--dias espera un número entero, no \"\""},
        {"--semilla", "-", "--semilla espera un número entero, no \"-\""},
    };
    for (const auto& c : casos) {
        prueba::DirectorioTemporal dir;
        const Corrida r = generar({dir.archivo("pos.db"), c.opcion, c.valor});
        EXPECT_EQ(r.codigo, 1) << c.opcion << " " << c.valor;
        EXPECT_EQ(r.errores, "generar_historia: " + c.error + "\n") << c.opcion << " " << c.valor;
        EXPECT_TRUE(nombres(dir.ruta()).empty()) << c.opcion << " " << c.valor;
    }
}

// What is at the path, or at its -wal or -shm, and is not a regular file is refused as it is,
// and nothing is left beside it.
TEST(GenerarHistoria, NoTocaLoQueNoEsUnArchivoComun) {
    struct Caso {
        std::string nombre;
        std::function<void(const fs::path& db)> preparar;
        std::string error;  // in standard error, after the path that it names
        std::string nombrado = "";  // the path named, after db's; "" for db itself
    };
    const auto fifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
    const Caso casos[] = {
        {"an empty folder", [](const fs::path& db) { fs::create_directory(db); }, " es una carpeta, no un archivo común; no se toca"},
        {"a folder with a file",
         [](const fs::path& db) {
             fs::create_directory(db);
             escribir(db / "dentro", "x");
         },
         " es una carpeta, no un archivo común; no se toca"},
        {"a FIFO", fifo, " es una FIFO, no un archivo común; no se toca"},
        {"a link to a folder",
         [](const fs::path& db) {
             fs::create_directory(db.parent_path() / "carpeta");
             fs::create_symlink("carpeta", db);
         },
         " es un enlace simbólico a una carpeta, no a un archivo común; no se toca"},
        {"a link to a device", [](const fs::path& db) { fs::create_symlink("/dev/null", db); },
         " es un enlace simbólico a un dispositivo, no a un archivo común; no se toca"},
        {"a link to nothing", [](const fs::path& db) { fs::create_symlink("no-existe", db); },
         " es un enlace simbólico a algo que no se puede abrir (No such file or directory); no se toca"},
        {"a -wal that is a folder",
         [](const fs::path& db) {
             escribir(db, "la base de antes");
             fs::create_directory(db.string() + "-wal");
         },
         " es una carpeta, no un archivo común; no se toca", "-wal"},
        {"a -shm that is a FIFO, of no file yet", [&](const fs::path& db) { fifo(db.string() + "-shm"); },
         " es una FIFO, no un archivo común; no se toca", "-shm"},
    };
    for (const auto& c : casos) {
        prueba::DirectorioTemporal dir;
        const fs::path db = dir.ruta() / "pos.db";
        c.preparar(db);
        const auto antes = nombres(dir.ruta());
        std::vector<std::string> como_era;
        for (const auto& n : antes) como_era.push_back(que_hay(dir.ruta() / n));

        const Corrida r = generar({db.string(), "--productos", "300", "--ventas", "0", "--dias", "1"});
        EXPECT_EQ(r.codigo, 1) << c.nombre;
        EXPECT_EQ(r.errores, "generar_historia: " + db.string() + c.nombrado + c.error + "\n") << c.nombre;
        ASSERT_EQ(nombres(dir.ruta()), antes) << c.nombre;
        for (std::size_t k = 0; k < antes.size(); ++k) EXPECT_EQ(que_hay(dir.ruta() / antes[k]), como_era[k]) << c.nombre;
    }
}

std::int64_t productos_en(const fs::path& db) {
    auto base = almacen::Base::abrir(db.string());
    if (!base) return -1;
    auto n = base->valor<std::int64_t>("SELECT count(*) FROM productos");
    return n ? *n : -1;
}

// A regular file, or a link to one, is replaced by the complete history, and its old -wal and
// -shm go with it; a link stays the link it was.
TEST(GenerarHistoria, ReemplazaElArchivoYSuWalYSuShm) {
    for (const bool por_enlace : {false, true}) {
        prueba::DirectorioTemporal dir;
        const fs::path real = dir.ruta() / "real.db";
        const fs::path db = por_enlace ? dir.ruta() / "pos.db" : real;
        escribir(real, "la base de antes");
        escribir(real.string() + "-wal", "su wal");
        escribir(real.string() + "-shm", "su shm");
        if (por_enlace) fs::create_symlink("real.db", db);

        const Corrida r = generar({db.string(), "--productos", "300", "--ventas", "0", "--dias", "1"});
        ASSERT_EQ(r.codigo, 0) << r.errores;
        std::vector<std::string> esperados = {"real.db"};
        if (por_enlace) esperados.push_back("pos.db");
        std::sort(esperados.begin(), esperados.end());
        EXPECT_EQ(nombres(dir.ruta()), esperados) << por_enlace;
        if (por_enlace) {
            EXPECT_EQ(que_hay(db), "enlace a real.db");
        }
        EXPECT_EQ(productos_en(real), 300) << por_enlace;
        auto base = almacen::Base::abrir(real.string());
        ASSERT_TRUE(base) << base.error();
        EXPECT_EQ(*base->valor<std::int64_t>("PRAGMA user_version"), almacen::kVersionEsquema);
        EXPECT_EQ(*base->valor<std::string>("PRAGMA journal_mode"), "wal");
    }
}

// Stopped by a signal partway, it leaves the path as it was (a file, or nothing) and nothing
// beside it.
TEST(GenerarHistoria, UnaSenalAMitadDejaLaRutaComoEstaba) {
    struct Caso {
        int senal;
        bool habia_archivo;
    };
    for (const Caso c : {Caso{SIGTERM, true}, Caso{SIGINT, false}}) {
        prueba::DirectorioTemporal dir;
        const fs::path db = dir.ruta() / "pos.db";
        if (c.habia_archivo) escribir(db, "la base de antes");
        const std::string antes = que_hay(db);

        // Some seconds of work, of which it is stopped in the first.
        prueba::ProcesoHijo p(opciones({db.string(), "--productos", "5000", "--ventas", "100000", "--dias", "200"}));
        // Partway: the temporary file is there and growing.
        const auto limite = std::chrono::steady_clock::now() + 60s;
        bool a_mitad = false;
        while (!a_mitad && std::chrono::steady_clock::now() < limite && !p.esperar(50ms)) {
            for (const auto& e : fs::directory_iterator(dir.ruta())) {
                std::error_code ec;
                if (e.path() != db && fs::file_size(e.path(), ec) > (1u << 20)) a_mitad = true;
            }
        }
        ASSERT_TRUE(a_mitad) << "never partway: " << leer_todo(p.errores());
        ASSERT_EQ(::kill(p.pid(), c.senal), 0);
        EXPECT_EQ(p.esperar(30s).value_or(-1), 128 + c.senal);
        EXPECT_EQ(que_hay(db), antes) << c.senal;
        EXPECT_EQ(nombres(dir.ruta()), c.habia_archivo ? std::vector<std::string>{"pos.db"} : std::vector<std::string>{})
            << c.senal;
    }
}

}  // namespace
}  // namespace pos
