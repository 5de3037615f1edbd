// registrar_venta of a 10-line sale beside the raw commit rate of SQLite on the same disk,
// both on a pos.db opened and prepared as the program does (WAL, synchronous left at
// SQLite's default). Argument 1 re-runs both with synchronous=NORMAL, to show what the
// sale costs apart from the disk flush.

#include <benchmark/benchmark.h>

#include <string>

#include "almacen/base.hpp"
#include "base_temporal.hpp"
#include "uuid.hpp"
#include "ventas/ventas.hpp"

namespace {

using namespace pos;
using bench::exigir;

// Argument 1 lets SQLite skip the flush of each commit.
void sincronia(almacen::Base& base, const benchmark::State& state) {
    if (state.range(0) == 1) exigir(base.ejecutar_lote("PRAGMA synchronous = NORMAL"));
}

// Identifiers are UUIDs version 7, as the page makes them, so every key grows at its end.
Venta venta_de_10_lineas() {
    Venta v;
    v.id = nuevo_uuid_v7();
    v.terminal = "CAJA01";
    v.creadaEn = "2025-03-07T12:00:00.000Z";
    v.pais = "CL";
    std::int64_t total = 0;
    for (int i = 0; i < 10; ++i) {
        Linea l;
        l.id = nuevo_uuid_v7();
        l.productoId = "p" + std::to_string(i);
        l.codigo = "C" + std::to_string(i);
        l.nombre = "Producto " + std::to_string(i);
        l.precioUnitario = 990 + i;
        l.cantidad = 1 + i % 3;
        l.subtotal = l.precioUnitario * l.cantidad;
        l.lote = "sin lote";
        l.ubicacion = "bodega principal";
        total += l.subtotal;
        v.lineas.push_back(std::move(l));
    }
    const std::int64_t neto = (total * 20000 + 11900) / 23800;
    v.totales = Totales{total, neto, total - neto, 1900};
    v.pagos.push_back(Pago{nuevo_uuid_v7(), "efectivo", total, 0, total, total + 10, 10});
    return v;
}

void BM_registrar_venta_10_lineas(benchmark::State& state) {
    bench::BaseTemporal tmp;
    auto& base = tmp.base();
    sincronia(base, state);
    for (int i = 0; i < 10; ++i) {
        const std::string id = "p" + std::to_string(i);
        exigir(base.ejecutar("INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES (?1, ?2, ?3, 990)", id,
                             "C" + std::to_string(i), "Producto " + id));
        // Every line takes its cost from a layer.
        exigir(base.ejecutar("INSERT INTO capas_costo (id, producto_id, origen, documento_id, creada_en, lote, ubicacion,"
                             " cantidad_restante, costo_restante)"
                             " VALUES (?1, ?2, 'compra', 'c', '2025-01-01T00:00:00.000Z', 'sin lote', 'bodega principal',"
                             " 1000000000, 7000000000)",
                             "capa-" + id, id));
    }
    for (auto _ : state) {
        state.PauseTiming();
        const Venta v = venta_de_10_lineas();
        state.ResumeTiming();
        auto r = registrar_venta(base, v);
        if (!r) {
            state.SkipWithError(r.error().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_registrar_venta_10_lineas)->ArgName("sincronia_normal")->Arg(0)->Arg(1)->MinTime(3.0)->UseRealTime();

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

BENCHMARK_MAIN();
