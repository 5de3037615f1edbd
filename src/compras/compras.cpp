/*
 * Takes a purchase through checks that only read, then writes it inside one transaction.
 * validar_compra refuses a bad record and works out each line's cost; those costs, indexed like
 * the lines, feed the range check, the purchase lines and the cost layers, so the rounding is done
 * once. escribir_compra looks up the supplier and tests the ranges before its first insert, and
 * queues the event last, returning at the first step that fails. compras_recientes is a separate
 * read of stored purchases.
 */
#include "compras/compras.hpp"

#include <limits>
#include <map>
#include <tuple>

#include <nlohmann/json.hpp>

#include "almacen/bandeja.hpp"
#include "catalogo/packs.hpp"
#include "json_texto.hpp"
#include "uuid.hpp"
#include "ventas/caja.hpp"
#include "ventas/costos.hpp"

namespace pos {
namespace {

// Asked before a wide result is narrowed to 64 bits, since the cast itself would change a larger
// value silently.
bool cabe(__int128 v) {
    return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

// Units × unit cost, or grams at a cost per kilo rounded half up; taken wide, where the
// product of two 64-bit values always fits.
__int128 costo_linea_compra(const LineaCompra& linea, bool por_kilo) {
    const __int128 bruto = static_cast<__int128>(linea.cantidad) * linea.costoUnitario;
    // 1500 g at 999 a kilo give bruto 1498500, and (2997000 + 1000) / 2000 = 1499, so 1498.5 goes
    // up. Integer division cuts toward zero, so the formula rounds correctly only for values that
    // are not negative; validar_compra refuses the others before calling.
    return por_kilo ? (bruto * 2 + 1000) / 2000 : bruto;
}

// Every check of the record, in the order its refusals are answered; writes nothing.
// Answers each line's cost.
Resultado<std::vector<std::int64_t>> validar_compra(almacen::Base& base, const Compra& compra) {
    for (const LineaCompra& linea : compra.lineas) {
        POS_ASIGNAR(const bool pack, es_pack(base, linea.productoId));
        if (pack) return fallo("Los packs no se compran: registra la compra de sus componentes");
    }
    std::vector<bool> por_kilo;
    por_kilo.reserve(compra.lineas.size());
    for (const LineaCompra& linea : compra.lineas) {
        // Only a missing row is a missing product: a locked or damaged file answers in its own words.
        POS_ASIGNAR(const auto unidad, (base.fila_opcional<std::string>("SELECT unidad FROM productos WHERE id = ?1",
                                                                        linea.productoId)));
        if (!unidad) return fallo("Uno de los productos de la compra no existe");
        por_kilo.push_back(std::get<0>(*unidad) == "kg");
    }

    const std::string& tipo = compra.tipoDocumento;
    // Decides which total the lines must add up to: neto for factura and guia, total for the other
    // two. With neto 10000, iva 1900 and total 11900, the lines of a factura must sum to 10000 and
    // those of a boleta to 11900.
    const bool credito_fiscal = tipo == "factura" || tipo == "guia";
    if (!credito_fiscal && tipo != "boleta" && tipo != "sin_documento") return fallo("Tipo de documento desconocido");
    if (compra.pago != "caja" && compra.pago != "credito") return fallo("Forma de pago desconocida");
    // The loops above do nothing for a purchase without lines, so it is refused here; otherwise
    // one with its totals at zero would balance and be recorded.
    if (compra.lineas.empty()) return fallo("La compra no tiene productos");
    // A cost of zero is accepted, a quantity of zero is not. The rounding and the early refusal of
    // oversized costs both rely on this check having run.
    for (const LineaCompra& linea : compra.lineas) {
        if (linea.cantidad < 1 || linea.costoUnitario < 0) return fallo("Cantidades y costos deben ser positivos");
    }

    // Line costs are never negative, so one beyond 64 bits can never add up to a declared total.
    const char* no_cuadra = "Los totales de la compra no cuadran con sus líneas";
    std::vector<std::int64_t> costos;
    costos.reserve(compra.lineas.size());
    // Kept wide because line costs that each fit in 64 bits can still overflow when added.
    __int128 suma = 0;
    for (std::size_t i = 0; i < compra.lineas.size(); ++i) {
        const __int128 costo = costo_linea_compra(compra.lineas[i], por_kilo[i]);
        if (!cabe(costo)) return fallo(no_cuadra);
        costos.push_back(static_cast<std::int64_t>(costo));
        suma += costo;
    }
    const TotalesCompra& t = compra.totales;
    // neto is widened before iva is added, so totals near the 64-bit limit cannot overflow in the
    // comparison.
    if (suma != (credito_fiscal ? t.neto : t.total) || static_cast<__int128>(t.neto) + t.iva != t.total) {
        return fallo(no_cuadra);
    }
    return costos;
}

// What comes in must leave each product's stock and cost layers summable: SQLite's SUM fails
// on the first partial sum beyond 64 bits, and the ledger can never be mended.
Hecho cabe_en_existencias(almacen::Base& base, const Compra& compra, const std::vector<std::int64_t>& costos) {
    // Adds up quantity and cost per product first: two lines of one product may each fit beside
    // what is there and still be too much together.
    std::map<std::string, std::pair<__int128, __int128>> entradas;
    for (std::size_t i = 0; i < compra.lineas.size(); ++i) {
        auto& [cantidad, costo] = entradas[compra.lineas[i].productoId];
        cantidad += compra.lineas[i].cantidad;
        costo += costos[i];
    }
    for (const auto& [producto_id, entrada] : entradas) {
        // An aggregate without GROUP BY answers one row even when nothing matches, and COALESCE
        // turns its NULL into 0, so a product with no history reads as 0, 0, 0.
        POS_ASIGNAR(const auto actual, (base.fila<std::int64_t, std::int64_t, std::int64_t>(
                                           "SELECT (SELECT COALESCE(SUM(cantidad), 0) FROM movimientos_stock"
                                           " WHERE producto_id = ?1),"
                                           " COALESCE(SUM(cantidad_restante), 0), COALESCE(SUM(costo_restante), 0)"
                                           " FROM capas_costo WHERE producto_id = ?1 AND cantidad_restante > 0",
                                           producto_id)));
        const auto& [stock, en_capas, costo_capas] = actual;
        // The incoming side is 128 bits wide, so these sums are exact before cabe judges them.
        if (!cabe(stock + entrada.first) || !cabe(en_capas + entrada.first) || !cabe(costo_capas + entrada.second)) {
            return fallo(kCostoFueraDeRango);
        }
    }
    return {};
}

Hecho escribir_compra(almacen::Base& base, const Compra& compra, const std::vector<std::int64_t>& costos) {
    // As with the products: only a missing row is an unknown supplier.
    POS_ASIGNAR(const auto proveedor, (base.fila_opcional<std::string>("SELECT nombre FROM proveedores WHERE id = ?1",
                                                                       compra.proveedorId)));
    if (!proveedor) return fallo("El proveedor no existe");
    const std::string& nombre_proveedor = std::get<0>(*proveedor);
    // Runs in the same transaction as the inserts, so the sums it tests are the ones these lines
    // will be added to.
    POS_PROPAGAR(cabe_en_existencias(base, compra, costos));

    POS_PROPAGAR(base.ejecutar("INSERT INTO compras (id, terminal, proveedor_id, tipo_documento, folio_documento,"
                               " fecha_documento, neto, iva, total, pago, vence_en, creada_en, usuario_id)"
                               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12,"
                               " (SELECT usuario_id FROM temp.sesion))",
                               compra.id, compra.terminal, compra.proveedorId, compra.tipoDocumento,
                               compra.folioDocumento, compra.fechaDocumento, compra.totales.neto, compra.totales.iva,
                               compra.totales.total, compra.pago, compra.venceEn, compra.creadaEn));

    // Read once, so the lines of one purchase enter under the same costing mode.
    POS_ASIGNAR(const bool promedio, costeo_promedio(base));
    for (std::size_t i = 0; i < compra.lineas.size(); ++i) {
        const LineaCompra& linea = compra.lineas[i];
        POS_PROPAGAR(base.ejecutar("INSERT INTO compra_lineas (id, compra_id, producto_id, cantidad, costo_total, lote,"
                                   " ubicacion) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                                   linea.id, compra.id, linea.productoId, linea.cantidad, costos[i], linea.lote,
                                   linea.ubicacion));
        POS_PROPAGAR(base.ejecutar("INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion,"
                                   " documento_id, ocurrido_en) VALUES (?1, ?2, ?3, 'compra', ?4, ?5, ?6, ?7)",
                                   nuevo_uuid_v7(), linea.productoId, linea.cantidad, linea.lote, linea.ubicacion,
                                   compra.id, compra.creadaEn));
        // The layer receives the same whole line cost stored in compra_lineas, so the two agree
        // exactly. For factura and guia that cost is before iva; for the other documents it
        // includes it.
        POS_PROPAGAR(agregar_capa(base,
                                  NuevaCapa{linea.productoId, "compra", compra.id, linea.lote, linea.ubicacion,
                                            compra.creadaEn, linea.cantidad, costos[i]},
                                  promedio));
        // The unit cost as sent; of several lines of one product the last one stays.
        POS_PROPAGAR(base.ejecutar("UPDATE productos SET costo_referencia = ?2 WHERE id = ?1", linea.productoId,
                                   linea.costoUnitario));
    }

    // A purchase on credit writes nothing here: its debt is read from the compras row, by its
    // pago. What leaves the till is the full total, iva included, even when the lines add up to
    // neto.
    if (compra.pago == "caja") {
        std::string motivo = "Compra a " + nombre_proveedor;
        if (compra.folioDocumento) motivo += " (" + compra.tipoDocumento + " " + *compra.folioDocumento + ")";
        POS_PROPAGAR(anotar_movimiento_caja(base, compra.terminal, MovimientoCaja{"salida", compra.totales.total, std::move(motivo)},
                                            compra.creadaEn));
    }

    nlohmann::json cuerpo;
    // A JSON exception becomes an ordinary failure, so this step answers like the others instead
    // of unwinding through the transaction.
    try {
        cuerpo = registros::a_json(compra);
    } catch (const nlohmann::json::exception& e) {
        return fallo(texto_error_json(e));
    }
    return almacen::encolar_evento(base, "compra.registrada", 1, compra.terminal, compra.creadaEn, cuerpo);
}

}  // namespace

Hecho registrar_compra(almacen::Base& base, const Compra& compra) {
    POS_ASIGNAR(const auto costos, validar_compra(base, compra));
    return almacen::transaccion(base, [&] { return escribir_compra(base, compra, costos); });
}

// Purchases created at the same instant come with the last inserted first, by rowid.
Resultado<std::vector<CompraReciente>> compras_recientes(almacen::Base& base, std::int64_t limite) {
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::string, std::string, std::optional<std::string>,
                                        std::int64_t, std::string, std::string>(
                                "SELECT c.id, p.nombre, c.tipo_documento, c.folio_documento, c.total, c.pago,"
                                " c.creada_en FROM compras c JOIN proveedores p ON p.id = c.proveedor_id"
                                " ORDER BY c.creada_en DESC, c.rowid DESC LIMIT ?1",
                                limite)));
    std::vector<CompraReciente> compras;
    compras.reserve(filas.size());
    for (auto& [id, proveedor, tipo, folio, total, pago, creada_en] : filas) {
        compras.push_back(CompraReciente{std::move(id), std::move(proveedor), std::move(tipo), std::move(folio), total,
                                         std::move(pago), std::move(creada_en)});
    }
    return compras;
}

}  // namespace pos
