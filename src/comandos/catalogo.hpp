#pragma once
// Commands of the catalogue, and the two product searches of the sale screen.

#include <string>

#include "comandos/argumentos.hpp"
#include "lib/estado.hpp"

namespace pos::comandos {

Resultado<std::string> crear_producto(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> modificar_producto(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> sugerir_codigo(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> guardar_departamento(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> listar_departamentos(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> listar_categorias(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> guardar_categoria(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> guardar_precios_especiales(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> listar_promociones(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> guardar_promocion(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> componentes_pack(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> guardar_pack(lib::Estado& estado, const Argumentos& args);

Resultado<std::string> buscar_productos(lib::Estado& estado, const Argumentos& args);
Resultado<std::string> buscar_por_codigo(lib::Estado& estado, const Argumentos& args);

}  // namespace pos::comandos
