#include "inicio.hpp"

#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "almacen/configuracion_local.hpp"
#include "almacen/preparar.hpp"
#include "almacen/sumas_stock.hpp"
#include "compras/cuentas_por_pagar.hpp"
#include "reportes/memoria_catalogo.hpp"
#include "reportes/sugeridos.hpp"
#include "ventas/busqueda.hpp"
#include "comandos/despacho.hpp"
#include "nube/primeros_pasos.hpp"
#include "nube/sincronizacion.hpp"
#include "plataforma/cerrojo_directorio.hpp"

namespace pos {

std::optional<ConexionNube> resolver_conexion_nube(almacen::Base& base, const ConfigTerminal& config) {
    if (config.apiUrl && config.credencial) return ConexionNube{*config.apiUrl, *config.credencial};
    // A database that cannot answer (no table yet, for one) counts as no stored credential.
    auto guardada = almacen::leer_configuracion_local(base, "credencial");
    if (!guardada || !*guardada || !config.apiUrl) return std::nullopt;
    return ConexionNube{*config.apiUrl, **guardada};
}

void iniciar_mantenimiento(Estado& estado, const std::string& ruta) {
    std::vector<almacen::Lectura> lecturas = {&almacen::precargar_sumas_stock, &precargar_busqueda,
                                              &precargar_catalogo_y_lineas,
                                              &precargar_pedidos_sugeridos,
                                              &precargar_cuentas_por_pagar, &precargar_primeros_pasos};
    Estado* e = &estado;
    auto guardia = estado.base.tomar();
    estado.mantenimiento = std::make_unique<almacen::Mantenimiento>(
        *guardia, ruta, std::move(lecturas), [e](const std::function<void(almacen::Base&)>& f) {
            auto base = e->base.tomar_primero();
            f(*base);
        });
}

Hecho inicializar(shell::Aplicacion& app) {
    POS_ASIGNAR(const std::filesystem::path directorio, app.directorio_datos());

    std::error_code ec;
    std::filesystem::create_directories(directorio, ec);
    if (ec) return fallo(ec.message());
    POS_PROPAGAR(bloquear_directorio_datos(directorio));

    POS_ASIGNAR(almacen::Base base, almacen::Base::abrir((directorio / "pos.db").string()));
    POS_PROPAGAR(almacen::preparar_base(base));
    // Read after the database is prepared: a bad terminal.json still leaves pos.db migrated.
    POS_ASIGNAR(ConfigTerminal config, cargar_config_terminal(directorio));

    std::optional<ConexionNube> nube = resolver_conexion_nube(base, config);
    auto estado = std::make_shared<Estado>(std::move(base), nube, config.apiUrl, std::move(config.impresora),
                                           std::move(config.balanza));
    iniciar_mantenimiento(*estado, (directorio / "pos.db").string());
    (void)app.registrar_estado(estado);

    if (nube) POS_PROPAGAR(iniciar_sincronizacion(app.manejador(), std::move(*nube)));
    return {};
}

int ejecutar(shell::Frente& frente) {
    shell::ConfiguracionShell conf;
    conf.inicializar = &inicializar;
    conf.despachar = &comandos::despachar_comando;
    shell::ContextoAplicacion contexto = shell::construir_contexto();
    return frente.correr(std::move(contexto), conf);
}

}  // namespace pos
