#pragma once
// A pos.db behind the command table, as the page reaches it: each request is decoded, run
// under the database lock and answered as JSON text, without a process in between.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "almacen/base.hpp"
#include "almacen/preparar.hpp"
#include "comandos/despacho.hpp"
#include "estado/estado.hpp"
#include "inicio.hpp"

namespace pos::bench {

class Caja {
public:
    // Opens and prepares the file as the start-up hook does.
    explicit Caja(const std::string& ruta) {
        auto base = almacen::Base::abrir(ruta);
        if (!base) throw std::runtime_error(base.error());
        if (auto r = almacen::preparar_base(*base); !r) throw std::runtime_error(r.error());
        estado_ = std::make_unique<Estado>(std::move(*base), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        iniciar_mantenimiento(*estado_, ruta);
        // The page's first request comes after the window has loaded; the bench asks at once.
        estado_->mantenimiento->esperar_precarga();
    }

    // The reply's JSON text or the error text.
    Resultado<std::string> pedir(std::string_view comando, const nlohmann::json& args) {
        for (const comandos::Comando& c : comandos::tabla_comandos()) {
            if (c.nombre == comando && c.sincrona) return comandos::correr_sincrono(c, *estado_, shell::Carga(args));
        }
        throw std::runtime_error("no such command: " + std::string(comando));
    }

    // The reply as JSON; a refusal throws.
    nlohmann::json exigir(std::string_view comando, const nlohmann::json& args) {
        auto r = pedir(comando, args);
        if (!r) throw std::runtime_error(std::string(comando) + ": " + r.error());
        return nlohmann::json::parse(*r);
    }

    Estado& estado() { return *estado_; }

private:
    std::unique_ptr<Estado> estado_;
};

}  // namespace pos::bench
