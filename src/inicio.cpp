#include "inicio.hpp"

#include <cstdlib>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "almacen/apertura.hpp"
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
#include "plataforma/errno.hpp"

namespace pos {

std::optional<ConexionNube> resolver_conexion_nube(almacen::Base& base, const ConfigTerminal& config) {
    if (config.apiUrl && config.credencial) return ConexionNube{*config.apiUrl, *config.credencial};
    // A database that cannot answer (no table yet, for one) counts as no stored credential.
    auto guardada = almacen::leer_configuracion_local(base, "credencial");
    if (!guardada || !*guardada || !config.apiUrl) return std::nullopt;
    return ConexionNube{*config.apiUrl, **guardada};
}

namespace {

std::vector<almacen::Lectura> lecturas_de_inicio() {
    // Each is handed over once read: the sale screen's search first, then what the reports need.
    return {&precargar_busqueda,          &almacen::precargar_sumas_stock, &precargar_catalogo_y_lineas,
            &precargar_pedidos_sugeridos, &precargar_cuentas_por_pagar,    &precargar_primeros_pasos};
}

almacen::EnBase en_base_de(Estado& estado) {
    Estado* e = &estado;
    return [e](const std::function<void(almacen::Base&)>& f) {
        auto base = e->base.tomar_primero();
        f(*base);
    };
}

}  // namespace

void iniciar_mantenimiento(Estado& estado, const std::string& ruta) {
    auto guardia = estado.base.tomar();
    estado.mantenimiento =
        std::make_unique<almacen::Mantenimiento>(*guardia, ruta, lecturas_de_inicio(), en_base_de(estado));
}

void iniciar_mantenimiento(Estado& estado, almacen::Base copiador, almacen::Base lector) {
    auto guardia = estado.base.tomar();
    estado.mantenimiento = std::make_unique<almacen::Mantenimiento>(
        *guardia, std::move(copiador), std::move(lector), lecturas_de_inicio(), en_base_de(estado));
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
    if (ec) return explicado(app, Hecho(fallo(plataforma::motivo_errno(ec.value()))), carpeta);
    POS_PROPAGAR(bloquear_directorio_datos(directorio));

    const std::string ruta_base = (directorio / "pos.db").string();
    const std::string base_falla = "No se pudo abrir la base de datos " + ruta_base + ": ";
    // A file the till may not write would start a till whose first sale fails, or whose WAL
    // is never copied. Its text names the file on standard error too, as the window's notice does.
    almacen::Apertura apertura = almacen::abrir_conexiones(ruta_base);
    if (!apertura.conexiones) {
        const almacen::FalloApertura& f = apertura.fallo;
        if (f.en_uso) {
            return explicado(app,
                             Hecho(fallo("La base de datos " + *f.en_uso +
                                         " está en uso por otro programa; ciérralo y vuelve a abrir la caja")),
                             "");
        }
        if (!f.archivo) return explicado(app, Hecho(fallo(f.texto)), base_falla);
        if (f.archivo->falta == almacen::ArchivoInservible::no_es_archivo) {
            return explicado(app, Hecho(fallo(f.archivo->ruta + " no es un archivo")), "");
        }
        return explicado(app, Hecho(fallo("El archivo " + f.archivo->ruta + " solo se puede leer: " + f.archivo->motivo)),
                         "");
    }
    almacen::Base base = std::move(apertura.conexiones->comandos);
    // Read after the database is prepared: a bad terminal.json still leaves pos.db migrated.
    // Its error already names the file ("/ruta/terminal.json no es válido: …").
    POS_ASIGNAR(ConfigTerminal config, explicado(app, cargar_config_terminal(directorio), "El archivo "));

    std::optional<ConexionNube> nube = resolver_conexion_nube(base, config);
    auto estado = std::make_shared<Estado>(std::move(base), nube, config.apiUrl, std::move(config.impresora),
                                           std::move(config.balanza));
    iniciar_mantenimiento(*estado, std::move(apertura.conexiones->copiador), std::move(apertura.conexiones->lector));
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
