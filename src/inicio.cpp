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

namespace {

// A failed step's notice leads with what failed and where (`que`, ending in its separator),
// for the shop owner who reads it; its error, which standard error prints, stays as it is.
template <class T>
Resultado<T> explicado(shell::Aplicacion& app, Resultado<T> r, const std::string& que) {
    if (!r) app.explicar_fallo_inicio(que + r.error());
    return r;
}

}  // namespace

Hecho inicializar(shell::Aplicacion& app) {
    POS_ASIGNAR(const std::filesystem::path directorio,
                explicado(app, app.directorio_datos(), "No se pudo encontrar la carpeta de datos: "));
    const std::string carpeta = "No se pudo preparar la carpeta de datos " + directorio.string() + ": ";

    std::error_code ec;
    std::filesystem::create_directories(directorio, ec);
    if (ec) return explicado(app, Hecho(fallo(ec.message())), carpeta);
    POS_PROPAGAR(bloquear_directorio_datos(directorio));

    const std::string ruta_base = (directorio / "pos.db").string();
    const std::string base_falla = "No se pudo abrir la base de datos " + ruta_base + ": ";
    // A file the till may only read would start a till whose first sale fails. Its text names
    // the file on standard error too, as the window's notice does.
    const auto solo_lectura = [&](const std::string& archivo, const std::string& motivo) {
        return explicado(app, Hecho(fallo("El archivo " + archivo + " solo se puede leer: " + motivo)), "");
    };
    if (auto archivo = almacen::archivo_solo_lectura(ruta_base)) return solo_lectura(archivo->ruta, archivo->motivo);
    POS_ASIGNAR(almacen::Base base, explicado(app, almacen::Base::abrir(ruta_base), base_falla));
    // SQLite's own verdict, for a file that changed since it was looked at.
    if (base.solo_lectura()) return solo_lectura(ruta_base, sqlite3_errstr(SQLITE_READONLY));
    POS_PROPAGAR(explicado(app, almacen::preparar_base(base), base_falla));
    // Read after the database is prepared: a bad terminal.json still leaves pos.db migrated.
    // Its error already names the file ("/ruta/terminal.json no es válido: …").
    POS_ASIGNAR(ConfigTerminal config, explicado(app, cargar_config_terminal(directorio), "El archivo "));

    std::optional<ConexionNube> nube = resolver_conexion_nube(base, config);
    auto estado = std::make_shared<Estado>(std::move(base), nube, config.apiUrl, std::move(config.impresora),
                                           std::move(config.balanza));
    iniciar_mantenimiento(*estado, ruta_base);
    (void)app.registrar_estado(estado);

    if (nube) {
        POS_PROPAGAR(explicado(app, iniciar_sincronizacion(app.manejador(), std::move(*nube)),
                               "No se pudo iniciar la sincronización con la nube: "));
    }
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
