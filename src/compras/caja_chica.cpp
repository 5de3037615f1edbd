/*
 * Keeps the petty cash fund as a ledger of rows and derives its balance by summing them.
 * `operar_caja_chica` is the entry for a user's operation: it validates, then in one transaction
 * checks the balance or the income limit, writes the row through `movimiento_caja_chica`, and
 * queues the event. A top-up also writes the matching withdrawal from the till. The helpers open
 * no transaction of their own, so a check and the write that relies on it must be wrapped by the
 * caller.
 */
#include "compras/caja_chica.hpp"

#include <limits>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "almacen/bandeja.hpp"
#include "almacen/dias_locales.hpp"
#include "json_texto.hpp"
#include "texto.hpp"
#include "uuid.hpp"
#include "ventas/caja.hpp"
#include "ventas/costos.hpp"

namespace pos {
namespace {

// Totals over the whole ledger, both zero or more; the direction of the money lies in the field,
// not in a sign.
struct Fondo {
    std::int64_t ingresos = 0;
    std::int64_t egresos = 0;
};

// Summed apart: as long as all income ever received fits 64 bits, neither sum can overflow.
Resultado<Fondo> sumar_fondo(almacen::Base& base) {
    // A CASE without ELSE gives NULL, which SUM skips, and COALESCE turns the NULL of an empty
    // ledger into 0. Rows of income 500, income 200 and expense 150 give 700 and 150.
    POS_ASIGNAR(const auto fila, (base.fila<std::int64_t, std::int64_t>(
                                     "SELECT COALESCE(SUM(CASE WHEN tipo = 'ingreso' THEN monto END), 0),"
                                     " COALESCE(SUM(CASE WHEN tipo <> 'ingreso' THEN monto END), 0) FROM caja_chica")));
    return Fondo{std::get<0>(fila), std::get<1>(fila)};
}

// Money into the fund. Refused when the fund's income would leave 64 bits: the ledger could
// then never be summed again, and it can never be mended.
Hecho ingreso_al_fondo(almacen::Base& base, std::int64_t monto, std::string_view motivo, std::string_view instante) {
    POS_ASIGNAR(const Fondo fondo, sumar_fondo(base));
    std::int64_t total = 0;
    // Income is tested, not the balance, because spending never lowers the income sum. With
    // 9223372036854775800 received so far, 7 more is accepted and 8 is refused.
    if (__builtin_add_overflow(fondo.ingresos, monto, &total)) return fallo(kCostoFueraDeRango);
    POS_PROPAGAR(movimiento_caja_chica(base, "ingreso", monto, "reposicion", motivo, std::nullopt, instante));
    return {};
}

// Exact match only. "proveedor" and "reposicion" are absent, so a user's expense cannot pass for a
// supplier payment or a top-up.
bool es_categoria_gasto(const std::optional<std::string>& categoria) {
    if (!categoria) return false;
    for (const char* c : {"arriendo", "servicios", "sueldos", "transporte", "otros"}) {
        if (*categoria == c) return true;
    }
    return false;
}

}  // namespace

Resultado<std::int64_t> saldo_caja_chica(almacen::Base& base) {
    POS_ASIGNAR(const Fondo fondo, sumar_fondo(base));
    // Cannot overflow, as both totals are zero or more: 700 less 150 gives 550.
    return fondo.ingresos - fondo.egresos;
}

Resultado<std::string> movimiento_caja_chica(almacen::Base& base, std::string_view tipo, std::int64_t monto,
                                             std::string_view categoria, std::string_view motivo,
                                             std::optional<std::string_view> documento_id,
                                             std::string_view instante) {
    std::string id = nuevo_uuid_v7();
    // The user is read from the connection's temporary session table within the insert itself; if
    // that table is empty, the subquery gives NULL.
    POS_PROPAGAR(base.ejecutar("INSERT INTO caja_chica (id, tipo, monto, categoria, motivo, documento_id, ocurrido_en,"
                               " usuario_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, (SELECT usuario_id FROM temp.sesion))",
                               id, tipo, monto, categoria, motivo, documento_id, instante));
    return id;
}

Resultado<std::int64_t> gastos_caja_chica(almacen::Base& base, std::string_view desde, std::string_view hasta) {
    POS_ASIGNAR(const auto rango, almacen::rango_dias_locales(base, desde, hasta));
    // The end is exclusive, so a row exactly on the boundary between two periods is counted once,
    // in the later one.
    return base.valor<std::int64_t>(
        "SELECT COALESCE(SUM(monto), 0) FROM caja_chica WHERE tipo = 'egreso' AND categoria <> 'proveedor'"
        " AND ocurrido_en >= ?1 AND ocurrido_en < ?2",
        rango.desde, rango.hasta);
}

Resultado<EstadoCajaChica> estado_caja_chica(almacen::Base& base, std::int64_t limite) {
    // Rows of the same instant are ordered by id, which keeps the list stable; version 7 ids begin
    // with their creation time, so the newer tends to come first.
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::string, std::int64_t, std::string, std::string, std::string>(
                                "SELECT id, tipo, monto, categoria, motivo, ocurrido_en FROM caja_chica"
                                " ORDER BY ocurrido_en DESC, id DESC LIMIT ?1",
                                limite)));
    EstadoCajaChica estado;
    estado.movimientos.reserve(filas.size());
    for (auto& [id, tipo, monto, categoria, motivo, ocurrido_en] : filas) {
        estado.movimientos.push_back(MovimientoCajaChica{std::move(id), std::move(tipo), monto, std::move(categoria),
                                                         std::move(motivo), std::move(ocurrido_en)});
    }
    // Summed over the whole ledger, not the rows listed: a limit of 1 on the rows 500, 200 and
    // -150 still answers 550.
    POS_ASIGNAR(estado.saldo, saldo_caja_chica(base));
    return estado;
}

Hecho operar_caja_chica(almacen::Base& base, std::string_view terminal, const OperacionCajaChica& operacion,
                        std::string_view instante) {
    if (operacion.monto < 1) return fallo("El monto debe ser mayor que cero");
    const std::string motivo(recortar_espacios(operacion.motivo));
    // Counted after trimming, so "  ok  " has two characters and is refused.
    if (contar_caracteres(motivo) < 3) return fallo("Falta el motivo");

    return almacen::transaccion(base, [&]() -> Hecho {
        if (operacion.accion == "gasto") {
            if (!es_categoria_gasto(operacion.categoria)) return fallo("Elige la categoría del gasto");
            // Read inside the transaction that writes the expense. Spending the exact balance is
            // allowed: with 500 in the fund, 500 passes and 501 is refused.
            POS_ASIGNAR(const std::int64_t saldo, saldo_caja_chica(base));
            if (saldo < operacion.monto) return fallo("La caja chica no tiene saldo suficiente");
            POS_PROPAGAR(movimiento_caja_chica(base, "egreso", operacion.monto, *operacion.categoria, motivo,
                                               std::nullopt, instante));
        } else if (operacion.accion == "ingreso_externo") {
            POS_PROPAGAR(ingreso_al_fondo(base, operacion.monto, motivo, instante));
        } else if (operacion.accion == "reponer_desde_caja") {
            // The till gives the money first; if that is refused, the fund receives nothing. Both
            // rows carry the same amount, but only the till's reason gets the prefix.
            POS_PROPAGAR(anotar_movimiento_caja(base, terminal,
                                                MovimientoCaja{"salida", operacion.monto, "Reposición de caja chica: " + motivo},
                                                instante));
            POS_PROPAGAR(ingreso_al_fondo(base, operacion.monto, motivo, instante));
        } else {
            return fallo("Operación desconocida");
        }

        // The record as received: the reason untrimmed, the category of a top-up too.
        nlohmann::json cuerpo;
        // The exception is turned into a failure here, so it leaves the transaction by the same
        // path as the other refusals.
        try {
            cuerpo = registros::a_json(operacion);
        } catch (const nlohmann::json::exception& e) {
            return fallo(texto_error_json(e));
        }
        // Last step, and its result is the transaction's: if the event cannot be queued, the
        // movement is not kept either.
        return almacen::encolar_evento(base, "caja_chica.movimiento", 1, terminal, instante, cuerpo);
    });
}

}  // namespace pos
