/*
 * Keeps a terminal's cash shifts: opens them, sums what the drawer should hold, records cash put
 * in or taken out, and closes a shift against a count. The open shift is the row of turnos with no
 * cerrado_en, looked up afresh by each operation, so nothing is held in memory between calls.
 * Summary, movement and close all rest on the same totals, so they agree on the expected cash.
 * Movements and closes also queue an event beside their rows. Closing opens the next shift at
 * once, with the fund left for it.
 */
#include "ventas/caja.hpp"

#include <limits>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "almacen/bandeja.hpp"
#include "texto.hpp"
#include "uuid.hpp"
#include "ventas/costos.hpp"

namespace pos {
namespace {

// Whether a sum worked out in 128 bits still fits a 64-bit amount, both limits included.
bool cabe(__int128 v) {
    return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

}  // namespace

// Numbers run per terminal and count closed shifts too: a terminal's first shift gets 1, and after
// shift 7 comes 8. The fund is stored as given, without a check here.
Resultado<std::string> abrir_turno(almacen::Base& base, std::string_view terminal, std::int64_t fondo_inicial,
                                   std::string_view abierto_en) {
    std::string id = nuevo_uuid_v7();
    // The number is taken inside the INSERT itself; the unique index guards the open shift.
    POS_PROPAGAR(base.ejecutar("INSERT INTO turnos (id, terminal, numero, abierto_en, fondo_inicial)"
                               " VALUES (?1, ?2, (SELECT COALESCE(MAX(numero), 0) + 1 FROM turnos WHERE terminal = ?2),"
                               " ?3, ?4)",
                               id, terminal, abierto_en, fondo_inicial));
    return id;
}

// An empty optional means that no shift is open, which is not a failure; a failed query comes back
// as the error.
Resultado<std::optional<Turno>> turno_abierto(almacen::Base& base, std::string_view terminal) {
    POS_ASIGNAR(auto fila, (base.fila_opcional<std::string, std::int64_t, std::string, std::int64_t>(
                               "SELECT id, numero, abierto_en, fondo_inicial FROM turnos"
                               " WHERE terminal = ?1 AND cerrado_en IS NULL LIMIT 1",
                               terminal)));
    if (!fila) return std::optional<Turno>{};
    auto& [id, numero, abierto_en, fondo] = *fila;
    return std::optional<Turno>(Turno{std::move(id), numero, std::move(abierto_en), fondo});
}

// A shift opened this way starts with a fund of 0, since nobody has declared one. The lookup and
// the insert are separate statements, and no transaction is begun here.
Resultado<std::string> turno_abierto_o_nuevo(almacen::Base& base, std::string_view terminal,
                                             std::string_view instante) {
    POS_ASIGNAR(auto turno, turno_abierto(base, terminal));
    if (turno) return std::move(turno->id);
    return abrir_turno(base, terminal, 0, instante);
}

// Works from the shift's id alone for its queries, so it does not require the shift to be open.
// Number, opening time and fund are copied from `turno`, not read again.
Resultado<ResumenTurno> totales_turno(almacen::Base& base, const Turno& turno) {
    ResumenTurno r;
    r.turnoId = turno.id;
    r.numero = turno.numero;
    r.abiertoEn = turno.abierto_en;
    r.fondoInicial = turno.fondo_inicial;

    // Counts only rows of type 'venta', while the payment totals below take in the shift's rows of
    // any type.
    POS_ASIGNAR(r.ventas, base.valor<std::int64_t>(
                              "SELECT COUNT(*) FROM ventas WHERE turno_id = ?1 AND tipo = 'venta'", turno.id));

    // Returns take part with their negative payments.
    POS_ASIGNAR(auto medios, (base.filas<std::string, std::int64_t>(
                                 "SELECT p.medio, SUM(p.total_cobrado) FROM venta_pagos p"
                                 " JOIN ventas v ON v.id = p.venta_id WHERE v.turno_id = ?1"
                                 " GROUP BY p.medio ORDER BY p.medio",
                                 turno.id)));
    // Stays 0 when the shift has no cash payment, as the grouping then yields no such row. Each
    // medium comes once, so the loop can assign rather than add.
    std::int64_t efectivo = 0;
    for (auto& [medio, total] : medios) {
        // Only this exact text is cash; "fiado" and every other medium are not.
        if (medio == "efectivo") efectivo = total;
        // The text is moved away here, so the comparison with "efectivo" has to come first.
        r.porMedio.push_back(TotalPorMedio{std::move(medio), total});
    }

    // SUM over no matching rows is NULL; COALESCE turns it into 0 for a shift without movements.
    POS_ASIGNAR(std::tie(r.entradas, r.salidas),
                (base.fila<std::int64_t, std::int64_t>(
                    "SELECT COALESCE(SUM(CASE WHEN tipo = 'entrada' THEN monto END), 0),"
                    " COALESCE(SUM(CASE WHEN tipo = 'salida' THEN monto END), 0)"
                    " FROM movimientos_caja WHERE turno_id = ?1",
                    turno.id)));

    // With a fund of 10000, cash payments of 25000, 2000 put in and 5000 taken out, 32000 is
    // expected. The first operand is widened so that the whole chain is reckoned in 128 bits and
    // checked once at the end.
    const __int128 esperado = static_cast<__int128>(turno.fondo_inicial) + efectivo + r.entradas - r.salidas;
    if (esperado > std::numeric_limits<std::int64_t>::max() || esperado < std::numeric_limits<std::int64_t>::min()) {
        // The same words SQLite uses when one of the sums above leaves 64 bits.
        return fallo("integer overflow");
    }
    r.efectivoEsperado = static_cast<std::int64_t>(esperado);
    return r;
}

Resultado<std::optional<ResumenTurno>> resumen_turno(almacen::Base& base, std::string_view terminal) {
    POS_ASIGNAR(const auto turno, turno_abierto(base, terminal));
    if (!turno) return std::optional<ResumenTurno>{};
    POS_ASIGNAR(auto resumen, totales_turno(base, *turno));
    return std::optional<ResumenTurno>(std::move(resumen));
}

// Type, amount and reason are taken as already checked. It begins no transaction itself, so a
// caller that needs the row and its event to stand together must provide one.
Hecho anotar_movimiento_caja(almacen::Base& base, std::string_view terminal, const MovimientoCaja& movimiento,
                             std::string_view instante) {
    POS_ASIGNAR(const auto abierto, turno_abierto(base, terminal));
    std::string turno_id;
    if (abierto) {
        // Refused while the shift's cash sums would leave 64 bits: that shift could never be
        // summed or closed again, and its ledger is append-only.
        POS_ASIGNAR(const ResumenTurno totales, totales_turno(base, *abierto));
        const __int128 signo = movimiento.tipo == "salida" ? -1 : 1;
        // The totals do not hold the new movement yet, so it is added by hand. Taking out 3000
        // with 5000 already out and 32000 expected gives a sum of 8000 and an expected 29000; both
        // must fit.
        const __int128 suma = static_cast<__int128>(movimiento.tipo == "salida" ? totales.salidas : totales.entradas) +
                              movimiento.monto;
        const __int128 esperado = static_cast<__int128>(totales.efectivoEsperado) + signo * movimiento.monto;
        if (!cabe(suma) || !cabe(esperado)) return fallo(kCostoFueraDeRango);
        turno_id = abierto->id;
    } else {
        // No sums to check here: the new shift has a fund of 0 and no other movement.
        POS_ASIGNAR(turno_id, abrir_turno(base, terminal, 0, instante));
    }
    const std::string id = nuevo_uuid_v7();
    const std::string motivo(recortar_espacios(movimiento.motivo));
    // The user comes from the connection's session table; if that holds no row, the subquery gives
    // NULL.
    POS_PROPAGAR(base.ejecutar("INSERT INTO movimientos_caja (id, turno_id, terminal, tipo, monto, motivo, creado_en,"
                               " usuario_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, (SELECT usuario_id FROM temp.sesion))",
                               id, turno_id, terminal, movimiento.tipo, movimiento.monto, motivo, instante));
    const nlohmann::json cuerpo = {
        {"id", id}, {"turnoId", turno_id}, {"tipo", movimiento.tipo}, {"monto", movimiento.monto}, {"motivo", motivo}};
    return almacen::encolar_evento(base, "caja.movimiento", 1, terminal, instante, cuerpo);
}

// The checks come before the transaction, so a refused movement opens no shift and writes nothing.
Hecho registrar_movimiento_caja(almacen::Base& base, std::string_view terminal, const MovimientoCaja& movimiento,
                                std::string_view instante) {
    if (movimiento.tipo != "entrada" && movimiento.tipo != "salida") {
        return fallo("El movimiento debe ser entrada o salida");
    }
    if (movimiento.monto < 1) return fallo("El monto debe ser mayor que cero");
    // Measured after trimming, as the reason is stored, so blanks around a short one do not help
    // it pass.
    if (contar_caracteres(recortar_espacios(movimiento.motivo)) < 3) return fallo("Falta el motivo");
    return almacen::transaccion(base, [&] { return anotar_movimiento_caja(base, terminal, movimiento, instante); });
}

Resultado<CierreTurno> cerrar_turno(almacen::Base& base, std::string_view terminal,
                                    const std::vector<Conteo>& conteo, std::int64_t fondo_siguiente,
                                    std::string_view instante) {
    // A count whose total leaves 64 bits is as invalid as a negative one.
    std::int64_t contado = 0;
    for (const Conteo& linea : conteo) {
        std::int64_t parcial = 0;
        // The order matters: the product must have fitted before it is added. Three of 20000 and
        // five of 1000 make 65000. A quantity of 0 is valid, a value of 0 is not.
        if (linea.valor < 1 || linea.cantidad < 0 || __builtin_mul_overflow(linea.valor, linea.cantidad, &parcial) ||
            __builtin_add_overflow(contado, parcial, &contado)) {
            return fallo("El conteo tiene cantidades inválidas");
        }
    }
    if (fondo_siguiente < 0) return fallo("El fondo para el próximo turno debe ser un monto positivo");
    // The fund stays in the drawer out of the counted cash. An empty count totals 0 and so admits
    // only a fund of 0.
    if (fondo_siguiente > contado) return fallo("El fondo para el próximo turno no puede ser mayor que lo contado");

    // The shift is read inside the transaction that closes it, so the totals and the writes refer
    // to the same state.
    return almacen::transaccion(base, [&]() -> Resultado<CierreTurno> {
        POS_ASIGNAR(const auto turno, turno_abierto(base, terminal));
        if (!turno) return fallo("No hay un turno abierto en esta caja");
        POS_ASIGNAR(const ResumenTurno totales, totales_turno(base, *turno));
        std::int64_t diferencia = 0;
        // Positive when there is more cash than expected, negative when some is lacking: 65000
        // counted against 64000 gives 1000.
        if (__builtin_sub_overflow(contado, totales.efectivoEsperado, &diferencia)) {
            return fallo("El conteo tiene cantidades inválidas");
        }

        const std::string arqueo_id = nuevo_uuid_v7();
        POS_PROPAGAR(base.ejecutar("INSERT INTO arqueos (id, turno_id, efectivo_esperado, efectivo_contado, diferencia,"
                                   " fondo_siguiente, creado_en, usuario_id)"
                                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, (SELECT usuario_id FROM temp.sesion))",
                                   arqueo_id, turno->id, totales.efectivoEsperado, contado, diferencia,
                                   fondo_siguiente, instante));
        // Lines counted 0 are neither stored nor sent: the detail and the event list the same lines.
        nlohmann::json lineas = nlohmann::json::array();
        for (const Conteo& linea : conteo) {
            if (linea.cantidad == 0) continue;
            POS_PROPAGAR(base.ejecutar("INSERT INTO arqueo_detalle (arqueo_id, valor, cantidad) VALUES (?1, ?2, ?3)",
                                       arqueo_id, linea.valor, linea.cantidad));
            lineas.push_back({{"valor", linea.valor}, {"cantidad", linea.cantidad}});
        }
        // Must precede the opening of the next shift, because the unique index admits one open
        // shift per terminal.
        POS_PROPAGAR(base.ejecutar("UPDATE turnos SET cerrado_en = ?1 WHERE id = ?2", instante, turno->id));
        POS_PROPAGAR(abrir_turno(base, terminal, fondo_siguiente, instante));

        nlohmann::json por_medio = nlohmann::json::array();
        for (const TotalPorMedio& m : totales.porMedio) por_medio.push_back({{"medio", m.medio}, {"total", m.total}});
        const nlohmann::json cuerpo = {
            {"abiertoEn", turno->abierto_en},       {"cerradoEn", instante},
            {"conteo", std::move(lineas)},          {"diferencia", diferencia},
            {"efectivoContado", contado},           {"efectivoEsperado", totales.efectivoEsperado},
            {"entradas", totales.entradas},         {"fondoInicial", turno->fondo_inicial},
            {"fondoSiguiente", fondo_siguiente},    {"numero", turno->numero},
            {"porMedio", std::move(por_medio)},     {"salidas", totales.salidas},
            {"turnoId", turno->id},                 {"ventas", totales.ventas},
        };
        POS_PROPAGAR(almacen::encolar_evento(base, "turno.cerrado", 1, terminal, instante, cuerpo));
        // Describes the shift just closed; the id of the new one is not returned, and
        // turno_abierto finds it.
        return CierreTurno{turno->id, turno->numero, totales.efectivoEsperado, contado, diferencia, fondo_siguiente};
    });
}

}  // namespace pos
