#pragma once
// Commands of the sale screen: recording a sale, the recent documents, one document for a
// return, and the open shift's totals.

#include <string>

#include "comandos/argumentos.hpp"
#include "estado/estado.hpp"

namespace pos::comandos {

Resultado<std::string> registrar_venta(Estado& estado, const Argumentos& args);
Resultado<std::string> ventas_recientes(Estado& estado, const Argumentos& args);
Resultado<std::string> obtener_venta(Estado& estado, const Argumentos& args);
Resultado<std::string> resumen_turno(Estado& estado, const Argumentos& args);

}  // namespace pos::comandos
