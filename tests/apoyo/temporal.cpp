/*
 * Makes and removes a test's own directory, and records a file's bytes and write time for later
 * comparison.
 */
#include "apoyo/temporal.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pos::prueba {

DirectorioTemporal::DirectorioTemporal() {
    std::string plantilla = (std::filesystem::temp_directory_path() / "pos-prueba-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so the path is read from it only
    // afterwards.
    if (!mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp");
    ruta_ = plantilla;
}

DirectorioTemporal::~DirectorioTemporal() {
    std::error_code ec;
    // With an error_code a failed removal cannot throw out of the destructor.
    std::filesystem::remove_all(ruta_, ec);
}

std::optional<Huella> huella(const std::filesystem::path& archivo) {
    struct stat st {};
    if (::stat(archivo.c_str(), &st) != 0) return std::nullopt;
    std::ifstream f(archivo, std::ios::binary);
    Huella h;
    h.bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    h.modificado = st.st_mtim;
    return h;
}

}  // namespace pos::prueba
