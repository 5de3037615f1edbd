/*
 * Adds up units and amounts per product for the sale lines from an instant on. The recent lines in
 * memory are tried first; without them one query walks the lines while a hash map finds each
 * product's running total. Both paths sort by product id, so callers see one order whichever
 * answered. An empty optional is not a failure: it hands the question back to SQL.
 */
#include "reportes/vendidos.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "json_texto.hpp"
#include "reportes/memoria_lineas.hpp"
#include "texto.hpp"

namespace pos {

namespace {

constexpr std::string_view kLineas =
    "SELECT l.producto_id, v.tipo = 'devolucion', l.cantidad, l.subtotal"
    " FROM ventas v JOIN venta_lineas l ON l.venta_id = v.id WHERE v.creada_en >= ?1";

// With values below 2^31, passing 2^63 would take more than 2^32 lines.
constexpr std::int64_t kCota = std::int64_t{1} << 31;

}  // namespace

Resultado<std::optional<std::vector<Vendido>>> vendidos_desde(almacen::Base& base, const std::string& inicio) {
    using Respuesta = std::optional<std::vector<Vendido>>;
    const auto orden = [](const Vendido& a, const Vendido& b) { return a.producto_id < b.producto_id; };
    if (const LineasRecientes* memo = lineas_recientes(base, inicio)) {
        std::vector<Vendido> vendidos;
        for (const VendidoReciente& v : vendidos_recientes(*memo, inicio)) {
            vendidos.push_back(Vendido{memo->productos[v.producto], v.subtotal, v.unidades});
        }
        std::sort(vendidos.begin(), vendidos.end(), orden);
        return Respuesta(std::move(vendidos));
    }
    POS_ASIGNAR(auto st, base.preparar(kLineas));
    POS_PROPAGAR(st.ligar(1, inicio));
    std::unordered_map<std::string, std::size_t> indice;
    std::vector<Vendido> vendidos;
    std::string clave;
    for (;;) {
        POS_ASIGNAR(const bool hay, st.paso());
        if (!hay) break;
        sqlite3_stmt* c = st.crudo();
        // Types are checked before reading, because SQLite converts silently: a quantity of 1.5
        // would read as 1.
        if (sqlite3_column_type(c, 0) != SQLITE_TEXT || sqlite3_column_type(c, 2) != SQLITE_INTEGER ||
            sqlite3_column_type(c, 3) != SQLITE_INTEGER) {
            return Respuesta{};
        }
        clave.assign(almacen::texto_de_columna(c, 0));
        // A new id gets the position it is about to take; positions, unlike pointers, survive the
        // vector's growth.
        auto [it, nuevo] = indice.try_emplace(clave, vendidos.size());
        if (nuevo) vendidos.push_back(Vendido{clave, 0, 0});
        Vendido& v = vendidos[it->second];
        const std::int64_t cantidad = sqlite3_column_int64(c, 2);
        const std::int64_t subtotal = sqlite3_column_int64(c, 3);
        // SUM fails at the first partial sum beyond 64 bits, in its own order: with every value
        // under 2^31 none can get there in any order.
        if (cantidad <= -kCota || cantidad >= kCota || subtotal <= -kCota || subtotal >= kCota) return Respuesta{};
        // Only units change sign for a return: selling 3 and returning 1 leaves 2. The subtotal is
        // added as stored.
        const bool devolucion = sqlite3_column_int64(c, 1) != 0;
        if (__builtin_add_overflow(v.subtotal, subtotal, &v.subtotal)) return Respuesta{};
        if (devolucion ? __builtin_sub_overflow(v.unidades, cantidad, &v.unidades)
                       : __builtin_add_overflow(v.unidades, cantidad, &v.unidades)) {
            return Respuesta{};
        }
    }
    std::sort(vendidos.begin(), vendidos.end(), orden);
    return Respuesta(std::move(vendidos));
}

std::optional<std::string> texto_json_exacto(const std::string& texto) {
    if (!es_utf8(texto)) return std::nullopt;
    for (const char c : texto) {
        // Without the cast, bytes from 0x80 up could be negative and accented letters would be
        // refused.
        if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    }
    std::string json;
    escribir_texto_json(json, texto);
    return json;
}

}  // namespace pos
