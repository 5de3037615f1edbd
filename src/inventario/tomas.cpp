/*
 * Runs a stock count from opening to closing, with its state kept in inventarios and
 * inventario_conteos. While the count is open, each counted product stores the quantity found
 * beside the ledger stock of that moment; neither stock nor cost changes yet. Closing walks those
 * pairs in one transaction, turns each difference into a movement and a cost adjustment, and only
 * then stamps cerrado_en and queues the event. The sign of the stored adjustment is shared
 * knowledge: closing writes shortages as negative, and the shortage report selects them by that
 * sign.
 */
#include "inventario/tomas.hpp"

#include <limits>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "almacen/bandeja.hpp"
#include "almacen/dias_locales.hpp"
#include "json_texto.hpp"
#include "uuid.hpp"
#include "ventas/costos.hpp"

namespace pos {
namespace {

constexpr const char* kNoAbierta = "La toma de inventario no está abierta";
// What SQLite says when the index that allows one open count refuses a second one.
constexpr const char* kSegundaAbierta = "UNIQUE constraint failed: index 'idx_inventario_abierto'";

// A count is kept per product, with no lot or place, so its adjustments all go to this one lot and
// location.
constexpr const char* kLote = "sin lote";
constexpr const char* kUbicacion = "bodega principal";

// The surplus `cantidad` valued at reference cost: per unit, or per kilo for grams (half up).
// None when that cost is unknown; a refusal when the value leaves 64 bits.
Resultado<std::optional<std::int64_t>> valor_sobrante(almacen::Base& base, std::string_view producto_id,
                                                      std::int64_t cantidad) {
    POS_ASIGNAR(const auto producto, (base.fila<std::optional<std::int64_t>, std::string>(
                                         "SELECT costo_referencia, unidad FROM productos WHERE id = ?1", producto_id)));
    const auto& [costo_referencia, unidad] = producto;
    if (!costo_referencia) return std::optional<std::int64_t>{};
    // The product of two 64-bit numbers can pass 64 bits before the division by 1000 brings it
    // back, so it is worked out in 128.
    __int128 v = static_cast<__int128>(cantidad) * *costo_referencia;
    // Doubling keeps the half in whole numbers: 250 g at 3990 a kilo is 997500, then (1995000 +
    // 1000) / 2000 = 998, for an exact 997.5. This rounds half up only for values of zero or more,
    // which holds because the caller passes surpluses.
    if (unidad == "kg") v = (v * 2 + 1000) / 2000;
    // Checked before the cast, which would otherwise cut the value down to its low 64 bits.
    if (v > std::numeric_limits<std::int64_t>::max() || v < std::numeric_limits<std::int64_t>::min()) {
        return fallo(kCostoFueraDeRango);
    }
    return std::optional<std::int64_t>(static_cast<std::int64_t>(v));
}

// On a refusal `total` already holds the wrapped sum, so the caller must stop and not use it.
Hecho sumar(std::int64_t& total, std::int64_t v) {
    if (__builtin_add_overflow(total, v, &total)) return fallo(kCostoFueraDeRango);
    return {};
}

// Needs a transaction around it, since the open state is tested after the adjustments are written.
// The difference is taken from the stock stored at counting time, not from today's, so later sales
// stay valid: with 10 in the ledger, 8 counted and 3 sold since, the movement is -2 and the ledger
// goes from 7 to 5.
Resultado<CierreInventario> escribir_cierre(almacen::Base& base, std::string_view terminal,
                                            std::string_view inventario_id, std::string_view instante) {
    // The rows are all in memory before the loop updates the same table. Counting a product again
    // keeps its rowid, so it also keeps its place in this order.
    POS_ASIGNAR(const auto filas, (base.filas<std::string, std::int64_t, std::int64_t>(
                                      "SELECT producto_id, stock_al_contar, contado FROM inventario_conteos"
                                      " WHERE inventario_id = ?1 ORDER BY rowid",
                                      inventario_id)));
    POS_ASIGNAR(const bool promedio, costeo_promedio(base));

    CierreInventario cierre;
    // Counts the products that matched as well; conDiferencia holds those that did not.
    cierre.contados = static_cast<std::int64_t>(filas.size());
    for (const auto& [producto_id, stock_al_contar, contado] : filas) {
        std::int64_t d = 0;
        // contar_inventario stores no negative contado, so the lowest difference is one above the
        // 64-bit minimum and -d below cannot overflow.
        if (__builtin_sub_overflow(contado, stock_al_contar, &d)) return fallo(kCostoFueraDeRango);
        if (d == 0) continue;
        ++cierre.conDiferencia;
        // Made before the branches because a shortage uses up layers under this id, and the
        // movement row must carry the same one.
        const std::string movimiento_id = nuevo_uuid_v7();
        // Negative for a shortage, positive for a surplus, and empty when the cost is unknown,
        // which is stored as null.
        std::optional<std::int64_t> ajuste;
        if (d < 0) {
            POS_ASIGNAR(const auto costo, consumir_capas(base, movimiento_id, producto_id, -d, kLote, kUbicacion));
            POS_PROPAGAR(sumar(cierre.unidadesFaltantes, -d));
            if (costo) {
                POS_PROPAGAR(sumar(cierre.valorFaltante, *costo));
                ajuste = -*costo;
            }
        } else {
            POS_PROPAGAR(sumar(cierre.unidadesSobrantes, d));
            POS_ASIGNAR(ajuste, valor_sobrante(base, producto_id, d));
            // With no reference cost the units still count and the movement is still written, but
            // no layer is added and no value is summed.
            if (ajuste) {
                POS_PROPAGAR(sumar(cierre.valorSobrante, *ajuste));
                POS_PROPAGAR(agregar_capa(base,
                                          NuevaCapa{producto_id, "ajuste", std::string(inventario_id), kLote,
                                                    kUbicacion, std::string(instante), d, *ajuste},
                                          promedio));
            }
        }
        // Written with the sign of the difference, so adding it to the ledger corrects the stock.
        POS_PROPAGAR(base.ejecutar("INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion,"
                                   " documento_id, ocurrido_en) VALUES (?1, ?2, ?3, 'ajuste_inventario', ?4, ?5, ?6, ?7)",
                                   movimiento_id, producto_id, d, kLote, kUbicacion, inventario_id, instante));
        POS_PROPAGAR(base.ejecutar("UPDATE inventario_conteos SET ajuste_costo = ?3"
                                   " WHERE inventario_id = ?1 AND producto_id = ?2",
                                   inventario_id, producto_id, ajuste));
    }

    // Only here is an unknown or closed count found out: everything above is rolled back.
    POS_ASIGNAR(const std::int64_t cerradas,
                base.ejecutar("UPDATE inventarios SET cerrado_en = ?2 WHERE id = ?1 AND cerrado_en IS NULL",
                              inventario_id, instante));
    // Closing the same count twice ends here too, because cerrado_en is no longer null.
    if (cerradas == 0) return fallo(kNoAbierta);

    nlohmann::json cuerpo;
    try {
        // The unit totals go back to the caller but are not part of the event.
        cuerpo = {{"id", inventario_id},
                  {"contados", cierre.contados},
                  {"conDiferencia", cierre.conDiferencia},
                  {"valorFaltante", cierre.valorFaltante},
                  {"valorSobrante", cierre.valorSobrante}};
    } catch (const nlohmann::json::exception& e) {
        return fallo(texto_error_json(e));
    }
    POS_PROPAGAR(almacen::encolar_evento(base, "inventario.cerrado", 1, terminal, instante, cuerpo));
    return cierre;
}

}  // namespace

// Does not look for an open count first: the insert itself finds out, which leaves no gap between
// asking and writing.
Resultado<std::string> iniciar_inventario(almacen::Base& base, std::string_view terminal, std::string_view alcance,
                                          std::string_view instante) {
    if (alcance != "general" && alcance != "criticos") return fallo("Alcance de inventario desconocido");
    std::string id = nuevo_uuid_v7();
    auto r = base.ejecutar("INSERT INTO inventarios (id, terminal, alcance, creado_en, usuario_id)"
                           " VALUES (?1, ?2, ?3, ?4, (SELECT usuario_id FROM temp.sesion))",
                           id, terminal, alcance, instante);
    if (!r) {
        // Only the index that allows one open count means that one is open; a locked or
        // damaged file answers in its own words.
        if (r.error() == kSegundaAbierta) return fallo("Ya hay una toma de inventario abierta: termínala primero");
        return r.error_obj();
    }
    return id;
}

// No open count is an empty answer, not a failure. A product counted again gets a new contado_en
// and so moves to the top, although its rowid stays.
Resultado<std::optional<InventarioAbierto>> inventario_abierto(almacen::Base& base) {
    POS_ASIGNAR(auto cabecera, (base.fila_opcional<std::string, std::string, std::string>(
                                   "SELECT id, alcance, creado_en FROM inventarios WHERE cerrado_en IS NULL")));
    if (!cabecera) return std::optional<InventarioAbierto>{};
    InventarioAbierto abierto;
    std::tie(abierto.id, abierto.alcance, abierto.creadoEn) = std::move(*cabecera);
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::string, std::string, std::int64_t, std::int64_t, std::string>(
                                "SELECT c.producto_id, p.codigo, p.nombre, c.stock_al_contar, c.contado, p.unidad"
                                " FROM inventario_conteos c JOIN productos p ON p.id = c.producto_id"
                                " WHERE c.inventario_id = ?1 ORDER BY c.contado_en DESC, c.rowid DESC",
                                abierto.id)));
    abierto.conteos.reserve(filas.size());
    for (auto& [producto_id, codigo, nombre, stock, contado, unidad] : filas) {
        abierto.conteos.push_back(ConteoInventario{std::move(producto_id), std::move(codigo), std::move(nombre), stock,
                                                   contado, std::move(unidad)});
    }
    return std::optional<InventarioAbierto>(std::move(abierto));
}

// Stock and quantity are replaced together, so the pair describes one moment. With 10 in the
// ledger and 8 found the difference is -2; after 3 sales a recount finds 5 against 7, still -2.
// Zero is a valid count, for an empty shelf.
Hecho contar_inventario(almacen::Base& base, std::string_view inventario_id, std::string_view producto_id,
                        std::int64_t contado, std::string_view instante) {
    if (contado < 0) return fallo("La cantidad contada no puede ser negativa");
    POS_ASIGNAR(const auto abierta, (base.fila_opcional<std::int64_t>(
                                        "SELECT 1 FROM inventarios WHERE id = ?1 AND cerrado_en IS NULL",
                                        inventario_id)));
    if (!abierta) return fallo(kNoAbierta);
    // The product's own rows, a pack's too: a pack's stock by its components is not what is on the shelf.
    POS_ASIGNAR(const std::int64_t stock,
                base.valor<std::int64_t>("SELECT COALESCE(SUM(cantidad), 0) FROM movimientos_stock WHERE producto_id = ?1",
                                         producto_id));
    POS_PROPAGAR(base.ejecutar("INSERT INTO inventario_conteos (inventario_id, producto_id, stock_al_contar, contado,"
                               " contado_en) VALUES (?1, ?2, ?3, ?4, ?5)"
                               " ON CONFLICT (inventario_id, producto_id) DO UPDATE SET"
                               " stock_al_contar = excluded.stock_al_contar, contado = excluded.contado,"
                               " contado_en = excluded.contado_en",
                               inventario_id, producto_id, stock, contado, instante));
    return {};
}

// The transaction is what lets escribir_cierre refuse after it has written adjustments.
Resultado<CierreInventario> cerrar_inventario(almacen::Base& base, std::string_view terminal,
                                              std::string_view inventario_id, std::string_view instante) {
    return almacen::transaccion(base, [&] { return escribir_cierre(base, terminal, inventario_id, instante); });
}

Resultado<std::int64_t> costo_faltantes(almacen::Base& base, std::string_view desde, std::string_view hasta) {
    POS_ASIGNAR(const auto rango, almacen::rango_dias_locales(base, desde, hasta));
    // An open count has no cerrado_en, so it never falls in a range.
    return base.valor<std::int64_t>(
        "SELECT COALESCE(-SUM(c.ajuste_costo), 0) FROM inventarios i"
        " JOIN inventario_conteos c ON c.inventario_id = i.id"
        " WHERE c.ajuste_costo < 0 AND i.cerrado_en >= ?1 AND i.cerrado_en < ?2",
        rango.desde, rango.hasta);
}

}  // namespace pos
