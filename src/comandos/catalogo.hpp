/*
 * Declares the synchronous commands for products, departments, categories, special prices,
 * promotions and packs. They share the signature of FuncionSincrona, so the dispatcher can hold
 * them as plain function pointers and run them within its own call. Each answers JSON text or an
 * error text.
 */
#pragma once
// Commands of the catalogue, and the two product searches of the sale screen.

#include <string>

#include "comandos/argumentos.hpp"
#include "estado/estado.hpp"

namespace pos::comandos {

Resultado<std::string> crear_producto(Estado& estado, const Argumentos& args);
Resultado<std::string> modificar_producto(Estado& estado, const Argumentos& args);
// Ignores its arguments, as the three listings do.
Resultado<std::string> sugerir_codigo(Estado& estado, const Argumentos& args);
Resultado<std::string> guardar_departamento(Estado& estado, const Argumentos& args);
Resultado<std::string> listar_departamentos(Estado& estado, const Argumentos& args);
Resultado<std::string> listar_categorias(Estado& estado, const Argumentos& args);
Resultado<std::string> guardar_categoria(Estado& estado, const Argumentos& args);
// The only save here that reads no "terminal".
Resultado<std::string> guardar_precios_especiales(Estado& estado, const Argumentos& args);
Resultado<std::string> listar_promociones(Estado& estado, const Argumentos& args);
Resultado<std::string> guardar_promocion(Estado& estado, const Argumentos& args);
Resultado<std::string> componentes_pack(Estado& estado, const Argumentos& args);
Resultado<std::string> guardar_pack(Estado& estado, const Argumentos& args);

// Both searches use the same database lock as the saves, so they wait while one is running.
Resultado<std::string> buscar_productos(Estado& estado, const Argumentos& args);
Resultado<std::string> buscar_por_codigo(Estado& estado, const Argumentos& args);

}  // namespace pos::comandos
