#include "apoyo/estado.hpp"

#include <ostream>
#include <stdexcept>

#include "almacen/preparar.hpp"
#include "comandos/despacho.hpp"

namespace pos::prueba {
namespace {

class CanalCaptura final : public lib::CanalRespuesta {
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
    auto base = almacen::Base::abrir(dir_.archivo("pos.db"));
    if (!base) throw std::runtime_error(base.error());
    if (auto r = almacen::preparar_base(*base); !r) throw std::runtime_error(r.error());
    estado_ = std::make_shared<lib::Estado>(std::move(*base), std::nullopt, std::string("https://api.mercavanti.cl"),
                                            std::nullopt, std::move(balanza));
    lib::ContextoAplicacion contexto;
    contexto.identificador = std::string(lib::kIdentificadorAplicacion);
    app_ = std::make_shared<lib::Aplicacion>(std::move(contexto));
    app_->registrar_estado(estado_);
}

Respuesta EstadoPrueba::pedir(const std::string& comando, const nlohmann::json& args) {
    return pedir_carga(comando, lib::Carga(args));
}

Respuesta EstadoPrueba::pedir_carga(const std::string& comando, lib::Carga carga) {
    auto canal = std::make_shared<CanalCaptura>();
    lib::ConfiguracionShell conf;
    conf.despachar = &comandos::despachar_comando;
    lib::entregar_peticion(*app_, conf, lib::Peticion{comando, std::move(carga), canal});
    if (!canal->respuesta) throw std::runtime_error("the command did not answer: " + comando);
    return *canal->respuesta;
}

}  // namespace pos::prueba
