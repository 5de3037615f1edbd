/*
 * Values stock by layers that pair a remaining quantity with its remaining cost. Entries add a
 * layer or, under the average method, swell the oldest one; exits drain layers by age and record
 * what each take cost. Both methods share the same exit code, since a single merged layer drained
 * in proportion already gives the average. Sums that would leave 64 bits are refused, and because
 * some writes may precede a refusal, the caller's transaction has to undo them.
 */
#include "ventas/costos.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "uuid.hpp"

namespace pos {
namespace {

constexpr std::int64_t kMaximo = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinimo = std::numeric_limits<std::int64_t>::min();

// Takes 128 bits so that a product of two 64-bit values can be tested before it is narrowed.
bool cabe(__int128 v) { return v >= kMinimo && v <= kMaximo; }

// The value at reference cost of `cantidad` of a product: per unit, or per kilo for grams
// (rounded half up). None when it leaves 64 bits.
std::optional<std::int64_t> valor_a_costo_referencia(std::int64_t cantidad, std::int64_t costo_referencia,
                                                     bool por_kilo) {
    __int128 v = static_cast<__int128>(cantidad) * costo_referencia;
    // Doubling the product and adding 1000 before dividing by 2000 rounds in integers: 1500 g at
    // 999 a kilo is 1498.5, and (2997000 + 1000) / 2000 gives 1499.
    if (por_kilo) v = (v * 2 + 1000) / 2000;
    if (!cabe(v)) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

}  // namespace

std::int64_t monto_proporcional(std::int64_t monto, std::int64_t parte, std::int64_t todo) {
    // Doubles are exact for integers only up to 2^53, so larger amounts may come out slightly off.
    // The sign is kept: 5 × 1 ÷ 2 gives 3 and -5 × 1 ÷ 2 gives -3.
    const double v = std::round(static_cast<double>(monto) * static_cast<double>(parte) / static_cast<double>(todo));
    if (std::isnan(v)) return 0;
    // 2^63 is exactly representable; every double below it converts without overflow.
    if (v >= 9223372036854775808.0) return kMaximo;
    if (v <= -9223372036854775808.0) return kMinimo;
    return static_cast<std::int64_t>(v);
}

Resultado<bool> costeo_promedio(almacen::Base& base) {
    POS_ASIGNAR(auto valor, (base.fila_opcional<std::string>(
                                "SELECT valor FROM configuracion_local WHERE clave = 'metodo_costeo'")));
    // A missing setting counts as FIFO, like any value other than "promedio".
    return valor && std::get<0>(*valor) == "promedio";
}

Hecho agregar_capa(almacen::Base& base, const NuevaCapa& capa, bool promedio) {
    if (capa.cantidad <= 0) return {};
    // Merging is what produces the average: 10 units costing 1000 plus 10 costing 2000 become 20
    // costing 3000, and a later take of 5 costs 750. The layer keeps its own origin, document and
    // date. With no layer yet for this product, batch and place, the entry falls through to the
    // insert.
    if (promedio) {
        // The oldest layer takes the entry, even when it is already exhausted.
        POS_ASIGNAR(auto destino, (base.fila_opcional<std::string, std::int64_t, std::int64_t>(
                                      "SELECT id, cantidad_restante, costo_restante FROM capas_costo"
                                      " WHERE producto_id = ?1 AND lote = ?2 AND ubicacion = ?3"
                                      " ORDER BY creada_en LIMIT 1",
                                      capa.producto_id, capa.lote, capa.ubicacion)));
        if (destino) {
            const auto& [id, cantidad, costo] = *destino;
            // Summed here rather than in SQL, where an overflow would silently turn into a float.
            std::int64_t nueva_cantidad = 0, nuevo_costo = 0;
            if (__builtin_add_overflow(cantidad, capa.cantidad, &nueva_cantidad) ||
                __builtin_add_overflow(costo, capa.costo, &nuevo_costo)) {
                return fallo(kCostoFueraDeRango);
            }
            POS_PROPAGAR(base.ejecutar("UPDATE capas_costo SET cantidad_restante = ?2, costo_restante = ?3 WHERE id = ?1",
                                       id, nueva_cantidad, nuevo_costo));
            return {};
        }
    }
    POS_PROPAGAR(base.ejecutar("INSERT INTO capas_costo (id, producto_id, origen, documento_id, creada_en, lote,"
                               " ubicacion, cantidad_restante, costo_restante)"
                               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                               nuevo_uuid_v7(), capa.producto_id, capa.origen, capa.documento_id, capa.creada_en,
                               capa.lote, capa.ubicacion, capa.cantidad, capa.costo));
    return {};
}

Resultado<std::optional<std::int64_t>> consumir_capas(almacen::Base& base, std::string_view linea_id,
                                                      std::string_view producto_id, std::int64_t cantidad,
                                                      std::string_view lote, std::string_view ubicacion) {
    // Every candidate is read before any is changed.
    POS_ASIGNAR(const auto capas, (base.filas<std::string, std::int64_t, std::int64_t>(
                                      "SELECT id, cantidad_restante, costo_restante FROM capas_costo"
                                      " WHERE producto_id = ?1 AND lote = ?2 AND ubicacion = ?3"
                                      " AND cantidad_restante > 0 ORDER BY creada_en, id",
                                      producto_id, lote, ubicacion)));
    std::int64_t resta = cantidad;
    std::int64_t costo = 0;
    bool tocada = false;
    for (const auto& [capa_id, en_capa, costo_capa] : capas) {
        // The layers may hold more than was asked for, and those past this point stay untouched.
        if (resta <= 0) break;
        const std::int64_t toma = std::min(en_capa, resta);
        // The whole layer takes all its cost, so rounding of earlier partial takes leaves with it.
        const std::int64_t costo_toma = en_capa > resta ? monto_proporcional(costo_capa, toma, en_capa) : costo_capa;
        POS_PROPAGAR(base.ejecutar("UPDATE capas_costo SET cantidad_restante = cantidad_restante - ?2,"
                                   " costo_restante = costo_restante - ?3 WHERE id = ?1",
                                   capa_id, toma, costo_toma));
        // Ties the take to the sale line and the layer, with the same figures just subtracted from
        // the layer.
        POS_PROPAGAR(base.ejecutar("INSERT INTO consumos_capa (venta_linea_id, capa_id, cantidad, costo)"
                                   " VALUES (?1, ?2, ?3, ?4)",
                                   linea_id, capa_id, toma, costo_toma));
        resta -= toma;
        if (__builtin_add_overflow(costo, costo_toma, &costo)) return fallo(kCostoFueraDeRango);
        // Tells layers that gave goods at cost 0 apart from no layers at all, which `costo` alone
        // can't show.
        tocada = true;
    }
    // Fully covered: 8 units out of layers of 5 costing 500 and 10 costing 1200 cost 500 + 360 =
    // 860.
    if (resta <= 0) return std::optional<std::int64_t>(costo);

    POS_ASIGNAR(auto producto, (base.fila_opcional<std::optional<std::int64_t>, std::string>(
                                   "SELECT costo_referencia, unidad FROM productos WHERE id = ?1", producto_id)));
    if (producto && std::get<0>(*producto)) {
        const auto& [costo_referencia, unidad] = *producto;
        // Just the uncovered part is valued here, and it leaves no row in consumos_capa. If layers
        // gave 5 of 8 units for 500 and the reference cost is 110, the result is 500 + 330 = 830.
        const auto resto = valor_a_costo_referencia(resta, *costo_referencia, unidad == "kg");
        if (!resto || __builtin_add_overflow(costo, *resto, &costo)) return fallo(kCostoFueraDeRango);
        return std::optional<std::int64_t>(costo);
    }
    // Without a reference cost, the answer is the cost of the covered part alone.
    if (tocada) return std::optional<std::int64_t>(costo);
    // No value means the cost is unknown, which callers must keep distinct from a cost of 0.
    return std::optional<std::int64_t>{};
}

}  // namespace pos
