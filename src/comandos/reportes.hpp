#pragma once
// Commands of the reports: critical products, the daily summary, the profit report and the
// suggested purchase orders.

#include <string>

#include "comandos/argumentos.hpp"
#include "estado/estado.hpp"

namespace pos::comandos {

Resultado<std::string> productos_criticos(Estado& estado, const Argumentos& args);
Resultado<std::string> resumen_dia(Estado& estado, const Argumentos& args);
Resultado<std::string> ganancias(Estado& estado, const Argumentos& args);
Resultado<std::string> pedidos_sugeridos(Estado& estado, const Argumentos& args);

}  // namespace pos::comandos
