// The two product searches of the sale screen over a catalogue of 50,000 products (5 % of
// them switched off, 1 % packs, 5 % with special prices, three ledger rows each), on a
// pos.db opened and prepared as the program does. Each case reports the median of ten
// repetitions; the target is a median of at most 10 ms for buscar_productos. Also the start-up
// reading of the folded catalogue.

#include <benchmark/benchmark.h>

#include <string>

#include "almacen/base.hpp"
#include "base_temporal.hpp"
#include "ventas/busqueda.hpp"

namespace {

using namespace pos;
using bench::exigir;

// The loops below and the worked codes in kTextos and kCodigos depend on this count. A smaller
// catalogue could leave those searches without their product.
constexpr int kProductos = 50000;

// 40, 30, 16 and 10 entries in these four tables. llenar uses the same counts as literal divisors,
// so a longer or shorter table needs its modulus changed there too.
const char* const kNombres[] = {
    "Leche",   "Café",     "Arroz",      "Azúcar",   "Galletas", "Jugo",     "Bebida",   "Yogur",
    "Queso",   "Jamón",    "Pan",        "Fideos",   "Aceite",   "Harina",   "Té",       "Mantequilla",
    "Detergente", "Champú", "Jabón",     "Papel higiénico", "Atún", "Porotos", "Lentejas", "Salsa de tomate",
    "Mayonesa", "Ketchup", "Cerveza",    "Vino",     "Agua mineral", "Chocolate", "Cereal", "Avena",
    "Mermelada", "Manjar", "Sal",        "Pimienta", "Orégano",  "Servilletas", "Cloro", "Lavaloza",
};
const char* const kMarcas[] = {
    "Colun", "Soprole", "Nestlé", "Carozzi", "Lucchetti", "Tucapel", "Iansa", "Costa", "McKay", "Watt's",
    "Andina", "CCU", "Ideal", "PF", "San Jorge", "Belmont", "Chef", "Natura", "Omo", "Ballerina",
    "Elite", "Confort", "Van Camp's", "Wasil", "Hellmann's", "Kunstmann", "Santa Rita", "Cachantún", "Savory",
    "Líder",
};
const char* const kVariantes[] = {
    "entera", "descremada", "light", "sin lactosa", "natural", "frutilla", "vainilla", "chocolate",
    "original", "premium", "familiar", "económico", "integral", "clásico", "limón", "durazno",
};
const char* const kFormatos[] = {"1L", "500 g", "1 kg", "250 ml", "2L", "6 un", "200 g", "3 kg", "1,5L", "90 g"};

// One filled database for all the cases. If filling fails, the constructor throws and tmp_ still
// removes its directory.
class Catalogo {
public:
    Catalogo() { llenar(); }
    almacen::Base& base() { return tmp_.base(); }

private:
    void llenar() {
        auto& b = tmp_.base();
        // All rows go in as one transaction. A failed insert leaves the lambda with its error,
        // which exigir turns into an exception.
        exigir(almacen::transaccion(b, [&]() -> Hecho {
            for (int i = 0; i < kProductos; ++i) {
                const std::string id = "p" + std::to_string(i);
                // Name, brand and variant repeat together after 40 * 30 * 16 = 19200 products, but
                // the format then differs, so no two names are equal. For i = 1241 this gives
                // "Café Soprole descremada 3 kg".
                const std::string nombre = std::string(kNombres[i % 40]) + " " + kMarcas[(i / 40) % 30] + " " +
                                           kVariantes[(i / 1200) % 16] + " " + kFormatos[(i / 7) % 10];
                // Codes are the numbers 1 to 50000, except every 50th, which has letters.
                const std::string codigo = i % 50 == 0 ? "PRD" + std::to_string(i) : std::to_string(i + 1);
                // 13 digits for each product: i = 5000 gives 7801000035000, and the last one, i =
                // 49999, gives 7801000349993.
                const std::string barras = "780" + std::to_string(1000000000 + i * 7);
                // Products 7, 27, 47 and so on are the inactive ones.
                const bool activo = i % 20 != 7;
                POS_PROPAGAR(b.ejecutar("INSERT INTO productos (id, codigo, nombre, precio_unitario, activo,"
                                        " codigo_barras, unidad) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                                        id, codigo, nombre, std::int64_t{500 + (i % 90) * 100},
                                        std::int64_t{activo ? 1 : 0}, barras, i % 25 == 3 ? "kg" : "u"));
                // One purchase of 40 and two sales of i % 7 each, so the stock ends between 28 and
                // 40: i = 13 gives 40 - 6 - 6 = 28.
                for (int m = 0; m < 3; ++m) {
                    POS_PROPAGAR(b.ejecutar(
                        "INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion,"
                        " documento_id, ocurrido_en) VALUES (?1, ?2, ?3, ?4, 'sin lote', 'bodega principal', 'doc',"
                        " '2025-03-01T10:00:00.000Z')",
                        id + "-m" + std::to_string(m), id, std::int64_t{m == 0 ? 40 : -(i % 7)},
                        m == 0 ? "compra" : "venta"));
                }
                // Remainder 5 never meets the inactive remainder 7, so the special prices belong
                // to active products.
                if (i % 20 == 5) {
                    POS_PROPAGAR(b.ejecutar("INSERT INTO precios_especiales (id, producto_id, tipo, desde_cantidad,"
                                            " precio) VALUES (?1, ?2, 'cantidad', 3, 400)",
                                            id + "-e", id));
                }
            }
            // Every 100th product is a pack of the two products after it.
            for (int i = 0; i + 2 < kProductos; i += 100) {
                // p100 holds one p101 and two p102. The components already exist, because this
                // loop runs after all products are in.
                for (int c = 1; c <= 2; ++c) {
                    POS_PROPAGAR(b.ejecutar(
                        "INSERT INTO pack_componentes (pack_id, componente_id, cantidad) VALUES (?1, ?2, ?3)",
                        "p" + std::to_string(i), "p" + std::to_string(i + c), std::int64_t{c}));
                }
            }
            return {};
        }));
        // ANALYZE gathers the statistics SQLite's planner chooses indexes by, so it has to come
        // after the rows.
        exigir(b.ejecutar_lote("ANALYZE"));
    }

    bench::BaseTemporal tmp_;
};

// Built at the first call. The benchmarks call it before their timed loop, so the filling is not
// measured.
Catalogo& catalogo() {
    static Catalogo c;
    return c;
}

// DenseRange(0, 8) below indexes these nine texts. "cafe nestle" lacks the accents of the stored
// names, "780" starts every barcode, "12345" is the code of p12344 and "xyz" is in no name.
const char* const kTextos[] = {"leche", "leche entera", "cafe nestle", "colun descremada 1l", "780", "12345",
                               "xyz",   "de",           "a"};

void BM_buscar_productos(benchmark::State& state) {
    auto& base = catalogo().base();
    const std::string texto = kTextos[state.range(0)];
    state.SetLabel("\"" + texto + "\"");
    std::size_t filas = 0;
    for (auto _ : state) {
        auto r = buscar_productos(base, texto, 8);
        exigir(r);
        filas = r->size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["filas"] = static_cast<double>(filas);
}
BENCHMARK(BM_buscar_productos)
    ->DenseRange(0, 8)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// What the start-up reading does before it hands the folded catalogue over: every active
// product read, its name and code folded, and both indexed.
void BM_leer_catalogo(benchmark::State& state) {
    auto& base = catalogo().base();
    // The result dies at the end of each pass, so freeing it is part of the time measured.
    for (auto _ : state) {
        auto r = precargar_busqueda(base);
        exigir(r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_leer_catalogo)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// In order: the barcode of p5000, the numeric code of p12344, the lettered code of p100, and a
// code that no product has. DenseRange(0, 3) indexes them.
const char* const kCodigos[] = {"7801000035000", "12345", "PRD100", "no-existe"};

void BM_buscar_por_codigo(benchmark::State& state) {
    auto& base = catalogo().base();
    const std::string codigo = kCodigos[state.range(0)];
    state.SetLabel("\"" + codigo + "\"");
    std::size_t filas = 0;
    for (auto _ : state) {
        auto r = buscar_por_codigo(base, codigo);
        // Throws only on an error. A lookup that finds nothing has to come back as a success for
        // the last code to be timed.
        exigir(r);
        filas = r->size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["filas"] = static_cast<double>(filas);
}
BENCHMARK(BM_buscar_por_codigo)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
