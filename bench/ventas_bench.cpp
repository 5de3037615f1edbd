// registrar_venta of a 10-line sale beside the raw commit rate of SQLite on the same disk,
// both on a pos.db opened and prepared as the program does (WAL, synchronous left at
// SQLite's default). Argument 1 re-runs both with synchronous=NORMAL, to show what the
// sale costs apart from the disk flush.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "almacen/base.hpp"
#include "almacen/preparar.hpp"
#include "almacen/ventas.hpp"
#include "uuid.hpp"

namespace {

using namespace pos;

template <class R>
void exigir(const R& r) {
    if (!r) throw std::runtime_error(r.error());
}

class BaseTemporal {
public:
    explicit BaseTemporal(bool sincronia_normal) {
        std::string plantilla = (std::filesystem::temp_directory_path() / "pos-bench-XXXXXX").string();
        if (!mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp");
        dir_ = plantilla;
        auto base = almacen::Base::abrir((dir_ / "pos.db").string());
        exigir(base);
        base_.emplace(std::move(*base));
        exigir(almacen::preparar_base(*base_));
        if (sincronia_normal) exigir(base_->ejecutar_lote("PRAGMA synchronous = NORMAL"));
    }
    ~BaseTemporal() {
        base_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    almacen::Base& base() { return *base_; }

private:
    std::filesystem::path dir_;
    std::optional<almacen::Base> base_;
};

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
    BaseTemporal tmp(state.range(0) == 1);
    auto& base = tmp.base();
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
        auto r = almacen::registrar_venta(base, v);
        if (!r) {
            state.SkipWithError(r.error().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_registrar_venta_10_lineas)->ArgName("sincronia_normal")->Arg(0)->Arg(1)->MinTime(3.0)->UseRealTime();

void BM_commit_crudo(benchmark::State& state) {
    BaseTemporal tmp(state.range(0) == 1);
    auto& base = tmp.base();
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
