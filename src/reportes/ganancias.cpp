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
#include "reportes/memoria_catalogo.hpp"
#include "reportes/memoria_lineas.hpp"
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
    bool visto = false;     // it has a line of known cost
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

// The current category of each product of the lines memo, found once for as long as neither
// memo reads its tables again (even from its entry found beforehand, a month's products cost
// more than their sums otherwise). Categories by number: 0 is none.
class CategoriasPorProducto : public almacen::Derivado {
public:
    static constexpr std::uint32_t kFuera = 0xFFFFFFFE;  // no longer in the catalogue

    explicit CategoriasPorProducto(sqlite3*) {}
    void fila_cambiada(int, std::string_view, std::int64_t) override {}
    void transaccion_deshecha() override {}

    void al_dia(const LineasRecientes& memo, std::uint64_t version) {
        if (memo.generacion == generacion_ && version == version_) return;
        generacion_ = memo.generacion;
        version_ = version;
        de_producto_.clear();
        categorias_.assign(1, std::string_view());
        numeros_.clear();
    }
    std::uint32_t de(almacen::Base& base, const LineasRecientes& memo, const Catalogo& catalogo, std::uint32_t i) {
        if (i >= de_producto_.size()) de_producto_.resize(memo.productos.size(), kSinBuscar);
        std::uint32_t& n = de_producto_[i];
        if (n == kSinBuscar) {
            const ProductoCatalogo* ficha = ficha_reciente(base, memo, catalogo, i);
            if (!ficha) {
                n = kFuera;
            } else if (!ficha->categoria_id) {
                n = 0;
            } else {
                const std::string_view id = *ficha->categoria_id;
                auto [c, nueva] = numeros_.try_emplace(id, static_cast<std::uint32_t>(categorias_.size()));
                if (nueva) categorias_.push_back(id);
                n = c->second;
            }
        }
        return n;
    }
    // The category of a number (above 0), as the catalogue holds it at this version.
    const std::vector<std::string_view>& categorias() const { return categorias_; }

private:
    static constexpr std::uint32_t kSinBuscar = 0xFFFFFFFF;
    std::uint64_t generacion_ = 0, version_ = 0;
    std::vector<std::uint32_t> de_producto_;
    std::vector<std::string_view> categorias_;
    std::unordered_map<std::string_view, std::uint32_t> numeros_;
};

// The sums of the range's lines, by day and by product: each product has a slot, numbered as
// the products come.
struct Sumas {
    Suma con_costo;
    double neto_sin_costo = 0;
    std::int64_t sin_costo = 0;
    std::map<std::string, Suma> dias;  // by the day's text, as ORDER BY puts them
    std::vector<DeProducto> productos;  // by slot
    std::vector<std::uint32_t> vistos;  // the slots with a line of known cost, as they came

    Hecho linea(Suma& del_dia, bool devolucion, std::int64_t fila, std::uint32_t slot, std::int64_t cantidad,
                std::optional<std::int64_t> costo, double neto) {
        if (!costo) {
            ++sin_costo;
            neto_sin_costo += neto;
            return {};
        }
        POS_PROPAGAR(del_dia.sumar_linea(neto, *costo));
        POS_PROPAGAR(con_costo.sumar_linea(neto, *costo));
        if (slot >= productos.size()) productos.resize(slot + 1);
        DeProducto& p = productos[slot];
        if (!p.visto) {
            p.visto = true;
            vistos.push_back(slot);
            p.fila = fila;
        }
        p.fila = std::min(p.fila, fila);
        POS_PROPAGAR(sumar(p.cantidad, devolucion ? -cantidad : cantidad));
        return p.suma.sumar_linea(neto, *costo);
    }
};

// The lines from the memo: the documents of the range, in their order. `ids` gets the
// product of each slot, `indices` its index in the memo.
Hecho sumar_de_memoria(almacen::Base& base, const LineasRecientes& memo, const almacen::RangoInstantes& rango,
                       Sumas& sumas, std::vector<std::string_view>& ids, std::vector<std::uint32_t>& indices) {
    constexpr std::uint32_t kSinSlot = 0xFFFFFFFF;
    std::vector<std::uint32_t> slot(memo.productos.size(), kSinSlot);
    Dias dia_de(base);
    const auto& docs = memo.documentos;
    auto it = std::lower_bound(docs.begin(), docs.end(), rango.desde,
                               [](const DocumentoReciente& d, const std::string& i) { return d.creada_en < i; });
    for (; it != docs.end() && it->creada_en < rango.hasta; ++it) {
        POS_ASIGNAR(const std::string* dia, dia_de.de(it->creada_en));
        Suma& del_dia = sumas.dias[*dia];
        for (const LineaReciente& l : it->lineas) {
            std::uint32_t& s = slot[l.producto];
            if (s == kSinSlot) {
                s = static_cast<std::uint32_t>(ids.size());
                ids.push_back(memo.productos[l.producto]);
                indices.push_back(l.producto);
            }
            POS_PROPAGAR(sumas.linea(del_dia, it->devolucion, l.rowid, s, l.cantidad, l.costo, l.neto));
        }
    }
    return {};
}

// The lines from the tables; `nombres` keeps the identifiers that `ids` points into.
Hecho sumar_de_consulta(almacen::Base& base, const almacen::RangoInstantes& rango, Sumas& sumas,
                        std::unordered_map<std::string, std::uint32_t>& nombres, std::vector<std::string_view>& ids) {
    POS_ASIGNAR(auto st, base.preparar(kLineas));
    POS_PROPAGAR(st.ligar_todos(rango.desde, rango.hasta));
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
        auto [it, nuevo] = nombres.try_emplace(std::move(producto_id), static_cast<std::uint32_t>(ids.size()));
        if (nuevo) ids.push_back(it->first);
        POS_PROPAGAR(sumas.linea(sumas.dias[*dia], devolucion, fila, it->second, cantidad, costo, neto));
    }
    return {};
}

Hecho sumar_lineas(almacen::Base& base, const almacen::RangoInstantes& rango, Ganancias& g) {
    Sumas sumas;
    std::unordered_map<std::string, std::uint32_t> propios;
    std::vector<std::string_view> ids;     // by slot
    std::vector<std::uint32_t> indices;    // by slot, when from the memo
    const LineasRecientes* memo = lineas_recientes(base, rango.desde);
    if (memo) {
        POS_PROPAGAR(sumar_de_memoria(base, *memo, rango, sumas, ids, indices));
    } else {
        POS_PROPAGAR(sumar_de_consulta(base, rango, sumas, propios, ids));
    }
    const Suma& con_costo = sumas.con_costo;
    g.lineasSinCosto = sumas.sin_costo;
    const double neto_sin_costo = sumas.neto_sin_costo;
    const auto& dias = sumas.dias;
    std::vector<std::pair<const std::string_view*, const DeProducto*>> productos;
    productos.reserve(sumas.vistos.size());
    for (const std::uint32_t i : sumas.vistos) productos.emplace_back(&ids[i], &sumas.productos[i]);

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
    auto orden = productos;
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
    std::optional<Suma> sin_categoria;
    std::unordered_map<std::string_view, Suma> por_categoria;
    const auto sumar_a = [&](const std::optional<std::string>& categoria, const DeProducto& p) -> Hecho {
        Suma& suma = categoria ? por_categoria[*categoria] : (sin_categoria ? *sin_categoria : sin_categoria.emplace());
        return suma.sumar_linea(p.suma.neto, p.suma.costo);
    };
    std::vector<std::tuple<std::string, std::optional<std::string>>> actuales;  // what the SQL form read
    const Catalogo* catalogo = catalogo_en_memoria(base);
    if (catalogo && memo) {
        auto& de_producto = base.derivado<CategoriasPorProducto>();
        de_producto.al_dia(*memo, version_catalogo(base));
        std::vector<std::optional<Suma>> por_numero;
        for (const std::uint32_t slot : sumas.vistos) {
            const std::uint32_t n = de_producto.de(base, *memo, *catalogo, indices[slot]);
            if (n == CategoriasPorProducto::kFuera) continue;
            if (n >= por_numero.size()) por_numero.resize(n + 1);
            Suma& suma = por_numero[n] ? *por_numero[n] : por_numero[n].emplace();
            const DeProducto& p = sumas.productos[slot];
            POS_PROPAGAR(suma.sumar_linea(p.suma.neto, p.suma.costo));
        }
        for (std::size_t n = 0; n < por_numero.size(); ++n) {
            if (!por_numero[n]) continue;
            if (n == 0) sin_categoria = por_numero[n];
            else por_categoria.emplace(de_producto.categorias()[n], *por_numero[n]);
        }
    } else if (catalogo) {
        for (const auto& [id, p] : productos) {
            const auto it = catalogo->find(*id);
            if (it == catalogo->end()) continue;  // no longer in the catalogue
            POS_PROPAGAR(sumar_a(it->second.categoria_id, *p));
        }
    } else {
        std::unordered_map<std::string_view, const DeProducto*> por_id;
        std::string lista = "[";
        for (const auto& [id, p] : productos) {
            por_id.emplace(*id, p);
            if (lista.size() > 1) lista += ',';
            escribir_texto_json(lista, *id);
        }
        lista += ']';
        POS_ASIGNAR(actuales, (base.filas<std::string, std::optional<std::string>>(
                                  "SELECT p.id, p.categoria_id FROM json_each(?1) j"
                                  " JOIN productos p ON p.id = j.value",
                                  lista)));
        for (const auto& [id, categoria] : actuales) POS_PROPAGAR(sumar_a(categoria, *por_id.at(id)));
    }
    // The names of the categories that sold, read together.
    struct Categoria {
        std::optional<std::string> nombre, departamento;
        Suma suma;
    };
    std::map<std::string_view, std::pair<std::string, std::optional<std::string>>> nombres;
    const Categorias* en_memoria = por_categoria.empty() ? nullptr : categorias_en_memoria(base);
    if (en_memoria) {
        for (const auto& [id, suma] : por_categoria) {
            if (const auto it = en_memoria->find(id); it != en_memoria->end()) {
                nombres.emplace(id, std::pair(it->second.nombre, it->second.departamento));
            }
        }
    } else if (!por_categoria.empty()) {
        std::string lista = "[";
        for (const auto& [id, suma] : por_categoria) {
            if (lista.size() > 1) lista += ',';
            escribir_texto_json(lista, id);
        }
        lista += ']';
        POS_ASIGNAR(const auto filas, (base.filas<std::string, std::string, std::optional<std::string>>(
                                          "SELECT c.id, c.nombre, d.nombre FROM json_each(?1) j"
                                          " JOIN categorias c ON c.id = j.value"
                                          " LEFT JOIN departamentos d ON d.id = c.departamento_id",
                                          lista)));
        for (const auto& [id, nombre, departamento] : filas) {
            const auto it = por_categoria.find(id);
            if (it != por_categoria.end()) nombres.emplace(it->first, std::pair(nombre, departamento));
        }
    }
    // None first, then by id, as the categories came before the sort.
    std::vector<Categoria> lista;
    if (sin_categoria) lista.push_back(Categoria{std::nullopt, std::nullopt, *sin_categoria});
    std::vector<std::pair<std::string_view, const Suma*>> con_categoria;
    for (const auto& [id, suma] : por_categoria) con_categoria.emplace_back(id, &suma);
    std::sort(con_categoria.begin(), con_categoria.end());
    for (const auto& [id, suma] : con_categoria) {
        Categoria c{std::nullopt, std::nullopt, *suma};
        if (const auto it = nombres.find(id); it != nombres.end()) {
            c.nombre = it->second.first;
            c.departamento = it->second.second;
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
