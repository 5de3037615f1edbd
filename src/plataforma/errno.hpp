#pragma once
// The system's text for an errno value, as the platform layers report it.

#include <string>

namespace pos::plataforma {

std::string texto_errno(int codigo);

}  // namespace pos::plataforma
