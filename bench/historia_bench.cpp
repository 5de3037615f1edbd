// The history benchmark: every read of the till, the home screen, the returns, purchasing,
// inventory and report screens, through the command table as the page reaches it, on a
// pos.db with no history, one with 10,000 sales and one with years of them (all made by
// generar_historia), and the start of pos-ipc to its first answer on each. Each case runs
// many times; the table gives the median and the 99th percentile of single calls, the first
// call after start apart (the median of three sessions'), the floor of ../shared/DECISIONS.md,
// "History", and the ratio of the years' median to the 10,000 sales'.
//
//   historia_bench <empty.db> <10k.db> <history.db> [--segundos S] [--solo COMANDO]
//
// A case is one row of kCasos: its command, its arguments (which may change from one call
// to the next) and its floor.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "apoyo/proceso.hpp"
#include "caja_bench.hpp"

namespace {

using namespace pos;
using Json = nlohmann::json;
using Reloj = std::chrono::steady_clock;

// What the cases take their arguments from, read from the file before timing.
struct Datos {
    std::string pan, pan_id;             // the best-selling product's code and identifier
    std::string dia, hace_un_mes;        // the local day of the newest sale, and 30 days before
    std::string hace_28;                 // 28 days before it, as the suggested orders ask
    std::vector<std::string> codigos;    // codes of active products, shuffled
    std::vector<std::string> barras;     // barcodes of active products, shuffled
    std::optional<std::string> ultima;   // the newest sale
    std::optional<std::string> antigua;  // a sale of the first days
    std::optional<std::string> devuelta; // a sale with a return
    std::optional<std::string> pack;
    std::optional<std::string> cliente;  // the customer with most account entries
};

struct Caso {
    const char* comando;
    const char* detalle;
    double piso_mediana_ms;  // 0: none of its own
    double piso_p99_ms;
    // The arguments of call number n; none when the file has nothing to ask for.
    std::function<std::optional<Json>(const Datos&, std::size_t n)> argumentos;
};

std::optional<Json> fijo(Json args) { return args; }

const std::vector<Caso> kCasos = {
    {"buscar_por_codigo", "el más vendido", 1, 3, [](const Datos& d, std::size_t) { return fijo({{"codigo", d.pan}}); }},
    {"buscar_por_codigo", "códigos al azar", 1, 3,
     [](const Datos& d, std::size_t n) { return fijo({{"codigo", d.codigos[n % d.codigos.size()]}}); }},
    {"buscar_por_codigo", "códigos de barras al azar", 1, 3,
     [](const Datos& d, std::size_t n) { return fijo({{"codigo", d.barras[n % d.barras.size()]}}); }},
    {"buscar_por_codigo", "que no existe", 1, 3, [](const Datos&, std::size_t) { return fijo({{"codigo", "no-existe"}}); }},
    {"buscar_productos", "\"pan\"", 2, 5,
     [](const Datos&, std::size_t) { return fijo({{"texto", "pan"}, {"limite", 8}}); }},
    {"buscar_productos", "\"leche entera\"", 2, 5,
     [](const Datos&, std::size_t) { return fijo({{"texto", "leche entera"}, {"limite", 8}}); }},
    {"buscar_productos", "\"cafe nestle\"", 2, 5,
     [](const Datos&, std::size_t) { return fijo({{"texto", "cafe nestle"}, {"limite", 8}}); }},
    {"buscar_productos", "\"colun descremada 1l\"", 2, 5,
     [](const Datos&, std::size_t) { return fijo({{"texto", "colun descremada 1l"}, {"limite", 8}}); }},
    {"buscar_productos", "\"de\"", 2, 5, [](const Datos&, std::size_t) { return fijo({{"texto", "de"}, {"limite", 8}}); }},
    {"buscar_productos", "\"780\" (código)", 2, 5,
     [](const Datos&, std::size_t) { return fijo({{"texto", "780"}, {"limite", 8}}); }},
    {"buscar_productos", "\"12345\"", 2, 5,
     [](const Datos&, std::size_t) { return fijo({{"texto", "12345"}, {"limite", 8}}); }},
    {"buscar_productos", "\"xyz\" (nada)", 2, 5,
     [](const Datos&, std::size_t) { return fijo({{"texto", "xyz"}, {"limite", 8}}); }},
    {"ventas_recientes", "1", 2, 5, [](const Datos&, std::size_t) { return fijo({{"limite", 1}}); }},
    {"ventas_recientes", "15", 2, 5, [](const Datos&, std::size_t) { return fijo({{"limite", 15}}); }},
    {"obtener_venta", "la última", 2, 5,
     [](const Datos& d, std::size_t) -> std::optional<Json> {
         return Json{{"id", d.ultima.value_or("no-existe")}};
     }},
    {"obtener_venta", "una de los primeros días", 2, 5,
     [](const Datos& d, std::size_t) -> std::optional<Json> {
         return Json{{"id", d.antigua.value_or("no-existe")}};
     }},
    {"obtener_venta", "una devuelta", 2, 5,
     [](const Datos& d, std::size_t) -> std::optional<Json> {
         return Json{{"id", d.devuelta.value_or("no-existe")}};
     }},
    {"resumen_turno", "turno del día", 2, 5, [](const Datos&, std::size_t) { return fijo({{"terminal", "CAJA01"}}); }},
    {"listar_promociones", "", 0, 50, [](const Datos&, std::size_t) { return fijo(Json::object()); }},
    {"buscar_clientes", "\"mar\"", 0, 50,
     [](const Datos&, std::size_t) { return fijo({{"texto", "mar"}, {"limite", 6}}); }},
    {"estado_cuenta", "el cliente con más movimientos", 0, 50,
     [](const Datos& d, std::size_t) -> std::optional<Json> {
         if (!d.cliente) return std::nullopt;
         return Json{{"clienteId", *d.cliente}, {"limite", 20}};
     }},
    {"componentes_pack", "", 0, 50,
     [](const Datos& d, std::size_t) -> std::optional<Json> {
         if (!d.pack) return std::nullopt;
         return Json{{"packId", *d.pack}};
     }},
    {"listar_categorias", "", 0, 50, [](const Datos&, std::size_t) { return fijo(Json::object()); }},
    {"listar_departamentos", "", 0, 50, [](const Datos&, std::size_t) { return fijo(Json::object()); }},
    {"sugerir_codigo", "", 0, 50, [](const Datos&, std::size_t) { return fijo(Json::object()); }},
    {"estado_sincronizacion", "", 2, 5, [](const Datos&, std::size_t) { return fijo(Json::object()); }},
    {"progreso_primeros_pasos", "", 2, 5, [](const Datos&, std::size_t) { return fijo(Json::object()); }},
    // The newest sale's day may have only begun: a whole day is the one 30 days before it.
    {"resumen_dia", "un día entero", 5, 15, [](const Datos& d, std::size_t) { return fijo({{"fecha", d.hace_un_mes}}); }},
    {"ganancias", "un día entero", 5, 15,
     [](const Datos& d, std::size_t) { return fijo({{"desde", d.hace_un_mes}, {"hasta", d.hace_un_mes}}); }},
    {"ganancias", "los últimos 30 días", 30, 100,
     [](const Datos& d, std::size_t) { return fijo({{"desde", d.hace_un_mes}, {"hasta", d.dia}}); }},
    {"kardex", "el más vendido, primera página", 10, 20,
     [](const Datos& d, std::size_t) { return fijo({{"productoId", d.pan_id}, {"limite", 50}}); }},
    {"productos_criticos", "los últimos 30 días", 25, 50,
     [](const Datos& d, std::size_t) { return fijo({{"desde", d.hace_un_mes}, {"limite", 200}}); }},
    {"pedidos_sugeridos", "los últimos 28 días", 25, 50,
     [](const Datos& d, std::size_t) { return fijo({{"desde", d.hace_28}}); }},
    {"compras_recientes", "20", 0, 50, [](const Datos&, std::size_t) { return fijo({{"limite", 20}}); }},
    {"cuentas_por_pagar", "", 0, 50, [](const Datos&, std::size_t) { return fijo(Json::object()); }},
    {"listar_proveedores", "", 0, 50, [](const Datos&, std::size_t) { return fijo(Json::object()); }},
    {"estado_caja_chica", "20", 0, 50, [](const Datos&, std::size_t) { return fijo({{"limite", 20}}); }},
    {"mermas_recientes", "20", 0, 50, [](const Datos&, std::size_t) { return fijo({{"limite", 20}}); }},
    {"inventario_abierto", "", 0, 50, [](const Datos&, std::size_t) { return fijo(Json::object()); }},
};

template <class T>
T leer_uno(almacen::Base& base, std::string_view sql) {
    auto r = base.valor<T>(sql);
    if (!r) throw std::runtime_error(std::string(sql) + ": " + r.error());
    return *r;
}

Datos leer_datos(almacen::Base& base) {
    Datos d;
    auto opcional = [&](std::string_view sql, const auto&... args) -> std::optional<std::string> {
        auto r = base.fila_opcional<std::optional<std::string>>(sql, args...);
        if (!r) throw std::runtime_error(std::string(sql) + ": " + r.error());
        if (!*r) return std::nullopt;
        return std::get<0>(**r);
    };
    // The generator makes the bread, code 1, the best seller.
    d.pan = "1";
    d.pan_id = opcional("SELECT id FROM productos WHERE codigo = '1'").value_or("");
    d.dia = opcional("SELECT date(MAX(creada_en), 'localtime') FROM ventas").value_or("2025-03-07");
    d.hace_un_mes = opcional("SELECT date(?1, '-30 days')", d.dia).value_or(d.dia);
    d.hace_28 = opcional("SELECT date(?1, '-28 days')", d.dia).value_or(d.dia);
    auto codigos = base.filas<std::string, std::optional<std::string>>(
        "SELECT codigo, codigo_barras FROM productos WHERE activo = 1");
    if (!codigos) throw std::runtime_error(codigos.error());
    for (auto& [codigo, barras] : *codigos) {
        d.codigos.push_back(codigo);
        if (barras) d.barras.push_back(*barras);
    }
    std::mt19937 rng(7);
    std::shuffle(d.codigos.begin(), d.codigos.end(), rng);
    std::shuffle(d.barras.begin(), d.barras.end(), rng);
    if (d.barras.empty()) d.barras.push_back("sin-barras");
    d.ultima = opcional("SELECT id FROM ventas WHERE tipo = 'venta' ORDER BY rowid DESC LIMIT 1");
    d.antigua = opcional("SELECT id FROM ventas WHERE tipo = 'venta' ORDER BY rowid LIMIT 1 OFFSET 100");
    d.devuelta = opcional("SELECT venta_origen_id FROM ventas WHERE tipo = 'devolucion' ORDER BY rowid LIMIT 1");
    d.pack = opcional("SELECT pack_id FROM pack_componentes ORDER BY rowid LIMIT 1");
    d.cliente = opcional("SELECT cliente_id FROM cuenta_corriente GROUP BY cliente_id ORDER BY count(*) DESC LIMIT 1");
    if (!d.cliente) d.cliente = opcional("SELECT id FROM clientes LIMIT 1");
    return d;
}

struct Medida {
    double primera_ms = 0, mediana_ms = 0, p99_ms = 0;
    std::size_t llamadas = 0;
};

double percentil(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto idx = static_cast<std::size_t>(std::min<double>(static_cast<double>(v.size() - 1),
                                                                std::ceil(p * static_cast<double>(v.size())) - 1));
    return v[idx];
}

double ms_desde(Reloj::time_point t) { return std::chrono::duration<double, std::milli>(Reloj::now() - t).count(); }

// Each case on connections of its own, opened as the program opens it, so that a first call is
// the first of a session: the first call is the median of three sessions' (one alone is at the
// mercy of whatever else the machine does at that moment); then as many calls as fit in
// `segundos` on the last.
std::optional<Medida> medir(const std::string& archivo, const Datos& datos, const Caso& caso, double segundos) {
    constexpr int kSesiones = 3;
    std::vector<double> primeras;
    std::vector<double> tiempos;
    Medida m;
    for (int sesion = 0; sesion < kSesiones; ++sesion) {
        bench::Caja caja(archivo);
        const auto inicio = Reloj::now();
        for (std::size_t n = 0;; ++n) {
            const auto args = caso.argumentos(datos, n);
            if (!args) return std::nullopt;
            const auto t = Reloj::now();
            auto r = caja.pedir(caso.comando, *args);
            const double ms = ms_desde(t);
            if (!r) throw std::runtime_error(std::string(caso.comando) + " " + args->dump() + ": " + r.error());
            if (n == 0) {
                primeras.push_back(ms);
                if (sesion + 1 < kSesiones) break;
                continue;
            }
            tiempos.push_back(ms);
            if (tiempos.size() >= 200 && (ms_desde(inicio) > segundos * 1000 || tiempos.size() >= 20000)) break;
        }
    }
    m.primera_ms = percentil(primeras, 0.5);
    m.mediana_ms = percentil(tiempos, 0.5);
    m.p99_ms = percentil(tiempos, 0.99);
    m.llamadas = tiempos.size();
    return m;
}

// pos-ipc started on the file until its first answer, `veces` times.
Medida medir_arranque(const std::filesystem::path& archivo, int veces) {
    std::vector<double> tiempos;
    const auto dir = std::filesystem::temp_directory_path() / ("pos-arranque-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "com.mercavanti.pos");
    // A link, so that the WAL of the file stays beside it.
    std::filesystem::create_symlink(std::filesystem::absolute(archivo), dir / "com.mercavanti.pos" / "pos.db");
    for (int k = 0; k < veces; ++k) {
        prueba::OpcionesProceso o;
        o.argumentos = {POS_IPC_PATH};
        o.entorno = prueba::entorno_sin({"MERCAVANTI_", "XDG_DATA_HOME=", "POS_IPC_PRUEBA="});
        o.entorno.push_back("XDG_DATA_HOME=" + dir.string());
        const auto t = Reloj::now();
        prueba::ProcesoHijo hijo(std::move(o));
        hijo.escribir_linea(R"({"id":1,"cmd":"hay_usuarios","args":{}})");
        const auto linea = hijo.leer_linea(std::chrono::seconds(30));
        const double ms = ms_desde(t);
        if (!linea || linea->find("\"ok\"") == std::string::npos) {
            throw std::runtime_error("pos-ipc no respondió: " + linea.value_or("(nada)"));
        }
        hijo.cerrar_entrada();
        hijo.esperar();
        tiempos.push_back(ms);
    }
    std::filesystem::remove_all(dir);
    return Medida{tiempos.front(), percentil(tiempos, 0.5), percentil(tiempos, 0.99), tiempos.size()};
}

std::string cifra(double ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, ms < 10 ? "%.2f" : "%.1f", ms);
    return buf;
}

std::string piso(double mediana, double p99) {
    if (mediana == 0) return "≤ " + cifra(p99);
    return cifra(mediana) + " / " + cifra(p99);
}

}  // namespace

// Within the floor, within twice the 10,000 sales' median (or 0.1 ms of it), and the first
// call within three times the later ones (or 1 ms of them: preparing a statement alone
// takes a few tenths).
bool dentro(const Caso& c, const std::optional<Medida>& diez_mil, const std::optional<Medida>& h) {
    if (!h) return true;
    if (c.piso_mediana_ms > 0 && h->mediana_ms > c.piso_mediana_ms) return false;
    if (h->p99_ms > c.piso_p99_ms) return false;
    if (diez_mil && h->mediana_ms > std::max(2 * diez_mil->mediana_ms, diez_mil->mediana_ms + 0.1)) return false;
    return h->primera_ms <= std::max(3 * h->mediana_ms, h->mediana_ms + 1.0);
}

int main(int argc, char** argv) {
    try {
        if (argc < 4) throw std::runtime_error("uso: historia_bench <vacía.db> <10k.db> <historia.db> [--segundos S] [--solo COMANDO]");
        const std::string archivos[3] = {argv[1], argv[2], argv[3]};
        double segundos = 1.0;
        std::string solo;  // only the cases of this command, and no start-up
        for (int i = 4; i + 1 < argc; i += 2) {
            const std::string opcion = argv[i];
            if (opcion == "--segundos") segundos = std::stod(argv[i + 1]);
            else if (opcion == "--solo") solo = argv[i + 1];
            else throw std::runtime_error("opción desconocida: " + opcion);
        }

        std::vector<std::vector<std::optional<Medida>>> medidas(3);
        for (std::size_t a = 0; a < 3; ++a) {
            const Datos datos = [&] {
                bench::Caja caja(archivos[a]);
                auto guardia = caja.estado().base.tomar();
                return leer_datos(*guardia);
            }();
            for (const Caso& caso : kCasos) {
                const bool medir_este = solo.empty() || solo == caso.comando;
                medidas[a].push_back(medir_este ? medir(archivos[a], datos, caso, segundos) : std::nullopt);
            }
        }
        Medida arranque[3];
        if (solo.empty()) {
            for (std::size_t a = 0; a < 3; ++a) arranque[a] = medir_arranque(archivos[a], 20);
        }

        std::printf("| comando | caso | vacía: mediana / p99 | 10.000 ventas: mediana / p99 | tres años: mediana / p99 |"
                    " tres años: primera | piso | tres años / 10.000 | |\n");
        std::printf("|---|---|---|---|---|---|---|---|---|\n");
        auto par = [](const std::optional<Medida>& m) {
            return m ? cifra(m->mediana_ms) + " / " + cifra(m->p99_ms) : std::string("—");
        };
        for (std::size_t k = 0; k < kCasos.size(); ++k) {
            const Caso& c = kCasos[k];
            if (!solo.empty() && solo != c.comando) continue;
            const auto& d = medidas[1][k];
            const auto& h = medidas[2][k];
            char razon[32] = "—";
            if (d && h && d->mediana_ms > 0) std::snprintf(razon, sizeof razon, "%.2f", h->mediana_ms / d->mediana_ms);
            std::printf("| `%s` | %s | %s | %s | %s | %s | %s | %s | %s |\n", c.comando, c.detalle,
                        par(medidas[0][k]).c_str(), par(d).c_str(), par(h).c_str(),
                        h ? cifra(h->primera_ms).c_str() : "—", piso(c.piso_mediana_ms, c.piso_p99_ms).c_str(), razon,
                        dentro(c, d, h) ? "✓" : "✗");
        }
        if (!solo.empty()) return 0;
        std::printf("| pos-ipc | arranque hasta la primera respuesta | %s / %s | %s / %s | %s / %s | %s |"
                    " ≤ 100 / ≤ 150 | %.2f | %s |\n",
                    cifra(arranque[0].mediana_ms).c_str(), cifra(arranque[0].p99_ms).c_str(),
                    cifra(arranque[1].mediana_ms).c_str(), cifra(arranque[1].p99_ms).c_str(),
                    cifra(arranque[2].mediana_ms).c_str(), cifra(arranque[2].p99_ms).c_str(),
                    cifra(arranque[2].primera_ms).c_str(), arranque[2].mediana_ms / arranque[1].mediana_ms,
                    arranque[1].p99_ms <= 100 && arranque[2].p99_ms <= 150 ? "✓" : "✗");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "historia_bench: %s\n", e.what());
        return 1;
    }
}
