#pragma once
// Shifts of a terminal's till: finding the open one, opening one, and its running totals.
// A terminal has at most one open shift; shifts open by themselves with the first
// document or cash movement. None of these begins or ends a transaction.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace pos
