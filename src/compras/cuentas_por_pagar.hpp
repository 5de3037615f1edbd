#pragma once
// Payables: a purchase on credit is a debt to its supplier until its payments reach its
// total. Each payment comes from the till, from petty cash or from neither (a transfer).

#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "registros/compras.hpp"
#include "resultado.hpp"

namespace pos {

// The credit purchases still owed, those with a due date first by that date, then by creation.
Resultado<std::vector<CuentaPorPagar>> cuentas_por_pagar(almacen::Base& base);

// The bound under which every debt is paid, read on `otra` for the command connection's memo.
Resultado<almacen::Adopcion> precargar_cuentas_por_pagar(almacen::Base& otra);

// In one transaction: the payment of an open debt (at most its balance), the money taken from
// petty cash or the till with the reason "Pago a {proveedor}", and "pago_proveedor.registrado".
Hecho pagar_proveedor(almacen::Base& base, std::string_view terminal, const PagoProveedor& pago,
                      std::string_view instante);

}  // namespace pos
