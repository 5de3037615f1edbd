// Sales back to back through pos-ipc's line protocol on a copy of a history file, as a till
// whose cores are shared with other work: pos-ipc may be pinned to a few cores (taskset) that
// busy loops at the same priority share. Each 10-line sale is timed from its request line to
// its answer; the WAL's file is looked at after each answer. The sales start as soon as the
// program answers its first request, while it still reads its memories.
//
//   caja_ocupada_bench <historia.db> [--ventas N] [--nucleos 2,3] [--ocupados N] [--pos-ipc RUTA]
//
// Then it kills pos-ipc (SIGKILL) and starts it again on the file as it was left. Prints one
// row of the table of bench/README.md: median, p90, p99 and longest sale, how many took over
// 10 and over 100 ms, the largest WAL, the sales per second, the WAL at the kill with the next
// start's time to its first answer, and the three slowest sales (their number in the run, ms).

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "almacen/base.hpp"
#include "apoyo/proceso.hpp"
#include "ocupar.hpp"
#include "ventas_ipc.hpp"

namespace {

using namespace pos;
using Json = nlohmann::json;
using Reloj = std::chrono::steady_clock;
namespace fs = std::filesystem;
using pos::bench::ocupar;
using namespace pos::bench;

double percentil(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 2) {
            throw std::runtime_error(
                "uso: caja_ocupada_bench <historia.db> [--ventas N] [--nucleos 2,3] [--ocupados N] [--pos-ipc RUTA]");
        }
        const fs::path historia = fs::absolute(argv[1]);
        int ventas = 2000, ocupados = 0;
        std::string nucleos, programa = POS_IPC_PATH;
        for (int i = 2; i + 1 < argc; i += 2) {
            const std::string opcion = argv[i];
            if (opcion == "--ventas") ventas = std::stoi(argv[i + 1]);
            else if (opcion == "--nucleos") nucleos = argv[i + 1];
            else if (opcion == "--ocupados") ocupados = std::stoi(argv[i + 1]);
            else if (opcion == "--pos-ipc") programa = argv[i + 1];
            else throw std::runtime_error("opción desconocida: " + opcion);
        }

        const fs::path dir = fs::temp_directory_path() / ("pos-caja-ocupada-" + std::to_string(::getpid()));
        const fs::path datos = dir / "com.mercavanti.pos";
        fs::create_directories(datos);
        const fs::path ruta = datos / "pos.db";
        const fs::path wal = ruta.string() + "-wal";
        copiar_asentado(historia, ruta);
        const std::vector<Producto> productos = productos_vendidos(ruta.string());

        std::vector<pid_t> bucles;
        for (int k = 0; k < ocupados; ++k) bucles.push_back(ocupar(nucleos));

        prueba::OpcionesProceso o;
        if (!nucleos.empty()) o.argumentos = {"taskset", "-c", nucleos};
        o.argumentos.push_back(programa);
        o.entorno = prueba::entorno_sin({"MERCAVANTI_", "XDG_DATA_HOME=", "POS_IPC_PRUEBA="});
        o.entorno.push_back("XDG_DATA_HOME=" + dir.string());
        std::vector<double> tiempos;
        std::uintmax_t wal_max = 0, wal_al_matar = 0;
        double segundos = 0;
        {
            prueba::ProcesoHijo hijo(std::move(o));
            hijo.escribir_linea(R"({"id":0,"cmd":"hay_usuarios","args":{}})");
            auto primera = hijo.leer_linea(std::chrono::seconds(60));
            if (!primera || primera->find("\"ok\"") == std::string::npos) {
                throw std::runtime_error("pos-ipc no respondió: " + primera.value_or("(nada)"));
            }
            const auto inicio = Reloj::now();
            for (int k = 1; k <= ventas; ++k) {
                const std::string linea =
                    Json{{"id", k}, {"cmd", "registrar_venta"}, {"args", {{"venta", venta_json_de_10_lineas(productos)}}}}
                        .dump();
                const auto t = Reloj::now();
                hijo.escribir_linea(linea);
                auto respuesta = hijo.leer_linea(std::chrono::seconds(60));
                tiempos.push_back(std::chrono::duration<double, std::milli>(Reloj::now() - t).count());
                if (!respuesta || respuesta->find("\"ok\"") == std::string::npos) {
                    throw std::runtime_error("venta " + std::to_string(k) + ": " + respuesta.value_or("(nada)"));
                }
                std::error_code ec;
                const std::uintmax_t tam = fs::file_size(wal, ec);
                if (!ec) wal_max = std::max(wal_max, tam);
            }
            segundos = std::chrono::duration<double>(Reloj::now() - inicio).count();
            // Killed with the sales' WAL as it stands, as a till is when the power goes.
            hijo.matar();
            hijo.esperar();
        }
        // The next start to its first answer: it reads the WAL left behind again.
        double arranque_ms = 0;
        {
            prueba::OpcionesProceso o2;
            if (!nucleos.empty()) o2.argumentos = {"taskset", "-c", nucleos};
            o2.argumentos.push_back(programa);
            o2.entorno = prueba::entorno_sin({"MERCAVANTI_", "XDG_DATA_HOME=", "POS_IPC_PRUEBA="});
            o2.entorno.push_back("XDG_DATA_HOME=" + dir.string());
            std::error_code ec;
            wal_al_matar = fs::file_size(wal, ec);
            const auto t = Reloj::now();
            prueba::ProcesoHijo hijo(std::move(o2));
            hijo.escribir_linea(R"({"id":0,"cmd":"hay_usuarios","args":{}})");
            auto primera = hijo.leer_linea(std::chrono::seconds(60));
            arranque_ms = std::chrono::duration<double, std::milli>(Reloj::now() - t).count();
            if (!primera || primera->find("\"ok\"") == std::string::npos) {
                throw std::runtime_error("pos-ipc no volvió a arrancar: " + primera.value_or("(nada)"));
            }
            hijo.cerrar_entrada();
            hijo.esperar();
        }
        for (const pid_t pid : bucles) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        fs::remove_all(dir);

        auto sobre = [&](double ms) {
            return static_cast<long>(std::count_if(tiempos.begin(), tiempos.end(), [ms](double t) { return t > ms; }));
        };
        // The slowest sales, by their place in the run: the first ones after start also build
        // what the start-up reading could not hand over.
        std::vector<std::size_t> orden(tiempos.size());
        for (std::size_t k = 0; k < orden.size(); ++k) orden[k] = k;
        std::sort(orden.begin(), orden.end(), [&](std::size_t a, std::size_t b) { return tiempos[a] > tiempos[b]; });
        std::string lentas;
        for (std::size_t k = 0; k < std::min<std::size_t>(3, orden.size()); ++k) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "%s#%zu %.0f", k ? ", " : "", orden[k] + 1, tiempos[orden[k]]);
            lentas += buf;
        }
        std::printf("| %s%s | %.2f ms | %.2f | %.2f | %.1f | %ld | %ld | %.1f MiB | %.0f | %.1f MiB, %.0f ms | %s |\n",
                    ocupados ? (std::to_string(ocupados) + " busy loops").c_str() : "cores free",
                    nucleos.empty() ? "" : (", cores " + nucleos).c_str(), percentil(tiempos, 0.5),
                    percentil(tiempos, 0.9), percentil(tiempos, 0.99),
                    *std::max_element(tiempos.begin(), tiempos.end()), sobre(10), sobre(100),
                    static_cast<double>(wal_max) / (1024.0 * 1024.0), static_cast<double>(tiempos.size()) / segundos,
                    static_cast<double>(wal_al_matar) / (1024.0 * 1024.0), arranque_ms, lentas.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "caja_ocupada_bench: %s\n", e.what());
        return 1;
    }
}
