/*
 * Gives each test store its own copy of a migrated database, fills it through direct inserts, and
 * reads it back as numbers or as a text dump. The template behind the copies is built when the
 * first store of the process opens and is removed at exit. A failed statement surfaces as
 * std::runtime_error, so a test stops at the setup step that broke. The sale builder touches no
 * database: it forms codes and names the way the product helper does, so its lines match the rows
 * inserted there.
 */
#include "apoyo/tienda.hpp"

#include <filesystem>
#include <stdexcept>

#include "almacen/preparar.hpp"

namespace pos::prueba {
namespace {

// Migrating a new file costs one flush per migration: every store starts from a copy of one
// file prepared once per run. Closing it folds the write-ahead log back into the file.
const std::filesystem::path& plantilla() {
    static DirectorioTemporal dir;
    // If the lambda throws, the static stays uninitialised and the next call runs it again. The
    // connection inside is closed when the lambda returns, before anyone copies the file, because
    // the copy takes only the main file and would miss rows still in the log.
    static const std::filesystem::path ruta = [] {
        const auto p = dir.ruta() / "plantilla.db";
        auto base = almacen::Base::abrir(p.string());
        if (!base) throw std::runtime_error(base.error());
        if (auto r = almacen::preparar_base(*base); !r) throw std::runtime_error(r.error());
        return p;
    }();
    return ruta;
}

almacen::Base abrir_preparada(const std::string& ruta) {
    std::filesystem::copy_file(plantilla(), ruta);
    auto base = almacen::Base::abrir(ruta);
    if (!base) throw std::runtime_error(base.error());
    // Preparation runs on the copy too: temporary tables and connection settings belong to a
    // connection and do not travel with a copied file.
    if (auto r = almacen::preparar_base(*base); !r) throw std::runtime_error(r.error());
    return std::move(*base);
}

template <class R>
void exigir(const R& r) {
    if (!r) throw std::runtime_error(r.error());
}

}  // namespace

// The directory member is declared before the connection, so it exists when the file is opened,
// and the connection closes before the directory is removed.
Tienda::Tienda() : base_(abrir_preparada(dir_.archivo("pos.db"))) {}

void Tienda::producto(const std::string& id, const std::string& unidad, std::optional<std::int64_t> costo_referencia,
                      bool activo) {
    exigir(base_.ejecutar("INSERT INTO productos (id, codigo, nombre, precio_unitario, activo, costo_referencia, unidad)"
                          " VALUES (?1, ?2, ?3, 1000, ?4, ?5, ?6)",
                          id, "C-" + id, "Producto " + id, std::int64_t{activo ? 1 : 0}, costo_referencia, unidad));
}

void Tienda::receta(const std::string& pack_id, const std::vector<std::pair<std::string, std::int64_t>>& componentes) {
    for (const auto& [componente, cantidad] : componentes) {
        exigir(base_.ejecutar("INSERT INTO pack_componentes (pack_id, componente_id, cantidad) VALUES (?1, ?2, ?3)",
                              pack_id, componente, cantidad));
    }
}

void Tienda::cliente(const std::string& id, const std::string& nombre, std::int64_t limite, bool activo) {
    exigir(base_.ejecutar("INSERT INTO clientes (id, nombre, limite_credito, activo, creado_en)"
                          " VALUES (?1, ?2, ?3, ?4, '2025-01-01T00:00:00.000Z')",
                          id, nombre, limite, std::int64_t{activo ? 1 : 0}));
}

void Tienda::movimiento(const std::string& producto_id, std::int64_t cantidad, const std::string& tipo) {
    // The counter is shared by all stores of the process, so ids do not repeat but do depend on
    // what ran before; tests should not expect a given "mov-" number.
    static int n = 0;
    exigir(base_.ejecutar("INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion,"
                          " documento_id, ocurrido_en)"
                          " VALUES (?1, ?2, ?3, ?4, 'sin lote', 'bodega principal', 'doc', '2025-01-01T00:00:00.000Z')",
                          "mov-" + std::to_string(++n), producto_id, cantidad, tipo));
}

void Tienda::capa(const std::string& id, const std::string& producto_id, std::int64_t cantidad, std::int64_t costo,
                  const std::string& creada_en, const std::string& lote) {
    // The placeholders follow another order than the parameters: creada_en and lote fill ?3 and
    // ?4, then cantidad and costo fill ?5 and ?6. The last two share a type, so swapping them
    // would still compile.
    exigir(base_.ejecutar("INSERT INTO capas_costo (id, producto_id, origen, documento_id, creada_en, lote, ubicacion,"
                          " cantidad_restante, costo_restante)"
                          " VALUES (?1, ?2, 'compra', 'compra-1', ?3, ?4, 'bodega principal', ?5, ?6)",
                          id, producto_id, creada_en, lote, cantidad, costo));
}

void Tienda::configurar(const std::string& clave, const std::string& valor) {
    exigir(base_.ejecutar("INSERT OR REPLACE INTO configuracion_local (clave, valor) VALUES (?1, ?2)", clave, valor));
}

void Tienda::ejecutar(const std::string& sql) { exigir(base_.ejecutar_lote(sql)); }

std::int64_t Tienda::contar(const std::string& sql) {
    auto v = base_.valor<std::int64_t>(sql);
    exigir(v);
    return *v;
}

std::int64_t Tienda::stock(const std::string& producto_id) {
    // SUM over no rows is NULL, which COALESCE turns into 0 for a product without movements. Only
    // the product's own movements count; a pack's components are not looked at.
    auto v = base_.valor<std::int64_t>("SELECT COALESCE(SUM(cantidad), 0) FROM movimientos_stock WHERE producto_id = ?1",
                                       producto_id);
    exigir(v);
    return *v;
}

std::map<std::string, std::vector<std::string>> Tienda::volcado() { return volcar(base_); }

std::map<std::string, std::vector<std::string>> volcar(almacen::Base& base) {
    std::map<std::string, std::vector<std::string>> tablas;
    // The "temp." prefix both keeps a temporary table apart from a main one of the same name and
    // makes the name usable as it stands in the SELECT below.
    auto nombres = base.filas<std::string>(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"
        " UNION ALL SELECT 'temp.' || name FROM sqlite_temp_master WHERE type = 'table'");
    exigir(nombres);
    for (const auto& [nombre] : *nombres) {
        auto st = base.preparar_sin_cache("SELECT * FROM " + nombre + " ORDER BY rowid");
        exigir(st);
        // Taking the entry before reading any row gives an empty table an empty list, so it still
        // appears in the dump.
        auto& filas = tablas[nombre];
        for (;;) {
            auto hay = st->paso();
            exigir(hay);
            if (!*hay) break;
            std::string fila;
            for (int col = 0; col < st->columnas(); ++col) {
                // A row ('p1', NULL, 5) becomes "p1|NULL|5|". The text is copied at once because
                // SQLite's pointer is good only until the next step.
                const unsigned char* t = sqlite3_column_text(st->crudo(), col);
                fila += t ? reinterpret_cast<const char*>(t) : "NULL";
                fila += '|';
            }
            filas.push_back(std::move(fila));
        }
    }
    return tablas;
}

// Line ids are the sale's id plus "-l1", "-l2" and so on, and the payment's is "-p1", so sales
// with different ids share none.
Venta venta_de(const std::string& id, const std::vector<LineaPrueba>& lineas, const std::string& medio,
               const std::string& creada_en, const std::string& terminal) {
    Venta v;
    v.id = id;
    v.terminal = terminal;
    v.creadaEn = creada_en;
    v.pais = "CL";
    std::int64_t total = 0;
    int n = 0;
    for (const LineaPrueba& l : lineas) {
        // Wrapping arithmetic, so that tests may build sales whose amounts leave 64 bits.
        std::int64_t bruto = 0;
        (void)__builtin_mul_overflow(l.precio, l.cantidad, &bruto);
        // For "kg" the quantity is in thousandths, and the amount is rounded to the nearest whole,
        // halves up: 9990 x 250 = 2497500, then (4995000 + 1000) / 2000 = 2498. The 128-bit step
        // keeps the doubling from overflowing.
        if (l.unidad == "kg") bruto = static_cast<std::int64_t>((static_cast<__int128>(bruto) * 2 + 1000) / 2000);
        Linea linea;
        linea.id = id + "-l" + std::to_string(++n);
        linea.productoId = l.producto_id;
        linea.codigo = "C-" + l.producto_id;
        linea.nombre = "Producto " + l.producto_id;
        linea.precioUnitario = l.precio;
        linea.cantidad = l.cantidad;
        linea.descuento = l.descuento;
        (void)__builtin_sub_overflow(bruto, l.descuento, &linea.subtotal);
        linea.lote = "sin lote";
        linea.ubicacion = "bodega principal";
        linea.unidad = l.unidad;
        (void)__builtin_add_overflow(total, linea.subtotal, &total);
        v.lineas.push_back(std::move(linea));
    }
    // The net is total / 1.19 rounded to nearest: for 1000, (20000000 + 11900) / 23800 = 840. The
    // tax is what remains, 160, so the two add up to the total whatever the rounding did.
    const auto neto = static_cast<std::int64_t>((static_cast<__int128>(total) * 20000 + 11900) / 23800);
    v.totales = Totales{total, neto, total - neto, 1900};
    v.pagos.push_back(Pago{id + "-p1", medio, total, 0, total, total, 0});
    return v;
}

}  // namespace pos::prueba
