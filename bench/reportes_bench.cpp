// The reports, the kardex and the stock lists on three busy years of a shop, written straight
// into pos.db: 50,000 products, 330,000 sales with their returns, purchases with their cost
// layers, shrinkage, petty cash and monthly counts. Each benchmark reports its median and 99th
// percentile in milliseconds (p50_ms, p99_ms). Run it under TZ=America/Santiago.
//
//   POS_BENCH_INDICES=1   adds first the indexes these reads are written for (kIndices)
//   POS_BENCH_DIAS=n      writes only the last n days of the history: the same days are read
//                         with almost nothing before them, the measure to compare with
//   POS_BENCH_ARCHIVO=f   keeps the history in file f, made on the first run and reused after

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base_temporal.hpp"
#include "inventario/kardex.hpp"
#include "inventario/mermas.hpp"
#include "plataforma/reloj.hpp"
#include "reportes/criticos.hpp"
#include "reportes/ganancias.hpp"
#include "reportes/resumen_dia.hpp"
#include "reportes/sugeridos.hpp"

namespace {

using namespace pos;
using bench::exigir;

// What these reads seek by; none is in the schema yet.
constexpr const char* kIndices =
    "CREATE INDEX IF NOT EXISTS idx_ventas_creada ON ventas (creada_en);"
    "CREATE INDEX IF NOT EXISTS idx_movimientos_producto_fecha ON movimientos_stock (producto_id, ocurrido_en, cantidad);"
    "CREATE INDEX IF NOT EXISTS idx_capas_producto ON capas_costo (producto_id, cantidad_restante, costo_restante);"
    "CREATE INDEX IF NOT EXISTS idx_compra_lineas_compra ON compra_lineas (compra_id);"
    "CREATE INDEX IF NOT EXISTS idx_compra_lineas_producto ON compra_lineas (producto_id);"
    "CREATE INDEX IF NOT EXISTS idx_mermas_creada ON mermas (creada_en);"
    "CREATE INDEX IF NOT EXISTS idx_merma_lineas_merma ON merma_lineas (merma_id);"
    "CREATE INDEX IF NOT EXISTS idx_inventarios_cerrado ON inventarios (cerrado_en);"
    "CREATE INDEX IF NOT EXISTS idx_caja_chica_ocurrido ON caja_chica (ocurrido_en);";

// Products are numbered 0 to 49,999. The number fixes a product's id, code, unit, prices and
// category, so un_dia can work them out again without reading the catalogue.
constexpr int kProductos = 50000;
// 365 + 366 + 365 days, 2024 being a leap year. The dates in the benchmarks below lie in the last
// two months of this span and must move with it.
constexpr int kDias = 1096;             // 2023-01-01 to 2025-12-31
constexpr int kVentasPorDia = 301;      // 330,000 in all
constexpr std::int64_t kInicio = 1672531200;  // 2023-01-01T00:00:00Z

std::string instante(std::int64_t segundos) { return formatear_instante(Instante{segundos, 0}); }

// Owns the base that the benchmarks read, either the temporary one or the file named in the
// environment. The inserts come first, then the optional indexes, then the statistics. The random
// numbers start from a fixed seed, so one build writes the same history on each run with the same
// settings.
class Historia {
public:
    Historia() {
        if (const char* archivo = std::getenv("POS_BENCH_ARCHIVO")) {
            // Asked before opening, because afterwards a file is there in either case. A reused
            // file keeps the days it was made with, as POS_BENCH_DIAS is read only in generar.
            const bool existe = std::filesystem::exists(archivo);
            auto base = almacen::Base::abrir(archivo);
            exigir(base);
            propia_.emplace(std::move(*base));
            exigir(almacen::preparar_base(*propia_));
            if (!existe) generar(*propia_);
        } else {
            generar(tmp_.base());
        }
        // Any value turns this on, even 0, since only the variable's presence is tested. Indexes
        // made in a kept file stay there, so a later run without the variable still reads with
        // them.
        if (std::getenv("POS_BENCH_INDICES")) exigir(base().ejecutar_lote(kIndices));
        // Comes after the load and the indexes, because SQLite's planner statistics describe the
        // rows and indexes present when ANALYZE runs.
        exigir(base().ejecutar_lote("ANALYZE"));
    }
    almacen::Base& base() { return propia_ ? *propia_ : tmp_.base(); }

private:
    void generar(almacen::Base& b) {
        // One transaction around the whole load, because a commit for each of these millions of
        // inserts would take far longer.
        exigir(b.ejecutar_lote("BEGIN"));
        catalogo(b);
        const char* dias = std::getenv("POS_BENCH_DIAS");
        // With 30 the days run from 1066 to 1095; with more than 1096 the whole history is
        // written. Text that is no number counts as 0 and leaves only the catalogue. The catalogue
        // draws no random numbers, so a shortened history begins the sequence at its own first day
        // and its sales differ from those of the same dates in a full one.
        const int desde = dias ? std::max(0, kDias - std::atoi(dias)) : 0;
        for (int dia = desde; dia < kDias; ++dia) un_dia(b, dia);
        exigir(b.ejecutar_lote("COMMIT"));
    }

    // Sales follow a steep curve: the first products sell most.
    int producto() {
        // Cubing u pushes the draws towards 0: u = 0.5 gives product 6250, so half of the draws
        // fall on the first 6250 products, and product 0 alone takes about 2.7%. The min keeps the
        // index in range should the result round up to kProductos.
        const double u = std::uniform_real_distribution<double>(0, 1)(azar_);
        return std::min(kProductos - 1, static_cast<int>(kProductos * u * u * u));
    }
    static std::string pid(int i) { return "p" + std::to_string(i); }

    // Product 437 goes to category c37, which belongs to department d17.
    void catalogo(almacen::Base& b) {
        for (int d = 0; d < 20; ++d) {
            exigir(b.ejecutar("INSERT INTO departamentos (id, nombre) VALUES (?1, ?2)", "d" + std::to_string(d),
                              "Departamento " + std::to_string(d)));
        }
        for (int c = 0; c < 200; ++c) {
            exigir(b.ejecutar("INSERT INTO categorias (id, nombre, departamento_id) VALUES (?1, ?2, ?3)",
                              "c" + std::to_string(c), "Categoría " + std::to_string(c), "d" + std::to_string(c % 20)));
        }
        for (int i = 0; i < kProductos; ++i) {
            // Product 7300 costs 990 + 2300 = 3290 and has a reference cost of 600 + 1300 = 1900.
            // un_dia repeats the price formula and the i % 20 test for goods sold by weight, so
            // these must change together.
            exigir(b.ejecutar("INSERT INTO productos (id, codigo, nombre, precio_unitario, costo_referencia, unidad,"
                              " categoria_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                              pid(i), "C" + std::to_string(i), "Producto " + std::to_string(i), 990 + i % 5000,
                              600 + i % 3000, i % 20 == 0 ? "kg" : "u", "c" + std::to_string(i % 200)));
        }
        for (int s = 0; s < 50; ++s) {
            exigir(b.ejecutar("INSERT INTO proveedores (id, nombre, creado_en) VALUES (?1, ?2, ?3)", "s" + std::to_string(s),
                              "Proveedor " + std::to_string(s), instante(kInicio)));
        }
    }

    // The quantity is signed by the caller: negative for goods that leave, positive for goods that
    // come in. n_ runs over all days and kinds of document, which keeps the ids unique.
    void movimiento(almacen::Base& b, const std::string& producto, std::int64_t cantidad, const char* tipo,
                    const std::string& documento, const std::string& cuando) {
        exigir(b.ejecutar("INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion, documento_id,"
                          " ocurrido_en) VALUES (?1, ?2, ?3, ?4, 'sin lote', 'bodega principal', ?5, ?6)",
                          "m" + std::to_string(++n_), producto, cantidad, tipo, documento, cuando));
    }

    // Writes one day's documents. Days must come in ascending order for sale numbers to grow with
    // time. All draws share azar_, so one draw added or removed here changes everything written
    // after it.
    void un_dia(almacen::Base& b, int dia) {
        const std::int64_t abre = kInicio + static_cast<std::int64_t>(dia) * 86400 + 11 * 3600;  // 08:00 or 07:00 local
        // Up to 13:59:59 after opening, which is 00:59:59 UTC of the next date. The last hour of
        // sales therefore belongs to this day only in Chilean local time.
        std::uniform_int_distribution<std::int64_t> hora(0, 14 * 3600 - 1);
        std::vector<std::int64_t> momentos(kVentasPorDia);
        for (auto& m : momentos) m = abre + hora(azar_);
        // Sorted so that the numbers handed out from ventas_ follow the time of sale.
        std::sort(momentos.begin(), momentos.end());
        for (const std::int64_t m : momentos) {
            const bool devolucion = azar_() % 100 == 0;
            const std::string id = "v" + std::to_string(++ventas_), cuando = instante(m);
            const int lineas = 1 + static_cast<int>(azar_() % 5);
            // A return has negative amounts and cost, while the quantity on its line stays
            // positive; only the stock movement turns the sign round.
            const std::int64_t signo = devolucion ? -1 : 1;
            // Lines are gathered here first, because the sale's row needs their total and is
            // inserted before the rows that point to it.
            struct L {
                int p;
                std::int64_t cantidad, subtotal;
                bool sin_costo;
            };
            std::vector<L> ls;
            std::int64_t total = 0;
            for (int l = 0; l < lineas; ++l) {
                const int p = producto();
                // Weighed products get 250 to 1249, the others 1 to 3 units.
                const std::int64_t cantidad = p % 20 == 0 ? 250 + static_cast<std::int64_t>(azar_() % 1000) : 1 + azar_() % 3;
                // A weighed quantity of 400 comes to 400 * 8 = 3200, whatever the list price; two
                // units of product 7 come to 2 * 997 = 1994, or -1994 in a return.
                const std::int64_t subtotal = signo * (p % 20 == 0 ? cantidad * 8 : cantidad * (990 + p % 5000));
                total += subtotal;
                ls.push_back({p, cantidad, subtotal, azar_() % 10 == 0});
            }
            // Takes 19% tax out of a total that includes it. For 1990 the division gives 1672, cut
            // towards zero, and the tax is the remaining 318, so net and tax add up to the total
            // exactly.
            const std::int64_t neto = total * 10000 / 11900;
            exigir(b.ejecutar("INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb,"
                              " tipo) VALUES (?1, 'CAJA01', ?2, ?3, 'CL', ?4, ?5, ?6, 1900, ?7)",
                              id, ventas_, cuando, total, neto, total - neto, devolucion ? "devolucion" : "venta"));
            for (std::size_t l = 0; l < ls.size(); ++l) {
                const L& x = ls[l];
                // The cost is 60% of the subtotal, 1196 for 1994, and is left empty on about one
                // line in ten. The unit price is written as 0, so the amounts are found only in
                // subtotal.
                exigir(b.ejecutar("INSERT INTO venta_lineas (id, venta_id, producto_id, codigo, nombre, precio_unitario,"
                                  " cantidad, subtotal, lote, ubicacion, costo) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?7,"
                                  " 'sin lote', 'bodega principal', ?8)",
                                  id + "-" + std::to_string(l), id, pid(x.p), "C" + std::to_string(x.p),
                                  "Producto " + std::to_string(x.p), x.cantidad, x.subtotal,
                                  x.sin_costo ? std::optional<std::int64_t>() : std::optional<std::int64_t>(x.subtotal * 6 / 10)));
                // A sale of 2 moves -2, a return of 2 moves +2.
                movimiento(b, pid(x.p), -signo * x.cantidad, devolucion ? "devolucion" : "venta", id, cuando);
            }
            static const char* medios[] = {"efectivo", "debito", "credito", "fiado"};
            // A single payment covers the whole document with no rounding or change, so ?4 serves
            // for all three amounts; it is negative for a return.
            exigir(b.ejecutar("INSERT INTO venta_pagos (id, venta_id, medio, total_documento, ajuste_redondeo,"
                              " total_cobrado, monto_recibido, vuelto) VALUES (?1, ?2, ?3, ?4, 0, ?4, ?4, 0)",
                              id + "-p", id, medios[azar_() % 4], total));
        }
        // Purchases of ten lines, each a cost layer; shrinkage; petty cash.
        for (int c = 0; c < 20; ++c) {
            // Purchases use the prefix c, sales v and shrinkage me, which keeps the three apart in
            // the documento_id of the stock movements.
            const std::string id = "c" + std::to_string(++compras_), cuando = instante(abre + 600 * c);
            exigir(b.ejecutar("INSERT INTO compras (id, terminal, proveedor_id, tipo_documento, folio_documento,"
                              " fecha_documento, neto, iva, total, pago, creada_en) VALUES (?1, 'CAJA01', ?2, 'factura',"
                              " ?3, 'f', 0, 0, 0, 'credito', ?4)",
                              id, "s" + std::to_string(azar_() % 50), std::to_string(compras_), cuando));
            for (int l = 0; l < 10; ++l) {
                const int p = producto();
                exigir(b.ejecutar("INSERT INTO compra_lineas (id, compra_id, producto_id, cantidad, costo_total, lote,"
                                  " ubicacion) VALUES (?1, ?2, ?3, 24, 14400, 'sin lote', 'bodega principal')",
                                  id + "-" + std::to_string(l), id, pid(p)));
                // The layer shares its line's id. Only days 1037 to 1095 keep their 24 units and
                // 14400 of cost; older layers are written as used up, so most of the table holds
                // layers with nothing left.
                exigir(b.ejecutar("INSERT INTO capas_costo (id, producto_id, origen, documento_id, creada_en, lote,"
                                  " ubicacion, cantidad_restante, costo_restante) VALUES (?1, ?2, 'compra', ?3, ?4,"
                                  " 'sin lote', 'bodega principal', ?5, ?6)",
                                  id + "-" + std::to_string(l), pid(p), id, cuando, dia > kDias - 60 ? 24 : 0,
                                  dia > kDias - 60 ? 14400 : 0));
                movimiento(b, pid(p), 24, "compra", id, cuando);
            }
        }
        for (int m = 0; m < 5; ++m) {
            const std::string id = "me" + std::to_string(++mermas_), cuando = instante(abre + 3600 * m);
            exigir(b.ejecutar("INSERT INTO mermas (id, terminal, motivo, creada_en) VALUES (?1, 'CAJA01', 'vencido', ?2)",
                              id, cuando));
            for (int l = 0; l < 2; ++l) {
                const int p = producto();
                // One unit at 600, the same unit cost as in the purchases (14400 / 24).
                exigir(b.ejecutar("INSERT INTO merma_lineas (id, merma_id, producto_id, cantidad, costo, lote, ubicacion)"
                                  " VALUES (?1, ?2, ?3, 1, 600, 'sin lote', 'bodega principal')",
                                  id + "-" + std::to_string(l), id, pid(p)));
                movimiento(b, pid(p), -1, "merma", id, cuando);
            }
        }
        for (int g = 0; g < 3; ++g) {
            // The id comes from the day, so no counter is needed: day 2 writes g6, g7 and g8.
            exigir(b.ejecutar("INSERT INTO caja_chica (id, tipo, monto, categoria, motivo, ocurrido_en)"
                              " VALUES (?1, 'egreso', 5000, 'otros', 'Gasto', ?2)",
                              "g" + std::to_string(dia * 3 + g), instante(abre + 1800 * g)));
        }
        // True on days 29, 59 and so on up to 1079, which makes 36 counts in a full history.
        if (dia % 30 == 29) {
            const std::string id = "i" + std::to_string(dia);
            exigir(b.ejecutar("INSERT INTO inventarios (id, terminal, alcance, creado_en, cerrado_en)"
                              " VALUES (?1, 'CAJA01', 'general', ?2, ?2)",
                              id, instante(abre + 13 * 3600)));
            for (int k = 0; k < 200; ++k) {
                // producto() often repeats itself within 200 draws. OR IGNORE skips a row that
                // breaks a uniqueness rule instead of failing, so a count has at most 200 rows.
                // Each is one unit short, 9 against 10, hence the adjustment of -600.
                exigir(b.ejecutar("INSERT OR IGNORE INTO inventario_conteos (inventario_id, producto_id, stock_al_contar,"
                                  " contado, contado_en, ajuste_costo) VALUES (?1, ?2, 10, 9, 't', -600)",
                                  id, pid(producto())));
            }
        }
    }

    bench::BaseTemporal tmp_;
    std::optional<almacen::Base> propia_;
    std::mt19937_64 azar_{24};
    // Raised before use, so the numbering starts at 1, and kept across days.
    std::int64_t n_ = 0, ventas_ = 0, compras_ = 0, mermas_ = 0;
};

// Built on the first call and shared by the benchmarks of the run, which therefore must only read
// from it.
Historia& historia() {
    static Historia h;
    return h;
}

// Times each call by itself, because percentiles need the single durations and the library's own
// figure is an average. leer receives the base and returns a result that tests false on failure
// and then carries an error text.
template <class F>
void medir(benchmark::State& state, F&& leer) {
    // Fetched before the loop, so that building the history is not counted in the first
    // benchmark's time.
    auto& base = historia().base();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto r = leer(base);
        const auto t1 = std::chrono::steady_clock::now();
        if (!r) {
            // Returning here also skips the percentiles, which would otherwise rest on a partial
            // or empty list.
            state.SkipWithError(r.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(r);
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    // Needs at least one sample, which the fixed iteration counts below provide. With an even
    // count this is the upper of the two middle values.
    state.counters["p50_ms"] = ms[ms.size() / 2];
    // For 200 samples this is index 198, the second slowest; for 50 or 20 it is the last index, so
    // p99 is then simply the slowest call.
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void BM_resumen_dia(benchmark::State& s) {
    // The last day but one of the history, so POS_BENCH_DIAS must be at least 2 for it to hold
    // data.
    medir(s, [](almacen::Base& b) { return resumen_dia(b, "2025-12-30"); });
}
void BM_ganancias_dia(benchmark::State& s) {
    medir(s, [](almacen::Base& b) { return ganancias(b, "2025-12-30", "2025-12-30"); });
}
void BM_ganancias_mes(benchmark::State& s) {
    // The earliest date asked for in these benchmarks: a shortened history needs at least 61 days
    // to cover this month in full.
    medir(s, [](almacen::Base& b) { return ganancias(b, "2025-11-01", "2025-11-30"); });
}
void BM_kardex_mas_vendido(benchmark::State& s) {
    // p0 is the product drawn most, with roughly 33,000 movements expected over the full history,
    // so it is the heaviest case for this read.
    medir(s, [](almacen::Base& b) { return kardex(b, "p0", 50); });
}
void BM_productos_criticos(benchmark::State& s) {
    medir(s, [](almacen::Base& b) { return productos_criticos(b, "2025-12-01", 100); });
}
void BM_pedidos_sugeridos(benchmark::State& s) {
    medir(s, [](almacen::Base& b) { return pedidos_sugeridos(b, "2025-12-03"); });
}
void BM_mermas_recientes(benchmark::State& s) {
    medir(s, [](almacen::Base& b) { return mermas_recientes(b, 10); });
}

// Fixed counts give the percentiles a known number of samples, with fewer for the reads over
// longer periods. The unit affects only the library's own time columns; the counters are already
// in milliseconds.
BENCHMARK(BM_resumen_dia)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ganancias_dia)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ganancias_mes)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_kardex_mas_vendido)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_productos_criticos)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pedidos_sugeridos)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mermas_recientes)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
