#pragma once
// What every benchmark starts from: a pos.db in a directory of its own, opened and prepared
// as the program does, removed at the end.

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
    BaseTemporal() {
        std::string plantilla = (std::filesystem::temp_directory_path() / "pos-bench-XXXXXX").string();
        if (!mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp");
        dir_ = plantilla;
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

private:
    std::filesystem::path dir_;
    std::optional<almacen::Base> base_;
};

}  // namespace pos::bench
