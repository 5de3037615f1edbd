#include "compras/cuentas_por_pagar.hpp"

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
constexpr std::string_view kOrden = " ORDER BY d.vence_en IS NULL, d.vence_en, d.creada_en, d.orden";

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
    if (deudas.empty()) return fallo("Esa compra no tiene saldo por pagar");
    const CuentaPorPagar& deuda = deudas.front();
    if (pago.monto > deuda.saldo) return fallo("El pago supera el saldo (" + std::to_string(deuda.saldo) + ")");

    POS_PROPAGAR(base.ejecutar("INSERT INTO pagos_proveedor (id, compra_id, monto, origen, nota, pagado_en, usuario_id)"
                               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, (SELECT usuario_id FROM temp.sesion))",
                               pago.id, pago.compraId, pago.monto, pago.origen, pago.nota, instante));

    std::string motivo = "Pago a " + deuda.proveedor;
    if (deuda.folioDocumento) motivo += " (" + deuda.tipoDocumento + " " + *deuda.folioDocumento + ")";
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
    return leer_deudas(base, todas);
}

Hecho pagar_proveedor(almacen::Base& base, std::string_view terminal, const PagoProveedor& pago,
                      std::string_view instante) {
    if (pago.origen != "caja" && pago.origen != "caja_chica" && pago.origen != "transferencia") {
        return fallo("Origen del pago desconocido");
    }
    if (pago.monto < 1) return fallo("El monto debe ser mayor que cero");
    return almacen::transaccion(base, [&] { return escribir_pago(base, terminal, pago, instante); });
}

}  // namespace pos
