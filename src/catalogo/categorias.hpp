#pragma once
// Departments and the categories they group. Both are saved by identifier (created or
// renamed) and never deleted.

#include <string>
#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "registros/catalogo.hpp"
#include "resultado.hpp"

namespace pos {

// The trimmed name when it has 2 to 40 characters.
Resultado<std::string> validar_nombre(std::string_view nombre);
// Whether another row of `tabla` ("departamentos" or "categorias") has the name, compared
// after full lower-casing (accents are not folded).
Resultado<bool> nombre_repetido(almacen::Base& base, std::string_view tabla, std::string_view id,
                                std::string_view nombre);
Resultado<bool> departamento_existe(almacen::Base& base, std::string_view id);

// By name, letters A to Z without regard to case.
Resultado<std::vector<Departamento>> listar_departamentos(almacen::Base& base);
Resultado<std::vector<Categoria>> listar_categorias(almacen::Base& base);

// Each queues its event ("departamento.guardado", "categoria.guardada") at `instante`.
Hecho guardar_departamento(almacen::Base& base, std::string_view terminal, const DatosDepartamento& departamento,
                           std::string_view instante);
Hecho guardar_categoria(almacen::Base& base, std::string_view terminal, const DatosCategoria& categoria,
                        std::string_view instante);

}  // namespace pos
