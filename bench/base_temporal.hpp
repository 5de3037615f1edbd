#pragma once
// What every benchmark starts from: a pos.db in a directory of its own (new, or a copy of a
// given one), opened and prepared as the program does, removed at the end.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "almacen/base.hpp"
#include "almacen/preparar.hpp"

namespace pos::bench {

template <class R>
void exigir(const R& r) {
    if (!r) throw std::runtime_error(r.error());
}

class BaseTemporal {
public:
    // A new file, or a copy of `copia_de` (a history made by generar_historia).
    explicit BaseTemporal(const std::optional<std::string>& copia_de = std::nullopt) {
        std::string plantilla = (std::filesystem::temp_directory_path() / "pos-bench-XXXXXX").string();
        if (!mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp");
        dir_ = plantilla;
        if (copia_de) std::filesystem::copy_file(*copia_de, dir_ / "pos.db");
        auto base = almacen::Base::abrir((dir_ / "pos.db").string());
        exigir(base);
        base_.emplace(std::move(*base));
        exigir(almacen::preparar_base(*base_));
    }
    ~BaseTemporal() {
        base_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    BaseTemporal(const BaseTemporal&) = delete;
    BaseTemporal& operator=(const BaseTemporal&) = delete;

    almacen::Base& base() { return *base_; }
    std::string ruta() const { return (dir_ / "pos.db").string(); }

private:
    std::filesystem::path dir_;
    std::optional<almacen::Base> base_;
};

}  // namespace pos::bench
