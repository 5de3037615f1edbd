/*
 * Records stock lost without a sale as one document whose lines lower the ledger and use up cost
 * layers, then reads those rows back for lists and totals. Registering runs its checks first and
 * opens the transaction only when they pass. Inside it the header goes in before the lines, and
 * the event is queued last because its body carries the total the lines produced. A line's cost
 * may be unknown: it is stored as null and left out of the sums. The later queries add up the
 * stored line costs instead of valuing the layers again.
 */
#include "inventario/mermas.hpp"

#include <tuple>

#include <nlohmann/json.hpp>

#include "almacen/bandeja.hpp"
#include "almacen/dias_locales.hpp"
#include "catalogo/packs.hpp"
#include "json_texto.hpp"
#include "uuid.hpp"
#include "ventas/costos.hpp"

namespace pos {
namespace {

// The match is exact, case included: "robo" passes and "Robo" is refused.
bool motivo_conocido(const std::string& motivo) {
    for (const char* m : {"vencido", "danado", "robo", "consumo_interno", "otro"}) {
        if (motivo == m) return true;
    }
    return false;
}

// Every check before anything is written, in the order its refusals are answered.
Hecho validar_merma(almacen::Base& base, const Merma& merma) {
    if (!motivo_conocido(merma.motivo)) return fallo("Motivo de merma desconocido");
    if (merma.lineas.empty()) return fallo("La merma necesita productos con cantidad");
    for (const LineaMerma& linea : merma.lineas) {
        if (linea.cantidad < 1) return fallo("La merma necesita productos con cantidad");
    }
    // A second pass, so a zero quantity on the last line is answered before a pack on the first,
    // and no product is looked up while a quantity is still wrong.
    for (const LineaMerma& linea : merma.lineas) {
        POS_ASIGNAR(const bool pack, es_pack(base, linea.productoId));
        if (pack) return fallo("Los packs no tienen stock propio: registra la merma de sus componentes");
    }
    return {};
}

// Must run inside a transaction: a refusal midway leaves earlier rows for the caller's transaction
// to undo.
Resultado<std::int64_t> escribir_merma(almacen::Base& base, const Merma& merma) {
    POS_PROPAGAR(base.ejecutar("INSERT INTO mermas (id, terminal, motivo, nota, creada_en, usuario_id)"
                               " VALUES (?1, ?2, ?3, ?4, ?5, (SELECT usuario_id FROM temp.sesion))",
                               merma.id, merma.terminal, merma.motivo, merma.nota, merma.creadaEn));
    std::int64_t total = 0;
    for (const LineaMerma& linea : merma.lineas) {
        // The layers are used up under the line's own id, and the cost that comes back is stored
        // in that same line.
        POS_ASIGNAR(const auto costo, consumir_capas(base, linea.id, linea.productoId, linea.cantidad, linea.lote,
                                                     linea.ubicacion));
        // An unknown product is refused here, by the reference to productos.
        POS_PROPAGAR(base.ejecutar("INSERT INTO merma_lineas (id, merma_id, producto_id, cantidad, costo, lote, ubicacion)"
                                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                                   linea.id, merma.id, linea.productoId, linea.cantidad, costo, linea.lote,
                                   linea.ubicacion));
        // Stock is the sum of cantidad in this table, so a loss of 3 units is written as -3.
        POS_PROPAGAR(base.ejecutar("INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion,"
                                   " documento_id, ocurrido_en) VALUES (?1, ?2, ?3, 'merma', ?4, ?5, ?6, ?7)",
                                   nuevo_uuid_v7(), linea.productoId, -linea.cantidad, linea.lote, linea.ubicacion,
                                   merma.id, merma.creadaEn));
        // Lines costing 1200, unknown and 800 answer 2000; a sum past 64 bits refuses the whole
        // document.
        if (costo && __builtin_add_overflow(total, *costo, &total)) return fallo(kCostoFueraDeRango);
    }

    nlohmann::json cuerpo;
    // An exception of the JSON library becomes an ordinary refusal here, so the caller has one
    // kind of failure to handle.
    try {
        cuerpo = registros::a_json(merma);
        cuerpo["costo"] = total;
    } catch (const nlohmann::json::exception& e) {
        return fallo(texto_error_json(e));
    }
    POS_PROPAGAR(almacen::encolar_evento(base, "merma.registrada", 1, merma.terminal, merma.creadaEn, cuerpo));
    return total;
}

}  // namespace

Resultado<std::int64_t> registrar_merma(almacen::Base& base, const Merma& merma) {
    POS_PROPAGAR(validar_merma(base, merma));
    return almacen::transaccion(base, [&] { return escribir_merma(base, merma); });
}

// The newest documents first, each summed on its own lines: the work follows `limite`, not
// the length of the history. A document always has lines; one without would not be listed.
Resultado<std::vector<MermaReciente>> mermas_recientes(almacen::Base& base, std::int64_t limite) {
    // The rowid orders documents that share a creada_en. A cost of 0 can also mean that no line
    // had a known cost.
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::string, std::int64_t, std::int64_t, std::int64_t,
                                        std::string>(
                                "SELECT m.id, m.motivo,"
                                " (SELECT COUNT(*) FROM merma_lineas l WHERE l.merma_id = m.id),"
                                " (SELECT COALESCE(SUM(l.cantidad), 0) FROM merma_lineas l WHERE l.merma_id = m.id),"
                                " (SELECT COALESCE(SUM(l.costo), 0) FROM merma_lineas l WHERE l.merma_id = m.id),"
                                " m.creada_en FROM mermas m"
                                " WHERE EXISTS (SELECT 1 FROM merma_lineas l WHERE l.merma_id = m.id)"
                                " ORDER BY m.creada_en DESC, m.rowid DESC LIMIT ?1",
                                limite)));
    std::vector<MermaReciente> mermas;
    mermas.reserve(filas.size());
    for (auto& [id, motivo, productos, unidades, costo, creada_en] : filas) {
        mermas.push_back(MermaReciente{std::move(id), std::move(motivo), productos, unidades, costo,
                                       std::move(creada_en)});
    }
    return mermas;
}

Resultado<std::int64_t> costo_mermas(almacen::Base& base, std::string_view desde, std::string_view hasta) {
    POS_ASIGNAR(const auto rango, almacen::rango_dias_locales(base, desde, hasta));
    // The upper bound is excluded, so a document stamped exactly at rango.hasta is left to the
    // following range and is not counted twice.
    return base.valor<std::int64_t>(
        "SELECT COALESCE(SUM(l.costo), 0) FROM mermas m JOIN merma_lineas l ON l.merma_id = m.id"
        " WHERE m.creada_en >= ?1 AND m.creada_en < ?2",
        rango.desde, rango.hasta);
}

}  // namespace pos
