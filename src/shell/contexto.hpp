#pragma once
// The application context: the fixed description of the application that the shell needs
// before it opens anything. Built once at start-up from config/ and the page's asset set,
// both embedded by the build; read-only afterwards.

#include <string>
#include <string_view>
#include <vector>

#include "resultado.hpp"
#include "shell/activos.hpp"

namespace pos::shell {

struct ConfigVentana {
    std::string etiqueta;   // "main"
    std::string contenido;  // the asset shown: "index.html"
    std::string titulo;
    int ancho = 0, alto = 0;
    int ancho_minimo = 0, alto_minimo = 0;
    bool crear = true, visible = true, enfocar = true;
    bool redimensionable = true, maximizable = true, minimizable = true, cerrable = true;
    bool decoraciones = true, sombra = true, en_barra_tareas = true;
    bool maximizada = false, pantalla_completa = false, transparente = false;
    bool siempre_encima = false, siempre_debajo = false, contenido_protegido = false;
    bool soltar_archivos = true, teclas_zoom = false, extensiones = false, privada = false;
};

struct ConfigActualizador {
    std::vector<std::string> endpoints;
    std::string pubkey;
    std::string modo_instalacion;
};

struct InfoPaquete {
    std::string nombre;
    std::string nombre_paquete;
    std::string version;
    std::vector<std::string> autores;
    std::string descripcion;
};

// One grant of shell commands to the pages of some windows.
struct Capacidad {
    std::string identificador;
    std::vector<std::string> ventanas;
    bool solo_local = true;  // the application's own pages only
    std::vector<std::string> permisos;
};

struct ContextoAplicacion {
    std::string identificador;       // names the data directory
    std::string nombre;              // product name and window title
    std::string version;
    std::string politica_seguridad;  // content-security policy of the HTML pages
    std::string carpeta_frontend;
    std::string direccion_desarrollo;
    std::vector<std::string> iconos;
    std::vector<ConfigVentana> ventanas;
    ConfigActualizador actualizador;
    InfoPaquete paquete;
    std::vector<Capacidad> capacidades;
    ConjuntoActivos activos;
    std::string_view icono;  // the window's icon, PNG

    const ConfigVentana& ventana_principal() const { return ventanas.front(); }

    // Whether a page of the window `ventana` may call the shell's own command `comando`;
    // `pagina_local`: the page is one of the application's own.
    bool permite(std::string_view ventana, std::string_view comando, bool pagina_local) const;
};

inline constexpr std::string_view kIdentificadorAplicacion = "com.mercavanti.pos";

// From the embedded config/ files.
Resultado<ContextoAplicacion> crear_contexto_aplicacion(ConjuntoActivos activos);

// From the texts of config/aplicacion.json and config/capacidades.json.
Resultado<ContextoAplicacion> leer_contexto_aplicacion(std::string_view configuracion, std::string_view capacidades,
                                                       ConjuntoActivos activos);

}  // namespace pos::shell
