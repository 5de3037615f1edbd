#pragma once
// The user records: the new user, its changes and the user as every user command returns it.

#include <optional>
#include <string>

#include "registros/marco.hpp"

namespace pos {

struct NuevoUsuario {
    std::string nombre;
    std::string rol;
    std::string pin;  // in clear: only its hash is ever stored
};

struct CambiosUsuario {
    std::string nombre;
    std::string rol;
    bool activo = false;
    std::optional<std::string> pin;  // none: the PIN stays as it is
};

// Never carries the PIN hash.
struct Usuario {
    std::string id;
    std::string nombre;
    std::string rol;
    bool activo = false;
};

POS_REGISTRO(NuevoUsuario,
             campo("nombre", &NuevoUsuario::nombre),
             campo("rol", &NuevoUsuario::rol),
             campo("pin", &NuevoUsuario::pin));

POS_REGISTRO(CambiosUsuario,
             campo("nombre", &CambiosUsuario::nombre),
             campo("rol", &CambiosUsuario::rol),
             campo("activo", &CambiosUsuario::activo),
             campo("pin", &CambiosUsuario::pin));

POS_REGISTRO(Usuario,
             campo("id", &Usuario::id),
             campo("nombre", &Usuario::nombre),
             campo("rol", &Usuario::rol),
             campo("activo", &Usuario::activo));

}  // namespace pos
