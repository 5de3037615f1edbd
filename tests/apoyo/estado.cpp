/*
 * Runs commands through the real dispatcher inside the test's own process. The constructor opens
 * and prepares a database, wraps it in an Estado and registers that with the application; each
 * request then gets a fresh channel that captures the reply for the test to compare.
 */
#include "apoyo/estado.hpp"

#include <ostream>
#include <stdexcept>

#include "almacen/preparar.hpp"
#include "comandos/despacho.hpp"

namespace pos::prueba {
namespace {

class CanalCaptura final : public shell::CanalRespuesta {
public:
    std::optional<Respuesta> respuesta;

protected:
    void entregar(bool ok, std::string cuerpo) override { respuesta = Respuesta{ok, std::move(cuerpo)}; }
};

}  // namespace

Respuesta ok(std::string json) { return Respuesta{true, std::move(json)}; }
Respuesta err(std::string texto) { return Respuesta{false, std::move(texto)}; }

void PrintTo(const Respuesta& r, std::ostream* os) { *os << (r.ok ? "ok " : "err ") << r.texto; }

EstadoPrueba::EstadoPrueba(std::optional<ConfigBalanza> balanza) {
    // dir_ is declared before the other members, so it already exists here and is destroyed after
    // them, once this fixture has let go of its Estado.
    auto base = almacen::Base::abrir(dir_.archivo("pos.db"));
    if (!base) throw std::runtime_error(base.error());
    // The schema step comes before the connection is moved into the Estado, since base is not
    // usable afterwards.
    if (auto r = almacen::preparar_base(*base); !r) throw std::runtime_error(r.error());
    estado_ = std::make_shared<Estado>(std::move(*base), std::nullopt, std::string("https://api.mercavanti.cl"),
                                            std::nullopt, std::move(balanza));
    shell::ContextoAplicacion contexto;
    contexto.identificador = std::string(shell::kIdentificadorAplicacion);
    app_ = std::make_shared<shell::Aplicacion>(std::move(contexto));
    app_->registrar_estado(estado_);
}

Respuesta EstadoPrueba::pedir(const std::string& comando, const nlohmann::json& args) {
    return pedir_carga(comando, shell::Carga(args));
}

Respuesta EstadoPrueba::pedir_carga(const std::string& comando, shell::Carga carga) {
    auto canal = std::make_shared<CanalCaptura>();
    shell::ConfiguracionShell conf;
    conf.despachar = &comandos::despachar_comando;
    shell::entregar_peticion(*app_, conf, shell::Peticion{comando, std::move(carga), canal});
    // The reply is looked for as soon as the delivery returns, so a command that answers later
    // from another thread counts as unanswered.
    if (!canal->respuesta) throw std::runtime_error("the command did not answer: " + comando);
    return *canal->respuesta;
}

}  // namespace pos::prueba
