#pragma once
// A fresh directory under /tmp for one test, removed with everything in it afterwards.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace pos::prueba {

class DirectorioTemporal {
public:
    DirectorioTemporal();
    ~DirectorioTemporal();
    DirectorioTemporal(const DirectorioTemporal&) = delete;
    DirectorioTemporal& operator=(const DirectorioTemporal&) = delete;

    const std::filesystem::path& ruta() const { return ruta_; }
    std::string archivo(const std::string& nombre) const { return (ruta_ / nombre).string(); }

private:
    std::filesystem::path ruta_;
};

// What a file holds and when it was last written; none when there is no file. Two equal
// ones mean nothing wrote to it in between.
struct Huella {
    std::string bytes;
    std::timespec modificado{};
    bool operator==(const Huella& o) const {
        return bytes == o.bytes && modificado.tv_sec == o.modificado.tv_sec && modificado.tv_nsec == o.modificado.tv_nsec;
    }
};
std::optional<Huella> huella(const std::filesystem::path& archivo);

}  // namespace pos::prueba
