#pragma once
// The window's own state, shared by its rooms (the bridge, the order of input, the page's
// life, the window itself); nothing outside this folder sees it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/complementos.hpp"
#include "shell/shell.hpp"
#include "ventana/orden.hpp"
#include "ventana/sonda.hpp"
#include "ventana/vida.hpp"

namespace pos::ventana {

struct Ventana {
    std::shared_ptr<shell::Aplicacion> app;
    const shell::ConfiguracionShell* conf = nullptr;
    std::unique_ptr<shell::Complementos> complementos;
    Sonda* sonda = nullptr;  // only in a test build
    std::string etiqueta;
    GtkWidget* ventana = nullptr;
    WebKitWebView* vista = nullptr;
    GtkApplication* gapp = nullptr;
    GtkWidget* aviso = nullptr;  // the notice of a failed start-up, while it shows
    int codigo_salida = 0;
    OrdenEntrada orden;
    VidaPagina vida;
    WebKitUserScript* guion_puente = nullptr;  // the bridge, put into every page
};

// A line for the test build's probe; nothing in the shipped program.
inline void informar(const Ventana& v, const std::string& linea) {
    if (v.sonda) v.sonda->informar(linea);
}

// Runs `f` on the main thread: at once when called there, else from the main loop.
void en_hilo_principal(std::function<void()> f);

}  // namespace pos::ventana
