/*
 * Declares the synchronous purchasing commands, all with the signature the dispatcher calls. Each
 * reads its arguments by name and answers JSON text or an error text.
 */
#pragma once
// Commands of purchasing: suppliers, purchases, payables with their payments, and petty cash.

#include <string>

#include "comandos/argumentos.hpp"
#include "estado/estado.hpp"

namespace pos::comandos {

Resultado<std::string> listar_proveedores(Estado& estado, const Argumentos& args);
Resultado<std::string> crear_proveedor(Estado& estado, const Argumentos& args);
Resultado<std::string> ajustar_proveedor(Estado& estado, const Argumentos& args);
// Expects terminal and instant inside the purchase record; the payment and petty cash commands
// read "terminal" as its own argument.
Resultado<std::string> registrar_compra(Estado& estado, const Argumentos& args);
Resultado<std::string> compras_recientes(Estado& estado, const Argumentos& args);
Resultado<std::string> cuentas_por_pagar(Estado& estado, const Argumentos& args);
Resultado<std::string> pagar_proveedor(Estado& estado, const Argumentos& args);
Resultado<std::string> estado_caja_chica(Estado& estado, const Argumentos& args);
Resultado<std::string> operar_caja_chica(Estado& estado, const Argumentos& args);

}  // namespace pos::comandos
