#pragma once
// Customers who buy on credit and their running accounts. The balance is never stored:
// every read sums the account's charges less its credits. None of these begins or ends a
// transaction.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "almacen/base.hpp"
#include "registros/caja.hpp"
#include "resultado.hpp"

namespace pos {

// "SELECT <the customer columns> FROM clientes c": id, nombre, rut, telefono,
// limite_credito and the balance. Callers add their WHERE.
std::string_view consulta_clientes();
// A Cliente from the current row of a statement that starts with the customer columns.
Resultado<Cliente> cliente_de_fila(const almacen::Sentencia& fila);

// The active customer with that id, or none.
Resultado<std::optional<Cliente>> leer_cliente(almacen::Base& base, std::string_view id);

// The one writer of account entries ("cargo" or "abono"), by the signed-in user.
Hecho anotar_cuenta_corriente(almacen::Base& base, std::string_view cliente_id, std::string_view tipo,
                              std::int64_t monto, std::optional<std::string_view> documento_id,
                              std::string_view motivo, std::string_view instante);

// Charges a credit sale ("Venta {folio}"), refusing an unknown customer and a charge over
// the customer's limit (0 is no limit).
Hecho cargar_a_cuenta(almacen::Base& base, std::string_view cliente_id, std::int64_t monto,
                      std::string_view documento_id, std::string_view folio, std::string_view instante);

}  // namespace pos
