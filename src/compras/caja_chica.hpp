#pragma once
// Petty cash: a fund kept apart from the till, of no terminal and no shift. Money comes in
// from outside or from the till; it leaves as expenses of five categories or as supplier
// payments. Its balance is never stored: every read sums the ledger `caja_chica`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "almacen/base.hpp"
#include "registros/compras.hpp"
#include "resultado.hpp"

namespace pos {

// The next three begin and end no transaction.

// Income less every other row, over the whole ledger.
Resultado<std::int64_t> saldo_caja_chica(almacen::Base& base);

// The one writer of the fund's rows, by the signed-in user; checks nothing (the table refuses
// a bad type or amount). Answers the new row's id.
Resultado<std::string> movimiento_caja_chica(almacen::Base& base, std::string_view tipo, std::int64_t monto,
                                             std::string_view categoria, std::string_view motivo,
                                             std::optional<std::string_view> documento_id,
                                             std::string_view instante);

// The expenses (not supplier payments) of the local days `desde` to `hasta`, inclusive.
Resultado<std::int64_t> gastos_caja_chica(almacen::Base& base, std::string_view desde, std::string_view hasta);

// The balance and the newest `limite` rows (a negative limit is no limit).
Resultado<EstadoCajaChica> estado_caja_chica(almacen::Base& base, std::int64_t limite);

// An expense, money from outside, or a top-up from the terminal's till, with
// "caja_chica.movimiento", in one transaction.
Hecho operar_caja_chica(almacen::Base& base, std::string_view terminal, const OperacionCajaChica& operacion,
                        std::string_view instante);

}  // namespace pos
