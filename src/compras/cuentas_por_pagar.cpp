/*
 * Works out what is owed on credit purchases and records payments against them. No balance is
 * stored: a debt is the purchase's total less the sum of its payments, worked out on each read.
 * cuentas_por_pagar asks CotaDeudas for a rowid to start from and, when there is none, reads the
 * debts of the whole table with the same result. pagar_proveedor reads its one debt afresh inside
 * the transaction, without the memo.
 */
#include "compras/cuentas_por_pagar.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "almacen/bandeja.hpp"
#include "compras/caja_chica.hpp"
#include "json_texto.hpp"
#include "ventas/caja.hpp"

namespace pos {
namespace {

// Payments never exceed what is owed, so the paid sum stays within the purchase's total.
constexpr std::string_view kDeudas =
    "WITH deudas AS (SELECT c.id, c.proveedor_id, c.tipo_documento, c.folio_documento, c.total,"
    " COALESCE((SELECT SUM(g.monto) FROM pagos_proveedor g WHERE g.compra_id = c.id), 0) AS pagado,"
    " c.vence_en, c.creada_en, c.rowid AS orden FROM compras c WHERE c.pago = 'credito')"
    " SELECT d.id, p.nombre, d.tipo_documento, d.folio_documento, d.total, d.pagado, d.vence_en, d.creada_en"
    " FROM deudas d JOIN proveedores p ON p.id = d.proveedor_id WHERE d.total > d.pagado";
// SQLite sorts NULL first, so the IS NULL term, 0 for dated debts and 1 for the rest, is what
// sends those without a due date to the end. The rowid settles ties.
constexpr std::string_view kOrden = " ORDER BY d.vence_en IS NULL, d.vence_en, d.creada_en, d.orden";

// The same debts among the purchases from rowid ?1 on.
constexpr std::string_view kDeudasDesde =
    "WITH deudas AS (SELECT c.id, c.proveedor_id, c.tipo_documento, c.folio_documento, c.total,"
    " COALESCE((SELECT SUM(g.monto) FROM pagos_proveedor g WHERE g.compra_id = c.id), 0) AS pagado,"
    " c.vence_en, c.creada_en, c.rowid AS orden FROM compras c WHERE c.pago = 'credito' AND c.rowid >= ?1)"
    " SELECT d.id, p.nombre, d.tipo_documento, d.folio_documento, d.total, d.pagado, d.vence_en, d.creada_en"
    " FROM deudas d JOIN proveedores p ON p.id = d.proveedor_id WHERE d.total > d.pagado";

// The first purchase from rowid ?1 on that is still owed, or past the last one.
constexpr std::string_view kPrimeraAbierta =
    "SELECT COALESCE((SELECT MIN(c.rowid) FROM compras c WHERE c.pago = 'credito' AND c.rowid >= ?1"
    "  AND c.total > COALESCE((SELECT SUM(g.monto) FROM pagos_proveedor g WHERE g.compra_id = c.id), 0)),"
    " (SELECT COALESCE(MAX(rowid), 0) + 1 FROM compras))";

// A rowid below which every credit purchase is paid in full. Purchases and payments are
// append-only and payments are positive, so a purchase paid stays paid and the bound stays
// true as the till writes: this connection's new purchases lower it to theirs, its payments
// let the next read raise it, and any other change, a rollback or another connection's write
// drops it. The debts are then read from the bound on, not over all the years of purchases.
class CotaDeudas : public almacen::Derivado {
public:
    explicit CotaDeudas(sqlite3* db) : db_(db), version_(db) {}

    void fila_cambiada(int operacion, std::string_view tabla, std::int64_t rowid) override {
        if (!cota_ || (tabla != "compras" && tabla != "pagos_proveedor")) return;
        // An update or delete may leave a purchase below the bound owed again.
        if (operacion != SQLITE_INSERT) {
            cota_.reset();
        } else if (tabla == "compras") {
            // With the bound at 51, a purchase inserted at rowid 51 leaves it there and is still
            // covered, because the query includes the bound itself; one at 30 would lower it to
            // 30.
            cota_ = std::min(*cota_, rowid);
        } else {
            // A payment can leave the bound lower than it could be, but not wrong, so the search
            // waits for the next read.
            apretar_ = true;
        }
    }
    // The undone work may include the payment that let the bound rise past its purchase.
    void transaccion_deshecha() override { cota_.reset(); }

    // The bound, none when it cannot answer now.
    std::optional<std::int64_t> al_dia() {
        if (!almacen::lectura_estable(db_)) return std::nullopt;
        auto otra = version_.cambio();
        // A failed version check drops the bound just as a change does, but only the failure ends
        // the call; after a change the search below starts over.
        if (!otra || *otra) cota_.reset();
        if (!otra) return std::nullopt;
        if (!cota_ || apretar_) {
            auto st = almacen::preparar_una_vez(db_, st_, kPrimeraAbierta);
            // A raise starts from the old bound, since what lies below is paid: from 40, with 40
            // to 42 paid and 43 owed, it gives 43. With no bound, the smallest 64-bit value covers
            // every rowid.
            if (!st || !(*st)->ligar(1, cota_.value_or(std::numeric_limits<std::int64_t>::min()))) return cota_.reset(), std::nullopt;
            auto hay = (*st)->paso();
            auto valor = hay && *hay ? (*st)->columna<std::int64_t>(0) : Resultado<std::int64_t>(fallo(almacen::kSinFilas));
            (*st)->reiniciar();
            if (!valor) return cota_.reset(), std::nullopt;
            cota_ = *valor;
            apretar_ = false;
        }
        return cota_;
    }

    // The bound enters only if the data version can be read; otherwise the memo stays empty and
    // the next read searches for itself.
    void adoptar(std::int64_t cota) {
        cota_.reset();
        apretar_ = false;
        if (auto v = version_.cambio(); v) cota_ = cota;
    }

private:
    sqlite3* db_;
    almacen::VersionDatos version_;
    std::optional<std::int64_t> cota_;
    bool apretar_ = false;
    std::optional<almacen::Sentencia> st_;
};

// Serves queries that give the eight columns of kDeudas in that order. The balance is derived here
// and is above zero, because those queries keep only total > pagado.
template <class... A>
Resultado<std::vector<CuentaPorPagar>> leer_deudas(almacen::Base& base, std::string_view sql, const A&... args) {
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::string, std::string, std::optional<std::string>,
                                        std::int64_t, std::int64_t, std::optional<std::string>, std::string>(
                                sql, args...)));
    std::vector<CuentaPorPagar> deudas;
    deudas.reserve(filas.size());
    for (auto& [id, proveedor, tipo, folio, total, pagado, vence_en, creada_en] : filas) {
        deudas.push_back(CuentaPorPagar{std::move(id), std::move(proveedor), std::move(tipo), std::move(folio), total,
                                        pagado, total - pagado, std::move(vence_en), std::move(creada_en)});
    }
    return deudas;
}

Hecho escribir_pago(almacen::Base& base, std::string_view terminal, const PagoProveedor& pago,
                    std::string_view instante) {
    static const std::string una = std::string(kDeudas) + " AND d.id = ?1" + std::string(kOrden);
    POS_ASIGNAR(const auto deudas, leer_deudas(base, una, pago.compraId));
    // Empty for an unknown id, for a purchase not on credit and for one already paid in full.
    if (deudas.empty()) return fallo("Esa compra no tiene saldo por pagar");
    const CuentaPorPagar& deuda = deudas.front();
    // With a total of 11900 and 5000 paid the balance is 6900: a payment of 6900 closes the debt
    // and 6901 is refused.
    if (pago.monto > deuda.saldo) return fallo("El pago supera el saldo (" + std::to_string(deuda.saldo) + ")");

    POS_PROPAGAR(base.ejecutar("INSERT INTO pagos_proveedor (id, compra_id, monto, origen, nota, pagado_en, usuario_id)"
                               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, (SELECT usuario_id FROM temp.sesion))",
                               pago.id, pago.compraId, pago.monto, pago.origen, pago.nota, instante));

    std::string motivo = "Pago a " + deuda.proveedor;
    if (deuda.folioDocumento) motivo += " (" + deuda.tipoDocumento + " " + *deuda.folioDocumento + ")";
    // Petty cash must cover the payment, while the till's balance is not looked at here. A
    // transferencia takes neither branch and leaves just the payment row and the event.
    if (pago.origen == "caja_chica") {
        POS_ASIGNAR(const std::int64_t saldo, saldo_caja_chica(base));
        if (saldo < pago.monto) return fallo("La caja chica no tiene saldo suficiente");
        POS_PROPAGAR(movimiento_caja_chica(base, "egreso", pago.monto, "proveedor", motivo, deuda.compraId, instante));
    } else if (pago.origen == "caja") {
        POS_PROPAGAR(
            anotar_movimiento_caja(base, terminal, MovimientoCaja{"salida", pago.monto, std::move(motivo)}, instante));
    }

    nlohmann::json cuerpo;
    try {
        cuerpo = registros::a_json(pago);
    } catch (const nlohmann::json::exception& e) {
        return fallo(texto_error_json(e));
    }
    return almacen::encolar_evento(base, "pago_proveedor.registrado", 1, terminal, instante, cuerpo);
}

}  // namespace

Resultado<std::vector<CuentaPorPagar>> cuentas_por_pagar(almacen::Base& base) {
    static const std::string todas = std::string(kDeudas) + std::string(kOrden);
    static const std::string desde = std::string(kDeudasDesde) + std::string(kOrden);
    if (const auto cota = base.derivado<CotaDeudas>().al_dia()) return leer_deudas(base, desde, *cota);
    return leer_deudas(base, todas);
}

Resultado<almacen::Adopcion> precargar_cuentas_por_pagar(almacen::Base& otra) {
    POS_ASIGNAR(const std::int64_t cota, otra.valor<std::int64_t>(kPrimeraAbierta, std::numeric_limits<std::int64_t>::min()));
    // Only the number is captured, so the adoption does not depend on otra. The bound must be in
    // place before repetir_diario gets the memo, since fila_cambiada ignores changes while there
    // is none.
    return almacen::Adopcion([cota](almacen::Base& base) { auto& memo = base.derivado<CotaDeudas>();
        memo.adoptar(cota);
        base.repetir_diario(memo);
    });
}

Hecho pagar_proveedor(almacen::Base& base, std::string_view terminal, const PagoProveedor& pago,
                      std::string_view instante) {
    if (pago.origen != "caja" && pago.origen != "caja_chica" && pago.origen != "transferencia") {
        return fallo("Origen del pago desconocido");
    }
    // Payments of at least 1 keep the paid sum from falling, which the bound of CotaDeudas depends
    // on.
    if (pago.monto < 1) return fallo("El monto debe ser mayor que cero");
    return almacen::transaccion(base, [&] { return escribir_pago(base, terminal, pago, instante); });
}

}  // namespace pos
