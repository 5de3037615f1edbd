#include "apoyo/temporal.hpp"

#include <cstdlib>
#include <stdexcept>

namespace pos::prueba {

DirectorioTemporal::DirectorioTemporal() {
    std::string plantilla = (std::filesystem::temp_directory_path() / "pos-prueba-XXXXXX").string();
    if (!mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp");
    ruta_ = plantilla;
}

DirectorioTemporal::~DirectorioTemporal() {
    std::error_code ec;
    std::filesystem::remove_all(ruta_, ec);
}

}  // namespace pos::prueba
