#pragma once
// An Estado over a prepared pos.db in a temporary directory, and the dispatcher in front
// of it, for tests of commands without a process.

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "apoyo/temporal.hpp"
#include "estado/estado.hpp"
#include "shell/shell.hpp"

namespace pos::prueba {

struct Respuesta {
    bool ok = false;
    std::string texto;  // the reply's JSON text, or the error text
    bool operator==(const Respuesta&) const = default;
};
Respuesta ok(std::string json);
Respuesta err(std::string texto);
void PrintTo(const Respuesta& r, std::ostream* os);

class EstadoPrueba {
public:
    explicit EstadoPrueba(std::optional<ConfigBalanza> balanza = std::nullopt);

    Estado& estado() { return *estado_; }
    // The connection, taken through its lock for one use.
    GuardiaBase base() { return estado_->base.tomar(); }

    Respuesta pedir(const std::string& comando, const nlohmann::json& args = nlohmann::json::object());
    Respuesta pedir_carga(const std::string& comando, shell::Carga carga);

private:
    DirectorioTemporal dir_;
    std::shared_ptr<shell::Aplicacion> app_;
    std::shared_ptr<Estado> estado_;
};

// Takes the lock and leaves it by an exception, the one way a lock breaks.
template <class T>
void romper(Cerrojo<T>& cerrojo) {
    try {
        auto guardia = cerrojo.tomar();
        throw std::runtime_error("fallo provocado");
    } catch (const std::runtime_error&) {
    }
}

}  // namespace pos::prueba
