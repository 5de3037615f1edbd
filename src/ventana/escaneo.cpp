// A click that waits for the scan it fell into (escaneo.hpp). The scan is told by the display
// server's own times of its keys (tanda.hpp), which a loaded window or page cannot spread: the
// click waits while the scan's keys keep coming at a scanner's pace, goes on after its Enter, and
// never waits more than a scanner's pause past the run's last key. A key that is not the scan's
// ends the wait before it goes, so nothing typed after the click overtakes it.

#include "ventana/escaneo.hpp"

#include <string>
#include <utility>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "ventana/estado_ventana.hpp"

namespace pos::ventana {
namespace {

// Times the scan's timer lets events already read go first before it decides by the clock.
constexpr int kVueltasEscaneo = 20;

Tanda::Tecla tipo_de_tecla(const GdkEventKey& k) {
    if (k.is_modifier) return Tanda::Tecla::Modificador;
    if (k.keyval == GDK_KEY_Return || k.keyval == GDK_KEY_KP_Enter || k.keyval == GDK_KEY_ISO_Enter) {
        return Tanda::Tecla::Enter;
    }
    const gunichar c = gdk_keyval_to_unicode(k.keyval);
    const bool combinada = (k.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK)) != 0;
    return c > ' ' && g_unichar_isprint(c) && !combinada ? Tanda::Tecla::Caracter : Tanda::Tecla::Otra;
}

bool es_de_la_ventana(const Ventana& v, GdkWindow* w) {
    return w && v.ventana && gdk_window_get_toplevel(w) == gtk_widget_get_window(v.ventana);
}

// A press of a mouse button or a touch on the page: what may fall inside a scan.
bool es_clic(const Ventana& v, const GdkEvent* ev) {
    if (ev->type == GDK_BUTTON_PRESS) {
        return ev->button.button >= 1 && ev->button.button <= 3 && es_de_la_ventana(v, ev->button.window);
    }
    return ev->type == GDK_TOUCH_BEGIN && es_de_la_ventana(v, ev->touch.window);
}

// The display server's time now; where it cannot be asked, guessed from the held click's.
std::uint32_t hora_del_servidor(const Ventana& v) {
#ifdef GDK_WINDOWING_X11
    GdkWindow* w = v.ventana ? gtk_widget_get_window(v.ventana) : nullptr;
    if (w && GDK_IS_X11_WINDOW(w)) return gdk_x11_get_server_time(w);
#endif
    const auto& e = v.orden.escaneo;
    return e.clic_en + static_cast<std::uint32_t>((g_get_monotonic_time() - e.desde) / 1000);
}

// The click and what waited behind it go on, in their turn behind the scan; `por` says why.
void terminar_espera(Ventana& v, const char* por) {
    auto& e = v.orden.escaneo;
    if (e.reloj != 0) {
        g_source_remove(e.reloj);
        e.reloj = 0;
    }
    auto esperan = std::exchange(e.esperan, {});
    if (esperan.empty()) return;
    informar(v, "escaneo retuvo el clic " + std::to_string((g_get_monotonic_time() - e.desde) / 1000) + " ms (" + por +
                    ")");
    while (!esperan.empty()) {
        GdkEvent* ev = esperan.front();
        esperan.pop_front();
        try {
            encolar(v, ev);
        } catch (...) {
        }
        gdk_event_free(ev);
    }
}

void vigilar_escaneo(Ventana& v, guint ms);

// The scan's bound: once the server's clock is past it, with every event the server had sent
// already read (a key of the scan may be among them), the click goes on.
gboolean al_vencer_escaneo(gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    auto& e = v.orden.escaneo;
    e.reloj = 0;
    try {
        const std::uint32_t ahora = hora_del_servidor(v);
        if (gdk_events_pending() && e.vueltas++ < kVueltasEscaneo) {
            vigilar_escaneo(v, 0);
        } else if (const std::uint32_t limite = e.tanda.limite(); antes(ahora, limite)) {
            vigilar_escaneo(v, limite - ahora);
        } else {
            terminar_espera(v, "sin Enter");
        }
    } catch (...) {
    }
    return G_SOURCE_REMOVE;
}

// Below the display's events: it never runs while events wait to be read.
void vigilar_escaneo(Ventana& v, guint ms) {
    auto& e = v.orden.escaneo;
    if (e.reloj != 0) g_source_remove(e.reloj);
    e.reloj = g_timeout_add_full(G_PRIORITY_DEFAULT + 1, ms, al_vencer_escaneo, &v, nullptr);
}

// A key press while a click waits for a scan: the scan's keys go on, the rest waits behind it.
void durante_escaneo(Ventana& v, GdkEvent* ev) {
    switch (v.orden.escaneo.tanda.tecla(tipo_de_tecla(ev->key), ev->key.time, ev->key.hardware_keycode)) {
        case Tanda::Paso::Sigue:
            encolar(v, ev);
            return;
        case Tanda::Paso::Termina:
            encolar(v, ev);
            terminar_espera(v, "su Enter");
            return;
        case Tanda::Paso::Corta:
            terminar_espera(v, "otra tecla");
            encolar(v, ev);
            return;
    }
}

}  // namespace

bool escaneo_toma(Ventana& v, GdkEvent* ev) {
    auto& e = v.orden.escaneo;
    const bool espera = !e.esperan.empty();
    if (ev->type == GDK_KEY_RELEASE) {
        e.tanda.soltar(ev->key.hardware_keycode, ev->key.time);
        // Every key pressed behind the click went before it, or ended its wait.
        if (!espera) return false;
        encolar(v, ev);
        return true;
    }
    if (ev->type == GDK_KEY_PRESS) {
        if (espera) {
            durante_escaneo(v, ev);
            return true;
        }
        e.tanda.tecla(tipo_de_tecla(ev->key), ev->key.time, ev->key.hardware_keycode);
        return false;
    }
    if (espera) {
        e.esperan.push_back(gdk_event_copy(ev));
        return true;
    }
    if (!es_clic(v, ev) || !e.tanda.clic(gdk_event_get_time(ev))) return false;
    e.clic_en = gdk_event_get_time(ev);
    e.desde = g_get_monotonic_time();
    e.vueltas = 0;
    e.esperan.push_back(gdk_event_copy(ev));
    // The window may get the click late: the server's clock says how long is left.
    vigilar_escaneo(v, 0);
    return true;
}

void escaneo_sin_foco(Ventana& v) {
    v.orden.escaneo.tanda.cortar();
    terminar_espera(v, "sin foco");
}

}  // namespace pos::ventana
