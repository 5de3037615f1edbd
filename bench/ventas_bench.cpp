// registrar_venta of a 10-line sale beside the raw commit rate of SQLite on the same disk,
// both on a pos.db opened and prepared as the program does (WAL, synchronous left at
// SQLite's default). Argument 1 re-runs both with synchronous=NORMAL, to show what the
// sale costs apart from the disk flush. With POS_HISTORIA naming a file made by
// generar_historia, the sale is also recorded on a copy of it, with ten of its products.
// Besides Google Benchmark's mean, each case reports the median and the 99th percentile of
// single sales (p50_ms, p99_ms): the floor is latency, median ≤ 3 ms and p99 ≤ 10 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "almacen/base.hpp"
#include "almacen/mantenimiento.hpp"
#include "base_temporal.hpp"
#include "ventas_ipc.hpp"
#include "estado/cerrojo.hpp"
#include "uuid.hpp"
#include "ventas/ventas.hpp"

namespace {

using namespace pos;
using bench::exigir;

// Argument 1 lets SQLite skip the flush of each commit.
void sincronia(almacen::Base& base, const benchmark::State& state) {
    if (state.range(0) == 1) exigir(base.ejecutar_lote("PRAGMA synchronous = NORMAL"));
}

using ProductoVendido = bench::Producto;

Venta venta_de_10_lineas(const std::vector<ProductoVendido>& productos) {
    return bench::venta_de_10_lineas(productos, "2025-03-07T12:00:00.000Z");
}

// Sales one after another, each timed alone, each under `cierre` when given (the lock the
// program holds around a command). With `wal` named, the largest size its file reached
// between two sales is reported too (wal_max_mib).
void vender(benchmark::State& state, almacen::Base& base, const std::vector<ProductoVendido>& productos,
            Cerrojo<int>* cierre = nullptr, const std::string& wal = {}) {
    std::vector<double> tiempos;
    std::uintmax_t wal_max = 0;
    auto medir_wal = [&] {
        std::error_code ec;
        const std::uintmax_t t = std::filesystem::file_size(wal, ec);
        if (!ec) wal_max = std::max(wal_max, t);
    };
    for (auto _ : state) {
        state.PauseTiming();
        if (!wal.empty()) medir_wal();
        const Venta v = venta_de_10_lineas(productos);
        state.ResumeTiming();
        const auto t = std::chrono::steady_clock::now();
        std::optional<Cerrojo<int>::Guardia> l;
        if (cierre) l.emplace(cierre->tomar());
        auto r = registrar_venta(base, v);
        l.reset();
        tiempos.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
        if (!r) {
            state.SkipWithError(r.error().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (!wal.empty()) {
        medir_wal();
        state.counters["wal_max_mib"] = static_cast<double>(wal_max) / (1024.0 * 1024.0);
    }
    if (tiempos.empty()) return;
    std::sort(tiempos.begin(), tiempos.end());
    state.counters["p50_ms"] = tiempos[tiempos.size() / 2];
    state.counters["p99_ms"] = tiempos[std::min(tiempos.size() - 1, tiempos.size() * 99 / 100)];
}

void BM_registrar_venta_10_lineas(benchmark::State& state) {
    bench::BaseTemporal tmp;
    auto& base = tmp.base();
    sincronia(base, state);
    std::vector<ProductoVendido> productos;
    for (int i = 0; i < 10; ++i) {
        const std::string id = "p" + std::to_string(i);
        productos.push_back({id, "C" + std::to_string(i), "Producto " + id, 990 + i});
        exigir(base.ejecutar("INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES (?1, ?2, ?3, 990)", id,
                             "C" + std::to_string(i), "Producto " + id));
        // Every line takes its cost from a layer.
        exigir(base.ejecutar("INSERT INTO capas_costo (id, producto_id, origen, documento_id, creada_en, lote, ubicacion,"
                             " cantidad_restante, costo_restante)"
                             " VALUES (?1, ?2, 'compra', 'c', '2025-01-01T00:00:00.000Z', 'sin lote', 'bodega principal',"
                             " 1000000000, 7000000000)",
                             "capa-" + id, id));
    }
    vender(state, base, productos);
}
BENCHMARK(BM_registrar_venta_10_lineas)->ArgName("sincronia_normal")->Arg(0)->Arg(1)->MinTime(3.0)->UseRealTime();

// One copy of the history for every run: copying it takes seconds.
void BM_registrar_venta_10_lineas_historia(benchmark::State& state, const std::string& archivo) {
    static bench::BaseTemporal tmp(archivo);
    // The copy on disk before the first sale: a checkpoint's flush of pos.db would otherwise
    // write out gigabytes the copy left in the page cache, which no till ever has to.
    static const bool asentada = [] {
        const int fd = ::open(tmp.ruta().c_str(), O_RDONLY);
        const bool bien = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        return bien;
    }();
    if (!asentada) throw std::runtime_error("no se pudo asentar la copia de la historia");
    static const std::vector<ProductoVendido> productos = [] {
        // Products sold lately: the popular ones, with cost layers and long ledgers.
        auto filas = tmp.base().filas<std::string, std::string, std::string, std::int64_t>(
            "SELECT p.id, p.codigo, p.nombre, p.precio_unitario FROM productos p"
            " WHERE p.activo = 1 AND p.unidad = 'u'"
            " AND NOT EXISTS (SELECT 1 FROM pack_componentes c WHERE c.pack_id = p.id)"
            " AND p.id IN (SELECT producto_id FROM venta_lineas ORDER BY rowid DESC LIMIT 2000) LIMIT 10");
        exigir(filas);
        std::vector<ProductoVendido> lista;
        for (auto& [id, codigo, nombre, precio] : *filas) lista.push_back({id, codigo, nombre, precio});
        if (lista.size() < 10) throw std::runtime_error("la historia tiene menos de 10 productos vendidos");
        return lista;
    }();
    auto& base = tmp.base();
    exigir(base.ejecutar_lote(state.range(0) == 1 ? "PRAGMA synchronous = NORMAL" : "PRAGMA synchronous = FULL"));
    // As the program runs it: no commit checkpoints, the upkeep's copier does (here a slice at a
    // time as the WAL fills, and once it passes its bound, since the sales come back to back and
    // the till is never idle), taking the same lock as the sales for the last copy of a catch-up.
    Cerrojo<int> cierre(0);
    almacen::Mantenimiento mantenimiento(base, tmp.ruta(), {},
                                         [&base, &cierre](const std::function<void(almacen::Base&)>& f) {
                                             auto l = cierre.tomar_primero();
                                             f(base);
                                         });
    mantenimiento.esperar_precarga();
    vender(state, base, productos, &cierre, tmp.ruta() + "-wal");
    state.counters["puntos_de_control"] = static_cast<double>(mantenimiento.puntos());
    state.counters["marcos_ultimo_punto"] = mantenimiento.ultimo_punto().marcos;
    // The catch-ups that held the lock: how many, and the longest and mean hold.
    const almacen::AlDia al_dia = mantenimiento.al_dia();
    state.counters["al_dia"] = static_cast<double>(al_dia.veces);
    state.counters["al_dia_max_ms"] = static_cast<double>(al_dia.maximo.count()) / 1000.0;
    state.counters["al_dia_media_ms"] =
        al_dia.veces ? static_cast<double>(al_dia.total.count()) / 1000.0 / static_cast<double>(al_dia.veces) : 0.0;
}

void BM_commit_crudo(benchmark::State& state) {
    bench::BaseTemporal tmp;
    auto& base = tmp.base();
    sincronia(base, state);
    exigir(base.ejecutar_lote("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL)"));
    for (auto _ : state) {
        auto r = almacen::transaccion(base, [&]() -> Hecho {
            POS_PROPAGAR(base.ejecutar("INSERT INTO t (v) VALUES (?1)", "x"));
            return {};
        });
        if (!r) {
            state.SkipWithError(r.error().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_commit_crudo)->ArgName("sincronia_normal")->Arg(0)->Arg(1)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (const char* historia = std::getenv("POS_HISTORIA")) {
        const std::string archivo = historia;
        benchmark::RegisterBenchmark("BM_registrar_venta_10_lineas_historia",
                                     [archivo](benchmark::State& s) { BM_registrar_venta_10_lineas_historia(s, archivo); })
            ->ArgName("sincronia_normal")
            ->Arg(0)
            ->Arg(1)
            ->MinTime(3.0)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
