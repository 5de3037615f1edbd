#pragma once
// Commands of the till: recording a sale or a return, the recent documents, one document
// for a return, the open shift's totals and its close, cash in and out, and the customers.

#include <string>

#include "comandos/argumentos.hpp"
#include "estado/estado.hpp"

namespace pos::comandos {

Resultado<std::string> registrar_venta(Estado& estado, const Argumentos& args);
Resultado<std::string> ventas_recientes(Estado& estado, const Argumentos& args);
Resultado<std::string> obtener_venta(Estado& estado, const Argumentos& args);
Resultado<std::string> resumen_turno(Estado& estado, const Argumentos& args);
Resultado<std::string> registrar_devolucion(Estado& estado, const Argumentos& args);
Resultado<std::string> cerrar_turno(Estado& estado, const Argumentos& args);
Resultado<std::string> registrar_movimiento_caja(Estado& estado, const Argumentos& args);
Resultado<std::string> crear_cliente(Estado& estado, const Argumentos& args);
Resultado<std::string> buscar_clientes(Estado& estado, const Argumentos& args);
Resultado<std::string> estado_cuenta(Estado& estado, const Argumentos& args);
Resultado<std::string> abonar_cliente(Estado& estado, const Argumentos& args);

}  // namespace pos::comandos
