// The first call of each report after a start of pos-ipc, as a till whose cores are shared with
// other work: pos-ipc may be pinned to a few cores (taskset) that busy loops at the same priority
// share. For each wait (seconds after the process started), a start of its own on the history
// file: the first call of every report at that moment, then each report called again for its
// median. A first call that finds the start-up reading unfinished builds the memory itself.
// With --venta-cada MS, a 10-line sale every MS milliseconds from the first answer on, on a copy
// of the file made once (the sales add up over the starts), the till's sales while it still
// reads; a wait of 0 is the first calls right after the first answer.
//
//   primeras_llamadas_bench <historia.db> [--nucleos 2,3] [--ocupados N] [--esperas 1,10,30]
//                           [--veces N] [--venta-cada MS] [--pos-ipc RUTA]
//
// Prints one row of the table of bench/README.md per report: its first call at each wait and the
// median of the later calls (all starts together), milliseconds.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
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
#include "ventas_ipc.hpp"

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
    // The name search first: the sale screen's first request after the start.
    return {
        {"buscar_productos \"pan\"", "buscar_productos", {{"texto", "pan"}, {"limite", 8}}},
        {"productos_criticos, 30 días", "productos_criticos", {{"desde", mes}, {"limite", 200}}},
        {"pedidos_sugeridos, 28 días", "pedidos_sugeridos", {{"desde", cuatro_semanas}}},
        {"ganancias, 30 días", "ganancias", {{"desde", mes}, {"hasta", *dia}}},
    };
}

// The line protocol with requests from more than one thread: each answer goes to the one that
// asked, by its id.
class Canal {
public:
    explicit Canal(prueba::ProcesoHijo& hijo) : hijo_(hijo), lector_([this] { leer(); }) {}
    ~Canal() {
        hijo_.cerrar_entrada();
        lector_.join();
    }

    // The answer's time in milliseconds; an error answer throws.
    double pedir(const std::string& comando, const Json& args) {
        const auto t = Reloj::now();
        const int id = ++siguiente_;
        {
            std::lock_guard<std::mutex> l(escritura_);
            hijo_.escribir_linea(Json{{"id", id}, {"cmd", comando}, {"args", args}}.dump());
        }
        std::unique_lock<std::mutex> l(mutex_);
        cambio_.wait(l, [&] { return cerrado_ || llegadas_.count(id); });
        const double ms = std::chrono::duration<double, std::milli>(Reloj::now() - t).count();
        const auto it = llegadas_.find(id);
        if (it == llegadas_.end() || it->second.find("\"ok\"") == std::string::npos) {
            throw std::runtime_error(comando + ": " + (it == llegadas_.end() ? std::string("(nada)") : it->second));
        }
        llegadas_.erase(it);
        return ms;
    }

private:
    void leer() {
        while (auto linea = hijo_.leer_linea(std::chrono::seconds(120))) {
            const Json a = Json::parse(*linea, nullptr, false);
            std::lock_guard<std::mutex> l(mutex_);
            if (a.is_object() && a["id"].is_number_integer()) llegadas_[a["id"].get<int>()] = *linea;
            cambio_.notify_all();
        }
        std::lock_guard<std::mutex> l(mutex_);
        cerrado_ = true;
        cambio_.notify_all();
    }

    prueba::ProcesoHijo& hijo_;
    std::mutex escritura_, mutex_;
    std::condition_variable cambio_;
    std::map<int, std::string> llegadas_;
    bool cerrado_ = false;
    std::atomic<int> siguiente_{0};
    std::thread lector_;
};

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
                                     " [--esperas 1,10,30] [--veces N] [--venta-cada MS] [--pos-ipc RUTA]");
        }
        const fs::path historia = fs::absolute(argv[1]);
        int ocupados = 0, veces = 20, venta_cada = 0;
        std::vector<int> esperas = {1, 10, 30};
        std::string nucleos, programa = POS_IPC_PATH;
        for (int i = 2; i + 1 < argc; i += 2) {
            const std::string opcion = argv[i];
            if (opcion == "--nucleos") nucleos = argv[i + 1];
            else if (opcion == "--ocupados") ocupados = std::stoi(argv[i + 1]);
            else if (opcion == "--esperas") esperas = enteros(argv[i + 1]);
            else if (opcion == "--veces") veces = std::stoi(argv[i + 1]);
            else if (opcion == "--pos-ipc") programa = argv[i + 1];
            else if (opcion == "--venta-cada") venta_cada = std::stoi(argv[i + 1]);
            else throw std::runtime_error("opción desconocida: " + opcion);
        }
        const std::vector<Informe> lista = informes(historia.string());

        // A link, so that the file is not copied for each start: the reports write nothing, and
        // the sales go to one copy.
        const fs::path dir = fs::temp_directory_path() / ("pos-primeras-" + std::to_string(::getpid()));
        fs::create_directories(dir / "com.mercavanti.pos");
        std::vector<bench::Producto> vendidos;
        if (venta_cada > 0) {
            vendidos = bench::productos_vendidos(historia.string());
            bench::copiar_asentado(historia, dir / "copia.db");
            fs::create_symlink(dir / "copia.db", dir / "com.mercavanti.pos" / "pos.db");
        } else {
            fs::create_symlink(historia, dir / "com.mercavanti.pos" / "pos.db");
        }
        std::vector<double> ventas_ms;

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
            {
                Canal canal(hijo);
                auto pedir = [&](const std::string& comando, const Json& args) { return canal.pedir(comando, args); };
                (void)pedir("hay_usuarios", Json::object());
                std::atomic<bool> vender{venta_cada > 0};
                std::string fallo_venta;
                std::thread cajero([&] {
                    auto siguiente = Reloj::now();
                    try {
                        while (vender.load()) {
                            ventas_ms.push_back(
                                pedir("registrar_venta", Json{{"venta", bench::venta_json_de_10_lineas(vendidos)}}));
                            siguiente += std::chrono::milliseconds(venta_cada);
                            std::this_thread::sleep_until(siguiente);
                        }
                    } catch (const std::exception& e) {
                        fallo_venta = e.what();
                    }
                });
                std::this_thread::sleep_until(inicio + std::chrono::seconds(espera));
                for (const Informe& i : lista) primeras[i.nombre].push_back(pedir(i.comando, i.args));
                for (int k = 0; k < veces; ++k) {
                    for (const Informe& i : lista) despues[i.nombre].push_back(pedir(i.comando, i.args));
                }
                vender.store(false);
                cajero.join();
                if (!fallo_venta.empty()) throw std::runtime_error(fallo_venta);
            }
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
        if (!ventas_ms.empty()) {
            std::printf("ventas: %zu, mediana %s ms, la peor %s ms\n", ventas_ms.size(), cifra(mediana(ventas_ms)).c_str(),
                        cifra(*std::max_element(ventas_ms.begin(), ventas_ms.end())).c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "primeras_llamadas_bench: %s\n", e.what());
        return 1;
    }
}
