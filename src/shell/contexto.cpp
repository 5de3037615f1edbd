/*
 * Turns the two embedded JSON texts, the application's settings and its command grants, into one
 * context object, and answers whether a window's page may call a shell command. Both texts are
 * parsed first, then the settings are read one by one through a small path reader, and the first
 * failure ends the reading with a message that names the source. No partly filled context is
 * returned. The assets are moved in at the end, and the icon is added only when the context is
 * built from the embedded data.
 */
#include "shell/contexto.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "json_texto.hpp"
#include "shell/activos_embebidos.hpp"
#include "shell/actualizador.hpp"

namespace pos::shell {
namespace {

using Json = nlohmann::json;

// Every setting is a constant of the build: a missing or mistyped one is a build fault,
// reported with its path.
class Lector {
public:
    Lector(const Json& raiz, std::string archivo) : raiz_(raiz), archivo_(std::move(archivo)) {}

    // Walks the keys from the root and grows the dotted path as it goes, so the message names the
    // first key that failed: without `security`, a search for app, security, csp reports
    // `app.security`. The pointer returned points into the root document and is valid only as long
    // as that is.
    Resultado<const Json*> nodo(std::initializer_list<const char*> ruta) const {
        const Json* v = &raiz_;
        std::string camino;
        for (const char* clave : ruta) {
            camino += camino.empty() ? clave : std::string(".") + clave;
            // Both tests must come before the indexing below: on a const JSON value, operator[]
            // throws for a non-object and has undefined behaviour for an absent key.
            if (!v->is_object() || !v->contains(clave)) return fallo(archivo_ + ": missing `" + camino + "`");
            v = &(*v)[clave];
        }
        return v;
    }

    template <class T>
    Resultado<T> valor(std::initializer_list<const char*> ruta) const {
        // A key that is present but null passes this step and fails in the conversion below when T
        // is a string, a number, a bool or a list.
        POS_ASIGNAR(const Json* v, nodo(ruta));
        try {
            return v->get<T>();
        } catch (const Json::exception& e) {
            return fallo(archivo_ + ": " + texto_error_json(e));
        }
    }

private:
    // A reference, not a copy: the parsed document must outlive the reader.
    const Json& raiz_;
    std::string archivo_;
};

Resultado<Json> leer_json(std::string_view texto, const std::string& archivo) {
    try {
        return Json::parse(texto);
    } catch (const Json::exception& e) {
        return fallo(archivo + ": " + texto_error_json(e));
    }
}

// The member defaults of ConfigVentana are no fallback here, since an absent key is a failure. The
// reader is rooted at one array element, so a window without a title gives "aplicacion.json:
// app.windows: missing `title`", with no index to tell which window it was.
Resultado<ConfigVentana> leer_ventana(const Json& v) {
    Lector l(v, "aplicacion.json: app.windows");
    ConfigVentana c;
    POS_ASIGNAR(c.etiqueta, l.valor<std::string>({"label"}));
    POS_ASIGNAR(c.contenido, l.valor<std::string>({"url"}));
    POS_ASIGNAR(c.titulo, l.valor<std::string>({"title"}));
    POS_ASIGNAR(c.ancho, l.valor<int>({"width"}));
    POS_ASIGNAR(c.alto, l.valor<int>({"height"}));
    POS_ASIGNAR(c.ancho_minimo, l.valor<int>({"minWidth"}));
    POS_ASIGNAR(c.alto_minimo, l.valor<int>({"minHeight"}));
    // Pairs each JSON key with the member it fills, so a new flag needs one row here and its key
    // in each configured window.
    const std::pair<const char*, bool ConfigVentana::*> kBanderas[] = {
        {"create", &ConfigVentana::crear},
        {"visible", &ConfigVentana::visible},
        {"focus", &ConfigVentana::enfocar},
        {"resizable", &ConfigVentana::redimensionable},
        {"maximizable", &ConfigVentana::maximizable},
        {"minimizable", &ConfigVentana::minimizable},
        {"closable", &ConfigVentana::cerrable},
        {"decorations", &ConfigVentana::decoraciones},
        {"shadow", &ConfigVentana::sombra},
        {"maximized", &ConfigVentana::maximizada},
        {"fullscreen", &ConfigVentana::pantalla_completa},
        {"transparent", &ConfigVentana::transparente},
        {"alwaysOnTop", &ConfigVentana::siempre_encima},
        {"alwaysOnBottom", &ConfigVentana::siempre_debajo},
        {"contentProtected", &ConfigVentana::contenido_protegido},
        {"dragDropEnabled", &ConfigVentana::soltar_archivos},
        {"zoomHotkeysEnabled", &ConfigVentana::teclas_zoom},
        {"browserExtensionsEnabled", &ConfigVentana::extensiones},
        {"incognito", &ConfigVentana::privada},
    };
    for (const auto& [clave, campo] : kBanderas) {
        POS_ASIGNAR(c.*campo, l.valor<bool>({clave}));
    }
    POS_ASIGNAR(bool oculta_de_barra, l.valor<bool>({"skipTaskbar"}));
    // The setting is stored inverted: `skipTaskbar` false means that the window appears in the
    // taskbar.
    c.en_barra_tareas = !oculta_de_barra;
    return c;
}

// The development address: "http://" or "https://", a host, an optional port.
Hecho validar_direccion(const std::string& url) {
    const auto esquema = url.find("://");
    const std::string nombre = esquema == std::string::npos ? "" : url.substr(0, esquema);
    const std::string resto = esquema == std::string::npos ? "" : url.substr(esquema + 3);
    if ((nombre != "http" && nombre != "https") || resto.empty() || resto.front() == ':' || resto.front() == '/') {
        return fallo("aplicacion.json: `build.devUrl` is not a URL: " + url);
    }
    return {};
}

}  // namespace

bool ContextoAplicacion::permite(std::string_view ventana, std::string_view comando, bool pagina_local) const {
    // A single grant must match in full: the origin of the page, the window label and the command.
    // Halves of two grants do not add up, and with no grants the answer is false. Names are
    // compared exactly, without wildcards.
    return std::any_of(capacidades.begin(), capacidades.end(), [&](const Capacidad& c) {
        if (c.solo_local && !pagina_local) return false;
        const bool de_la_ventana = std::find(c.ventanas.begin(), c.ventanas.end(), ventana) != c.ventanas.end();
        return de_la_ventana && std::find(c.permisos.begin(), c.permisos.end(), comando) != c.permisos.end();
    });
}

Resultado<ContextoAplicacion> leer_contexto_aplicacion(std::string_view configuracion, std::string_view capacidades,
                                                       ConjuntoActivos activos) {
    POS_ASIGNAR(Json conf, leer_json(configuracion, "aplicacion.json"));
    POS_ASIGNAR(Json caps, leer_json(capacidades, "capacidades.json"));
    Lector l(conf, "aplicacion.json");

    ContextoAplicacion c;
    POS_ASIGNAR(c.nombre, l.valor<std::string>({"productName"}));
    POS_ASIGNAR(c.version, l.valor<std::string>({"version"}));
    // Parsed only to reject a malformed version at start-up; the text itself is what the context
    // keeps and what the update check later receives.
    POS_PROPAGAR(shell::leer_version(c.version));
    POS_ASIGNAR(c.identificador, l.valor<std::string>({"identifier"}));
    POS_ASIGNAR(c.carpeta_frontend, l.valor<std::string>({"build", "frontendDist"}));
    POS_ASIGNAR(c.direccion_desarrollo, l.valor<std::string>({"build", "devUrl"}));
    POS_PROPAGAR(validar_direccion(c.direccion_desarrollo));
    POS_ASIGNAR(c.politica_seguridad, l.valor<std::string>({"app", "security", "csp"}));
    POS_ASIGNAR(c.iconos, l.valor<std::vector<std::string>>({"bundle", "icon"}));

    POS_ASIGNAR(const Json* ventanas, l.nodo({"app", "windows"}));
    // ventana_principal() takes the front of this list without a check, so an empty list must be
    // refused here. The first window listed becomes the main one.
    if (!ventanas->is_array() || ventanas->empty()) return fallo("aplicacion.json: `app.windows` lists no window");
    for (const auto& v : *ventanas) {
        POS_ASIGNAR(ConfigVentana ventana, leer_ventana(v));
        c.ventanas.push_back(std::move(ventana));
    }

    POS_ASIGNAR(c.actualizador.endpoints, l.valor<std::vector<std::string>>({"plugins", "updater", "endpoints"}));
    POS_ASIGNAR(c.actualizador.pubkey, l.valor<std::string>({"plugins", "updater", "pubkey"}));
    POS_ASIGNAR(c.actualizador.modo_instalacion,
                l.valor<std::string>({"plugins", "updater", "windows", "installMode"}));

    POS_ASIGNAR(c.paquete.nombre, l.valor<std::string>({"package", "name"}));
    POS_ASIGNAR(c.paquete.nombre_paquete, l.valor<std::string>({"package", "packageName"}));
    POS_ASIGNAR(c.paquete.version, l.valor<std::string>({"package", "version"}));
    // Checked for its form only; it is not compared with the application's version above.
    POS_PROPAGAR(shell::leer_version(c.paquete.version));
    POS_ASIGNAR(c.paquete.autores, l.valor<std::vector<std::string>>({"package", "authors"}));
    POS_ASIGNAR(c.paquete.descripcion, l.valor<std::string>({"package", "description"}));

    // The grants text holds one object, not a list, so the context ends up with exactly one grant
    // although permite() can search several.
    Lector lc(caps, "capacidades.json");
    Capacidad cap;
    POS_ASIGNAR(cap.identificador, lc.valor<std::string>({"identifier"}));
    POS_ASIGNAR(cap.ventanas, lc.valor<std::vector<std::string>>({"windows"}));
    POS_ASIGNAR(cap.solo_local, lc.valor<bool>({"local"}));
    POS_ASIGNAR(cap.permisos, lc.valor<std::vector<std::string>>({"permissions"}));
    c.capacidades.push_back(std::move(cap));

    c.activos = std::move(activos);
    return c;
}

Resultado<ContextoAplicacion> crear_contexto_aplicacion(ConjuntoActivos activos) {
    POS_ASIGNAR(ContextoAplicacion c,
                leer_contexto_aplicacion(configuracion_embebida(), capacidades_embebidas(), std::move(activos)));
    // Set here because the reader above leaves it empty. It is a view, so the bytes behind it must
    // last as long as the context.
    c.icono = icono_embebido();
    return c;
}

}  // namespace pos::shell
