#pragma once
// Reading a command's named arguments out of its payload, and writing its reply.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "estado/estado.hpp"
#include "registros/marco.hpp"
#include "resultado.hpp"
#include "shell/shell.hpp"

namespace pos::comandos {

class Argumentos {
public:
    Argumentos(std::string_view comando, const shell::Carga& carga) : comando_(comando), carga_(carga) {}

    // The argument under `clave`, read as T (a text, an integer, a bool, an optional text,
    // a list or a record), or the refusal "invalid args `clave` for command `nombre`: ...".
    // Only an optional kind may be absent.
    template <class T>
    Resultado<T> leer(std::string_view clave) const {
        if (std::holds_alternative<std::vector<std::uint8_t>>(carga_)) {
            return envolver(clave, "command " + std::string(comando_) + " expected a value for key " +
                                       std::string(clave) + " but the IPC call used a bytes payload");
        }
        const auto& objeto = std::get<nlohmann::json>(carga_);
        const nlohmann::json* valor = nullptr;
        if (objeto.is_object()) {
            if (auto it = objeto.find(clave); it != objeto.end()) valor = &*it;
        }
        if (!valor) {
            if constexpr (registros::detalle::EsOpcional<T>::value) {
                return T{};
            } else {
                return envolver(clave, "command " + std::string(comando_) + " missing required key " +
                                           std::string(clave));
            }
        }
        auto r = registros::leer<T>(*valor);
        if (!r) return envolver(clave, r.error());
        return r;
    }

    std::string_view comando() const { return comando_; }

private:
    Error envolver(std::string_view clave, const std::string& razon) const {
        return Error{"invalid args `" + std::string(clave) + "` for command `" + std::string(comando_) +
                     "`: " + razon};
    }

    std::string_view comando_;
    const shell::Carga& carga_;
};

// The reply of a command: its result as compact JSON text, "null" for nothing.
inline Resultado<std::string> responder(const Hecho& r) {
    if (!r) return r.error_obj();
    return std::string("null");
}

template <class T>
Resultado<std::string> responder(const Resultado<T>& r) {
    if (!r) return r.error_obj();
    return registros::respuesta(*r);
}

// Runs `operacion` on the connection under the database lock and writes its reply once
// the lock is released.
template <class F>
Resultado<std::string> con_base(Estado& estado, F&& operacion) {
    POS_ASIGNAR(auto base, bloquear_base(estado));
    auto r = operacion(*base);
    base.soltar();
    return responder(r);
}

}  // namespace pos::comandos
