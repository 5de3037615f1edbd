#include "plataforma/errno.hpp"

#include <cstring>

namespace pos::plataforma {

std::string texto_errno(int codigo) {
    char buf[256];
    // GNU strerror_r: the text may live in buf or in a static table.
    const char* texto = ::strerror_r(codigo, buf, sizeof buf);
    return texto ? std::string(texto) : "error " + std::to_string(codigo);
}

}  // namespace pos::plataforma
