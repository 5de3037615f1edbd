#pragma once
// What a test build of the window attaches to it to watch what it does and to drive its page.
// The shipped program attaches none and reads no switch that would: the probe is its own
// program, built with the tests.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace pos::ventana {

class Sonda {
public:
    virtual ~Sonda() = default;
    // One line of what the window did: a load, a bridge answer, a refused navigation, a hold.
    virtual void informar(const std::string& linea) = 0;
    // A web view was made for the page, before it loads anything.
    virtual void vista_creada(WebKitWebView*) {}
    // The start-up ran and the page is about to load; `vista` answers the web view showing it.
    virtual void pagina_lista(std::function<WebKitWebView*()> vista, GtkApplication*) {}
    // The notice of a failed start-up was made, with the text it shows; it is shown next.
    virtual void aviso_creado(GtkWidget* aviso, const std::string& texto, GtkApplication*) {}
};

}  // namespace pos::ventana
