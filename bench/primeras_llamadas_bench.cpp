// The first call of each report after a start of pos-ipc, as a till whose cores are shared with
// other work: pos-ipc may be pinned to a few cores (taskset) that busy loops at the same priority
// share. For each wait (seconds after the process started), a start of its own on the history
// file: the first call of every report at that moment, then each report called again for its
// median. A first call that finds the start-up reading unfinished builds the memory itself.
//
//   primeras_llamadas_bench <historia.db> [--nucleos 2,3] [--ocupados N] [--esperas 1,10,30]
//                           [--veces N] [--pos-ipc RUTA]
//
// Prints one row of the table of bench/README.md per report: its first call at each wait and the
// median of the later calls (all starts together), milliseconds.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "almacen/base.hpp"
#include "apoyo/proceso.hpp"
#include "ocupar.hpp"

namespace {

using namespace pos;
using Json = nlohmann::json;
using Reloj = std::chrono::steady_clock;
namespace fs = std::filesystem;
using pos::bench::ocupar;

struct Informe {
    std::string nombre;  // as the table shows it
    std::string comando;
    Json args;
};

// The reports' arguments, from the file: the local day of its newest sale.
std::vector<Informe> informes(const std::string& ruta) {
    auto base = almacen::Base::abrir(ruta);
    if (!base) throw std::runtime_error(base.error());
    auto dia = base->valor<std::string>("SELECT date(MAX(creada_en), 'localtime') FROM ventas");
    if (!dia) throw std::runtime_error(dia.error());
    auto hace = [&](int dias) {
        auto r = base->valor<std::string>("SELECT date(?1, ?2)", *dia, "-" + std::to_string(dias) + " days");
        if (!r) throw std::runtime_error(r.error());
        return *r;
    };
    const std::string mes = hace(30), cuatro_semanas = hace(28);
    return {
        {"productos_criticos, 30 días", "productos_criticos", {{"desde", mes}, {"limite", 200}}},
        {"pedidos_sugeridos, 28 días", "pedidos_sugeridos", {{"desde", cuatro_semanas}}},
        {"ganancias, 30 días", "ganancias", {{"desde", mes}, {"hasta", *dia}}},
        {"buscar_productos \"pan\"", "buscar_productos", {{"texto", "pan"}, {"limite", 8}}},
    };
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<int> enteros(const std::string& texto) {
    std::vector<int> lista;
    std::stringstream s(texto);
    for (std::string parte; std::getline(s, parte, ',');) lista.push_back(std::stoi(parte));
    return lista;
}

std::string cifra(double ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, ms < 10 ? "%.2f" : ms < 100 ? "%.1f" : "%.0f", ms);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 2) {
            throw std::runtime_error("uso: primeras_llamadas_bench <historia.db> [--nucleos 2,3] [--ocupados N]"
                                     " [--esperas 1,10,30] [--veces N] [--pos-ipc RUTA]");
        }
        const fs::path historia = fs::absolute(argv[1]);
        int ocupados = 0, veces = 20;
        std::vector<int> esperas = {1, 10, 30};
        std::string nucleos, programa = POS_IPC_PATH;
        for (int i = 2; i + 1 < argc; i += 2) {
            const std::string opcion = argv[i];
            if (opcion == "--nucleos") nucleos = argv[i + 1];
            else if (opcion == "--ocupados") ocupados = std::stoi(argv[i + 1]);
            else if (opcion == "--esperas") esperas = enteros(argv[i + 1]);
            else if (opcion == "--veces") veces = std::stoi(argv[i + 1]);
            else if (opcion == "--pos-ipc") programa = argv[i + 1];
            else throw std::runtime_error("opción desconocida: " + opcion);
        }
        const std::vector<Informe> lista = informes(historia.string());

        // A link, so that the file is not copied for each start: the reports write nothing.
        const fs::path dir = fs::temp_directory_path() / ("pos-primeras-" + std::to_string(::getpid()));
        fs::create_directories(dir / "com.mercavanti.pos");
        fs::create_symlink(historia, dir / "com.mercavanti.pos" / "pos.db");

        std::vector<pid_t> bucles;
        for (int k = 0; k < ocupados; ++k) bucles.push_back(ocupar(nucleos));

        std::map<std::string, std::vector<double>> primeras, despues;
        for (const int espera : esperas) {
            prueba::OpcionesProceso o;
            if (!nucleos.empty()) o.argumentos = {"taskset", "-c", nucleos};
            o.argumentos.push_back(programa);
            o.entorno = prueba::entorno_sin({"MERCAVANTI_", "XDG_DATA_HOME=", "POS_IPC_PRUEBA="});
            o.entorno.push_back("XDG_DATA_HOME=" + dir.string());
            const auto inicio = Reloj::now();
            prueba::ProcesoHijo hijo(std::move(o));
            int id = 0;
            auto pedir = [&](const std::string& comando, const Json& args) {
                const auto t = Reloj::now();
                hijo.escribir_linea(Json{{"id", ++id}, {"cmd", comando}, {"args", args}}.dump());
                auto respuesta = hijo.leer_linea(std::chrono::seconds(120));
                const double ms = std::chrono::duration<double, std::milli>(Reloj::now() - t).count();
                if (!respuesta || respuesta->find("\"ok\"") == std::string::npos) {
                    throw std::runtime_error(comando + ": " + respuesta.value_or("(nada)"));
                }
                return ms;
            };
            (void)pedir("hay_usuarios", Json::object());
            std::this_thread::sleep_until(inicio + std::chrono::seconds(espera));
            for (const Informe& i : lista) primeras[i.nombre].push_back(pedir(i.comando, i.args));
            for (int k = 0; k < veces; ++k) {
                for (const Informe& i : lista) despues[i.nombre].push_back(pedir(i.comando, i.args));
            }
            hijo.cerrar_entrada();
            hijo.esperar();
        }
        for (const pid_t pid : bucles) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        fs::remove_all(dir);

        std::string cabecera = "| informe |";
        for (const int e : esperas) cabecera += " primera a " + std::to_string(e) + " s |";
        std::printf("%s mediana después | primera / mediana, la peor |\n", cabecera.c_str());
        for (const Informe& i : lista) {
            const double m = mediana(despues[i.nombre]);
            std::string fila = "| " + i.nombre + " |";
            double peor = 0;
            for (const double p : primeras[i.nombre]) {
                fila += " " + cifra(p) + " |";
                peor = std::max(peor, p / m);
            }
            std::printf("%s %s | %.1f× |\n", fila.c_str(), cifra(m).c_str(), peor);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "primeras_llamadas_bench: %s\n", e.what());
        return 1;
    }
}
