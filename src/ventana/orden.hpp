#pragma once
// The order of input: keys and button presses reach the page in the order the display server
// gave them to the window, however the web view's own paths would reorder them.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>

namespace pos::ventana {

struct Ventana;

// The keys [0] and the button presses and releases [1] handed to the web view since the page
// loaded, those the page has said it took, and the input held back meanwhile.
struct OrdenEntrada {
    std::uint64_t entregadas[2] = {0, 0};
    std::uint64_t tomadas[2] = {0, 0};
    std::deque<GdkEvent*> retenidos;
    guint reloj_retencion = 0;
    gint64 retenido_desde = 0;
    bool soltando = false;
};

// Puts the page's count of what it took into `contenido`, and every display event of the
// process through the order kept here.
void instalar_orden(Ventana& v, WebKitUserContentManager* contenido);

// A new page counts from none: what was held goes on.
void reiniciar_orden(Ventana& v);

}  // namespace pos::ventana
