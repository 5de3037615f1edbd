#pragma once
// The system's text for an errno value, as the platform layers report it.

#include <string>

namespace pos::plataforma {

std::string texto_errno(int codigo);

// The same reason in Spanish, for the notices the shop owner reads ("permiso denegado"). A value
// without a text of its own says its number, and the system's own text beside it.
std::string motivo_errno(int codigo);

}  // namespace pos::plataforma
