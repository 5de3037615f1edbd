#include "ventas/caja.hpp"

#include <limits>
#include <tuple>
#include <vector>

#include "uuid.hpp"

namespace pos {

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

Resultado<std::optional<Turno>> turno_abierto(almacen::Base& base, std::string_view terminal) {
    POS_ASIGNAR(auto fila, (base.fila_opcional<std::string, std::int64_t, std::string, std::int64_t>(
                               "SELECT id, numero, abierto_en, fondo_inicial FROM turnos"
                               " WHERE terminal = ?1 AND cerrado_en IS NULL LIMIT 1",
                               terminal)));
    if (!fila) return std::optional<Turno>{};
    auto& [id, numero, abierto_en, fondo] = *fila;
    return std::optional<Turno>(Turno{std::move(id), numero, std::move(abierto_en), fondo});
}

Resultado<std::string> turno_abierto_o_nuevo(almacen::Base& base, std::string_view terminal,
                                             std::string_view instante) {
    POS_ASIGNAR(auto turno, turno_abierto(base, terminal));
    if (turno) return std::move(turno->id);
    return abrir_turno(base, terminal, 0, instante);
}

Resultado<ResumenTurno> totales_turno(almacen::Base& base, const Turno& turno) {
    ResumenTurno r;
    r.turnoId = turno.id;
    r.numero = turno.numero;
    r.abiertoEn = turno.abierto_en;
    r.fondoInicial = turno.fondo_inicial;

    POS_ASIGNAR(r.ventas, base.valor<std::int64_t>(
                              "SELECT COUNT(*) FROM ventas WHERE turno_id = ?1 AND tipo = 'venta'", turno.id));

    // Returns take part with their negative payments.
    POS_ASIGNAR(auto medios, (base.filas<std::string, std::int64_t>(
                                 "SELECT p.medio, SUM(p.total_cobrado) FROM venta_pagos p"
                                 " JOIN ventas v ON v.id = p.venta_id WHERE v.turno_id = ?1"
                                 " GROUP BY p.medio ORDER BY p.medio",
                                 turno.id)));
    std::int64_t efectivo = 0;
    for (auto& [medio, total] : medios) {
        // Only this exact text is cash; "fiado" and every other medium are not.
        if (medio == "efectivo") efectivo = total;
        r.porMedio.push_back(TotalPorMedio{std::move(medio), total});
    }

    POS_ASIGNAR(std::tie(r.entradas, r.salidas),
                (base.fila<std::int64_t, std::int64_t>(
                    "SELECT COALESCE(SUM(CASE WHEN tipo = 'entrada' THEN monto END), 0),"
                    " COALESCE(SUM(CASE WHEN tipo = 'salida' THEN monto END), 0)"
                    " FROM movimientos_caja WHERE turno_id = ?1",
                    turno.id)));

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

}  // namespace pos
