#include "reportes/ganancias.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "almacen/dias_locales.hpp"
#include "compras/caja_chica.hpp"
#include "inventario/mermas.hpp"
#include "inventario/tomas.hpp"
#include "json_texto.hpp"
#include "ventas/costos.hpp"

namespace pos {
namespace {

// The lines of the range are read once, in the order of their documents' instants, and
// summed here for every figure: by day, by product and by the product's current category. The
// nets are rounded by SQLite itself, whole numbers held in doubles, so adding them up here in
// any order gives the sums SQL takes line by line; what SQL would do to them (CAST, the order
// of the products and of the categories) is done here as SQL does it.

constexpr std::string_view kDocumentos =
    "SELECT COUNT(CASE WHEN v.tipo = 'venta' THEN 1 END), COALESCE(SUM(v.total), 0)"
    " FROM ventas v WHERE v.creada_en >= ?1 AND v.creada_en < ?2";

// Each line with its net at its document's VAT rate, halves away from zero.
constexpr std::string_view kLineas =
    "SELECT v.creada_en, v.tipo = 'devolucion', l.rowid, l.producto_id, l.cantidad, l.costo,"
    " ROUND(l.subtotal * 10000.0 / (10000 + v.tasa_iva_pb))"
    " FROM ventas v JOIN venta_lineas l ON l.venta_id = v.id"
    " WHERE v.creada_en >= ?1 AND v.creada_en < ?2 ORDER BY v.creada_en";

// SQLite's CAST of a real to an integer: toward zero, held at the ends of the range.
std::int64_t entero(double v) {
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(v);
}

// Integer sums fail as SQLite's SUM does.
Hecho sumar(std::int64_t& total, std::int64_t v) {
    if (__builtin_add_overflow(total, v, &total)) return fallo("integer overflow");
    return {};
}

// A row's profit, refused rather than wrapped when it leaves 64 bits.
Resultado<std::int64_t> utilidad(std::int64_t neto, std::int64_t costo) {
    std::int64_t u = 0;
    if (__builtin_sub_overflow(neto, costo, &u)) return fallo(kCostoFueraDeRango);
    return u;
}

struct Suma {
    double neto = 0;
    std::int64_t costo = 0;
    // The order of the lists: profit as SQL reckons it, a real net less an integer cost.
    double orden() const { return neto - static_cast<double>(costo); }
    Hecho sumar_linea(double n, std::int64_t c) {
        neto += n;
        return sumar(costo, c);
    }
};

struct DeProducto {
    std::int64_t fila = 0;  // its first line, whose code and name it shows
    std::int64_t cantidad = 0;
    Suma suma;
};

// The local day of each instant, found once per day: the range of the day of the first
// instant seen on it holds every later one until an instant falls past it.
class Dias {
public:
    explicit Dias(almacen::Base& base) : base_(base) {}
    Resultado<const std::string*> de(const std::string& instante) {
        if (!dia_.empty() && instante >= rango_.desde && instante < rango_.hasta) return &dia_;
        POS_ASIGNAR(dia_, base_.valor<std::string>("SELECT date(?1, 'localtime')", instante));
        POS_ASIGNAR(rango_, almacen::rango_dia_local(base_, dia_));
        return &dia_;
    }

private:
    almacen::Base& base_;
    std::string dia_;
    almacen::RangoInstantes rango_;
};

// The current category of every product, kept beside `productos` for the report: products
// change seldom, so any change this connection makes to the table, a rollback or another
// connection's write drops it whole, and the next report reads the table again. While a
// transaction is open or a statement writes, the report asks SQL instead.
class CategoriasActuales : public almacen::Derivado {
public:
    explicit CategoriasActuales(sqlite3* db) : db_(db), version_(db) {}

    void fila_cambiada(int, std::string_view tabla, std::int64_t) override {
        if (tabla == "productos") listo_ = false;
    }
    void transaccion_deshecha() override { listo_ = false; }

    struct Memo {
        std::unordered_map<std::string, std::uint32_t> de_producto;  // product → index into `categorias`
        std::vector<std::optional<std::string>> categorias;          // none first
    };

    // The memo, or null when it cannot answer now.
    const Memo* al_dia() {
        if (!almacen::lectura_estable(db_)) return nullptr;
        auto otra = version_.cambio();
        if (!otra) return nullptr;
        if (*otra) listo_ = false;
        if (!listo_ && !cargar()) return nullptr;
        return &memo_;
    }

    // Read on another connection, to be adopted by the command connection's.
    bool leer_en_otra() { return cargar(); }
    void adoptar(CategoriasActuales&& leido) {
        listo_ = false;
        auto v = version_.cambio();
        if (!leido.listo_ || !v) return;
        memo_ = std::move(leido.memo_);
        listo_ = true;
    }

private:
    bool cargar() {
        memo_ = Memo{};
        memo_.categorias.emplace_back();
        std::unordered_map<std::string, std::uint32_t> indice;
        auto st = almacen::preparar_una_vez(db_, st_, "SELECT id, categoria_id FROM productos");
        if (!st) return false;
        for (;;) {
            auto hay = (*st)->paso();
            if (!hay) return false;
            if (!*hay) break;
            auto id = (*st)->columna<std::string>(0);
            auto categoria = (*st)->columna<std::optional<std::string>>(1);
            if (!id || !categoria) return false;
            std::uint32_t i = 0;
            if (*categoria) {
                auto [it, nueva] = indice.try_emplace(**categoria, static_cast<std::uint32_t>(memo_.categorias.size()));
                if (nueva) memo_.categorias.push_back(*categoria);
                i = it->second;
            }
            memo_.de_producto.emplace(std::move(*id), i);
        }
        listo_ = true;
        return true;
    }

    sqlite3* db_;
    almacen::VersionDatos version_;
    bool listo_ = false;
    Memo memo_;
    std::optional<almacen::Sentencia> st_;
};

Hecho sumar_lineas(almacen::Base& base, const almacen::RangoInstantes& rango, Ganancias& g) {
    POS_ASIGNAR(auto st, base.preparar(kLineas));
    POS_PROPAGAR(st.ligar_todos(rango.desde, rango.hasta));
    Suma con_costo;
    double neto_sin_costo = 0;
    std::map<std::string, Suma> dias;  // by the day's text, as ORDER BY puts them
    std::unordered_map<std::string, DeProducto> productos;
    productos.reserve(1024);
    Dias dia_de(base);
    for (;;) {
        POS_ASIGNAR(const bool hay, st.paso());
        if (!hay) break;
        POS_ASIGNAR(const auto instante, st.columna<std::string>(0));
        POS_ASIGNAR(const bool devolucion, st.columna<bool>(1));
        POS_ASIGNAR(const auto fila, st.columna<std::int64_t>(2));
        POS_ASIGNAR(auto producto_id, st.columna<std::string>(3));
        POS_ASIGNAR(const auto cantidad, st.columna<std::int64_t>(4));
        POS_ASIGNAR(const auto costo, st.columna<std::optional<std::int64_t>>(5));
        POS_ASIGNAR(const double neto, st.columna<double>(6));

        POS_ASIGNAR(const std::string* dia, dia_de.de(instante));
        Suma& del_dia = dias[*dia];
        if (!costo) {
            ++g.lineasSinCosto;
            neto_sin_costo += neto;
            continue;
        }
        POS_PROPAGAR(del_dia.sumar_linea(neto, *costo));
        POS_PROPAGAR(con_costo.sumar_linea(neto, *costo));
        auto [it, nuevo] = productos.try_emplace(std::move(producto_id));
        DeProducto& p = it->second;
        if (nuevo) p.fila = fila;
        p.fila = std::min(p.fila, fila);
        POS_PROPAGAR(sumar(p.cantidad, devolucion ? -cantidad : cantidad));
        POS_PROPAGAR(p.suma.sumar_linea(neto, *costo));
    }

    g.neto = entero(con_costo.neto);
    g.costo = con_costo.costo;
    POS_ASIGNAR(g.utilidad, utilidad(g.neto, g.costo));
    g.netoSinCosto = entero(neto_sin_costo);
    for (const auto& [dia, suma] : dias) {
        const std::int64_t neto = entero(suma.neto);
        POS_ASIGNAR(const std::int64_t u, utilidad(neto, suma.costo));
        g.porDia.push_back(GananciaDia{dia, neto, suma.costo, u});
    }

    // The ten of most profit; equal profits by product id.
    std::vector<std::pair<const std::string*, const DeProducto*>> orden;
    orden.reserve(productos.size());
    for (const auto& [id, p] : productos) orden.emplace_back(&id, &p);
    const auto diez = static_cast<std::ptrdiff_t>(std::min<std::size_t>(10, orden.size()));
    std::partial_sort(orden.begin(), orden.begin() + diez, orden.end(), [](const auto& a, const auto& b) {
        if (a.second->suma.orden() != b.second->suma.orden()) return a.second->suma.orden() > b.second->suma.orden();
        return *a.first < *b.first;
    });
    for (auto it = orden.begin(); it != orden.begin() + diez; ++it) {
        const DeProducto& p = *it->second;
        POS_ASIGNAR(const auto nombres, (base.fila<std::string, std::string>(
                                            "SELECT codigo, nombre FROM venta_lineas WHERE rowid = ?1", p.fila)));
        const std::int64_t neto = entero(p.suma.neto);
        POS_ASIGNAR(const std::int64_t u, utilidad(neto, p.suma.costo));
        g.productos.push_back(
            GananciaProducto{std::get<0>(nombres), std::get<1>(nombres), p.cantidad, neto, p.suma.costo, u});
    }

    // By the current category of the products still in the catalogue, those of none in one;
    // the products are looked up together, once their lines were summed.
    std::map<std::optional<std::string>, Suma> categorias;
    if (const auto* memo = base.derivado<CategoriasActuales>().al_dia()) {
        for (const auto& [id, p] : productos) {
            const auto it = memo->de_producto.find(id);
            if (it == memo->de_producto.end()) continue;  // no longer in the catalogue
            POS_PROPAGAR(categorias[memo->categorias[it->second]].sumar_linea(p.suma.neto, p.suma.costo));
        }
    } else {
        std::string ids = "[";
        for (const auto& [id, p] : productos) {
            if (ids.size() > 1) ids += ',';
            escribir_texto_json(ids, id);
        }
        ids += ']';
        POS_ASIGNAR(const auto actuales, (base.filas<std::string, std::optional<std::string>>(
                                             "SELECT p.id, p.categoria_id FROM json_each(?1) j"
                                             " JOIN productos p ON p.id = j.value",
                                             ids)));
        for (const auto& [id, categoria] : actuales) {
            const DeProducto& p = productos.at(id);
            POS_PROPAGAR(categorias[categoria].sumar_linea(p.suma.neto, p.suma.costo));
        }
    }
    struct Categoria {
        std::optional<std::string> nombre, departamento;
        Suma suma;
    };
    std::vector<Categoria> lista;
    for (const auto& [id, suma] : categorias) {
        Categoria c{std::nullopt, std::nullopt, suma};
        if (id) {
            POS_ASIGNAR(auto nombres, (base.fila_opcional<std::string, std::optional<std::string>>(
                                          "SELECT c.nombre, d.nombre FROM categorias c"
                                          " LEFT JOIN departamentos d ON d.id = c.departamento_id WHERE c.id = ?1",
                                          *id)));
            if (nombres) std::tie(c.nombre, c.departamento) = std::move(*nombres);
        }
        lista.push_back(std::move(c));
    }
    // Equal profits by the category's name, none first as SQL puts NULL.
    std::stable_sort(lista.begin(), lista.end(), [](const Categoria& a, const Categoria& b) {
        if (a.suma.orden() != b.suma.orden()) return a.suma.orden() > b.suma.orden();
        return a.nombre < b.nombre;
    });
    for (const Categoria& c : lista) {
        const std::int64_t neto = entero(c.suma.neto);
        POS_ASIGNAR(const std::int64_t u, utilidad(neto, c.suma.costo));
        g.porCategoria.push_back(
            GananciaCategoria{c.nombre.value_or("Sin categoría"), c.departamento, neto, c.suma.costo, u});
    }
    return {};
}

}  // namespace

Resultado<almacen::Adopcion> precargar_ganancias(almacen::Base& otra) {
    auto leido = std::make_shared<CategoriasActuales>(otra.crudo());
    if (!leido->leer_en_otra()) return almacen::Adopcion([](almacen::Base&) {});
    return almacen::Adopcion([leido](almacen::Base& base) {
        base.derivado<CategoriasActuales>().adoptar(std::move(*leido));
    });
}

Resultado<Ganancias> ganancias(almacen::Base& base, std::string_view desde, std::string_view hasta) {
    POS_ASIGNAR(const auto rango, almacen::rango_dias_locales(base, desde, hasta));
    Ganancias g;
    g.desde = std::string(desde);
    g.hasta = std::string(hasta);

    POS_ASIGNAR(const auto documentos, (base.fila<std::int64_t, std::int64_t>(kDocumentos, rango.desde, rango.hasta)));
    std::tie(g.ventas, g.total) = documentos;
    POS_PROPAGAR(sumar_lineas(base, rango, g));

    POS_ASIGNAR(g.gastos, gastos_caja_chica(base, desde, hasta));
    POS_ASIGNAR(g.mermas, costo_mermas(base, desde, hasta));
    POS_ASIGNAR(g.faltantes, costo_faltantes(base, desde, hasta));
    return g;
}

}  // namespace pos
