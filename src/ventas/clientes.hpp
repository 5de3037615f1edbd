#pragma once
// Customers who buy on credit and their running accounts. The balance is never stored:
// every read sums the account's charges less its credits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "registros/caja.hpp"
#include "resultado.hpp"

namespace pos {

// None of the next five begins or ends a transaction.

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

// The customer commands of the till.

// Registers an active customer with balance 0, its name, RUT and phone trimmed.
Resultado<Cliente> crear_cliente(almacen::Base& base, const NuevoCliente& cliente, std::string_view instante);

// Active customers whose folded name or RUT holds `texto` (all of them for a blank text),
// the largest balance first; at most `limite` (a negative one is no limit).
Resultado<std::vector<Cliente>> buscar_clientes(almacen::Base& base, std::string_view texto, std::int64_t limite);

// The customer and its newest `limite` account entries.
Resultado<EstadoCuenta> estado_cuenta(almacen::Base& base, std::string_view cliente_id, std::int64_t limite);

// A payment on account in cash, in one transaction: the credit, the till entry ("Abono de
// {nombre}") and "cuenta_corriente.movimiento". Answers the customer with its new balance.
Resultado<Cliente> abonar_cliente(almacen::Base& base, std::string_view terminal, std::string_view cliente_id,
                                  std::int64_t monto, std::string_view instante);

}  // namespace pos
