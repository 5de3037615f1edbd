#pragma once
// The till of a terminal: its shifts (the open one, opening one, running totals, the close
// against a cash count) and the cash that enters or leaves the drawer outside a sale. A
// terminal has at most one open shift; shifts open by themselves with the first document
// or cash movement.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "registros/caja.hpp"
#include "resultado.hpp"

namespace pos {

struct Turno {
    std::string id;
    std::int64_t numero = 0;
    std::string abierto_en;
    std::int64_t fondo_inicial = 0;
};

// None of the next five begins or ends a transaction.

// Opens a shift numbered one above the terminal's last; the caller has made sure none is open.
Resultado<std::string> abrir_turno(almacen::Base& base, std::string_view terminal, std::int64_t fondo_inicial,
                                   std::string_view abierto_en);

// The terminal's open shift, or none.
Resultado<std::optional<Turno>> turno_abierto(almacen::Base& base, std::string_view terminal);

// The open shift's id, opening one with float 0 at `instante` when there is none.
Resultado<std::string> turno_abierto_o_nuevo(almacen::Base& base, std::string_view terminal,
                                             std::string_view instante);

// Documents, payments by medium, cash in and out and the cash the till should hold.
Resultado<ResumenTurno> totales_turno(almacen::Base& base, const Turno& turno);

// The totals of the terminal's open shift; none when no shift is open (it never opens one).
Resultado<std::optional<ResumenTurno>> resumen_turno(almacen::Base& base, std::string_view terminal);

// The one writer of movimientos_caja, inside the caller's transaction: the movement on the
// open shift (opening one with float 0), its reason trimmed, by the signed-in user, and its
// "caja.movimiento" event. It checks nothing of the movement itself (the table refuses a bad
// type or amount), only that the shift's cash sums stay within 64 bits.
Hecho anotar_movimiento_caja(almacen::Base& base, std::string_view terminal, const MovimientoCaja& movimiento,
                             std::string_view instante);

// The cashier's own entry or exit: checked, then written in one transaction.
Hecho registrar_movimiento_caja(almacen::Base& base, std::string_view terminal, const MovimientoCaja& movimiento,
                                std::string_view instante);

// Closes the open shift against the count of its cash and, in the same transaction, opens the
// next one with `fondo_siguiente`; queues "turno.cerrado".
Resultado<CierreTurno> cerrar_turno(almacen::Base& base, std::string_view terminal,
                                    const std::vector<Conteo>& conteo, std::int64_t fondo_siguiente,
                                    std::string_view instante);

}  // namespace pos
