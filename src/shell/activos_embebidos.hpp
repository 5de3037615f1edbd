#pragma once
// What the build embeds in the executable: the page's asset set and the files of config/.
// Defined in a source file that the build generates.

#include <string_view>

#include "shell/activos.hpp"

namespace pos::shell {

ConjuntoActivos activos_embebidos();

// config/aplicacion.json, config/capacidades.json and the window's icon (PNG).
std::string_view configuracion_embebida();
std::string_view capacidades_embebidas();
std::string_view icono_embebido();

}  // namespace pos::shell
