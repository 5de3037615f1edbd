#include "reportes/sugeridos.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "almacen/dias_locales.hpp"

namespace pos {
namespace {

// The last supplier of a product is that of its latest purchase (of two at the same instant,
// the one recorded last), looked up for each product that sold: a product's own purchase
// lines, never a join against every product's, whose plan SQLite could turn quadratic.
constexpr std::string_view kSugeridos =
    "WITH vendidos AS ("
    "  SELECT l.producto_id AS id,"
    "   SUM(CASE WHEN v.tipo = 'devolucion' THEN -l.cantidad ELSE l.cantidad END) AS unidades"
    "  FROM ventas v JOIN venta_lineas l ON l.venta_id = v.id WHERE v.creada_en >= ?1"
    "  GROUP BY l.producto_id HAVING unidades > 0),"
    " elegidos AS ("
    "  SELECT p.id, p.codigo, p.nombre, s.unidades, p.costo_referencia,"
    "   (SELECT c.proveedor_id FROM compra_lineas cl JOIN compras c ON c.id = cl.compra_id"
    "    WHERE cl.producto_id = p.id ORDER BY c.creada_en DESC, c.rowid DESC LIMIT 1) AS proveedor_id"
    "  FROM vendidos s JOIN productos p ON p.id = s.id WHERE p.activo = 1)"
    " SELECT e.id, e.codigo, e.nombre, e.unidades,"
    "  suma_stock(e.id),"
    "  e.costo_referencia, pr.id, COALESCE(pr.nombre, 'Sin proveedor conocido'),"
    "  COALESCE(pr.plazo_entrega, 2), COALESCE(pr.dias_cobertura, 7)"
    " FROM elegidos e LEFT JOIN proveedores pr ON pr.id = e.proveedor_id"
    " ORDER BY pr.id IS NULL, pr.nombre, e.nombre, e.id";

constexpr std::int64_t kMaximo = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinimo = std::numeric_limits<std::int64_t>::min();

// To a 64-bit integer, saturating at both ends; not a number gives 0.
std::int64_t entero(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775808.0) return kMaximo;
    if (v <= -9223372036854775808.0) return kMinimo;
    return static_cast<std::int64_t>(v);
}

std::int64_t saturar(__int128 v) {
    if (v > kMaximo) return kMaximo;
    if (v < kMinimo) return kMinimo;
    return static_cast<std::int64_t>(v);
}

// One decimal of the exact value, an exact tie to the even digit, with a decimal comma.
std::string un_decimal(double v) {
    char buf[400];
    const auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    std::string texto(buf, ec == std::errc() ? fin : buf);
    for (char& c : texto) {
        if (c == '.') c = ',';
    }
    return texto;
}

struct Fila {
    std::string producto_id, codigo, nombre;
    std::int64_t unidades = 0, stock = 0;
    std::optional<std::int64_t> costo_referencia;
    std::optional<std::string> proveedor_id;
    std::string proveedor;
    std::int64_t plazo = 0, cobertura = 0;
};

// The line of a row, none when its stock already reaches what it needs.
std::optional<LineaSugerida> sugerir(const Fila& f) {
    const double demanda = static_cast<double>(f.unidades) / 28.0;
    const double seguridad = std::ceil((static_cast<double>(f.plazo) * demanda) * 0.5);
    // The days are added as integers; taken wide, a sum beyond 64 bits still converts.
    const double necesidad = static_cast<double>(static_cast<__int128>(f.cobertura) + f.plazo) * demanda;
    const std::int64_t ideal = entero(std::ceil(necesidad + seguridad));
    const std::int64_t sugerido = saturar(static_cast<__int128>(ideal) - f.stock);
    if (sugerido < 1) return std::nullopt;

    LineaSugerida l;
    l.productoId = f.producto_id;
    l.codigo = f.codigo;
    l.nombre = f.nombre;
    l.stock = f.stock;
    l.demandaDiaria = std::round(demanda * 100) / 100;
    l.stockIdeal = ideal;
    l.sugerido = sugerido;
    l.costoUnitario = f.costo_referencia;
    l.explicacion = "Vendes " + un_decimal(demanda) + " al día. Con " + std::to_string(f.plazo) + " días de entrega y " +
                    std::to_string(f.cobertura) + " de cobertura necesitas " +
                    std::to_string(entero(std::ceil(necesidad))) + " más " + std::to_string(entero(seguridad)) +
                    " de seguridad; tienes " + std::to_string(f.stock) + ": pide " + std::to_string(sugerido) + ".";
    return l;
}

}  // namespace

Resultado<std::vector<PedidoSugerido>> pedidos_sugeridos(almacen::Base& base, std::string_view desde) {
    POS_ASIGNAR(const std::string inicio, almacen::inicio_dias_locales(base, desde));
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::string, std::string, std::int64_t, std::int64_t,
                                        std::optional<std::int64_t>, std::optional<std::string>, std::string,
                                        std::int64_t, std::int64_t>(kSugeridos, inicio)));
    std::vector<PedidoSugerido> pedidos;
    // Lines join the group of their supplier's id wherever they come in the order of names.
    std::map<std::optional<std::string>, std::size_t> grupos;
    for (auto& columnas : filas) {
        Fila f;
        std::tie(f.producto_id, f.codigo, f.nombre, f.unidades, f.stock, f.costo_referencia, f.proveedor_id,
                 f.proveedor, f.plazo, f.cobertura) = std::move(columnas);
        auto linea = sugerir(f);
        if (!linea) continue;
        auto [it, nuevo] = grupos.try_emplace(f.proveedor_id, pedidos.size());
        if (nuevo) pedidos.push_back(PedidoSugerido{f.proveedor_id, f.proveedor, f.plazo, f.cobertura, {}});
        pedidos[it->second].lineas.push_back(std::move(*linea));
    }
    return pedidos;
}

}  // namespace pos
