// The window gets every key and button press from the display server in the order they were
// made, before the web view does. The engine then hands keys and presses to the page on paths
// of their own, and on a busy page either can overtake the other: a press made after a scan's
// keys can arrive among them, and a key typed after a click before it. So a press that comes
// while the page has not yet taken every key handed to it before, or a key while it has not
// taken a press or release, is held here with all input after it, and goes on once the page
// says it has taken them. Bounded, so that a page that never answers cannot freeze the till.

#include "ventana/orden.hpp"

#include <algorithm>
#include <string>

#include "ventana/estado_ventana.hpp"

namespace pos::ventana {
namespace {

// Put into every page before its own script: how many keys and button presses and releases the
// page has taken, for the window, which holds the one kind until the page has taken the other.
// Pointer events, as a disabled control gets those and no mouse events.
constexpr const char* kCuenta = R"js((() => {
  'use strict';
  const orden = window.webkit.messageHandlers.posOrden;
  const tomadas = [0, 0];
  const tomar = (i) => (ev) => {
    if (!ev.isTrusted) return;
    tomadas[i]++;
    orden.postMessage(tomadas.slice());
  };
  window.addEventListener('keydown', tomar(0), true);
  window.addEventListener('pointerdown', tomar(1), true);
  window.addEventListener('pointerup', tomar(1), true);
})();)js";

constexpr guint kRetencionMaximaMs = 1500;
constexpr int kTeclas = 0, kBotones = 1;

bool es_entrada(const GdkEvent* ev) {
    switch (ev->type) {
        case GDK_KEY_PRESS:
        case GDK_KEY_RELEASE:
        case GDK_BUTTON_PRESS:
        case GDK_2BUTTON_PRESS:
        case GDK_3BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
        case GDK_MOTION_NOTIFY:
        case GDK_SCROLL:
        case GDK_TOUCH_BEGIN:
        case GDK_TOUCH_UPDATE:
        case GDK_TOUCH_END:
        case GDK_TOUCH_CANCEL:
            return true;
        default:
            return false;
    }
}

// The kind whose order against the other matters: keys, presses; -1 for the rest.
int clase(const GdkEvent* ev) {
    switch (ev->type) {
        case GDK_KEY_PRESS:
        case GDK_KEY_RELEASE:
            return kTeclas;
        case GDK_BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
        case GDK_TOUCH_BEGIN:
        case GDK_TOUCH_END:
            return kBotones;
        default:
            return -1;
    }
}

bool es_de_la_ventana(const Ventana& v, GdkWindow* w) {
    return w && v.ventana && gdk_window_get_toplevel(w) == gtk_widget_get_window(v.ventana);
}

// The kind GTK is about to hand the page an event of that the page counts (a key press, a
// press or release of one of the mouse's three buttons), or -1: the page's window has it, the
// web view holds the window's focus (for a key) and no grab (a popup) takes it elsewhere.
int cuenta_para_la_pagina(const Ventana& v, const GdkEvent* ev) {
    if (!v.vista || gtk_grab_get_current() != nullptr) return -1;
    if (ev->type == GDK_KEY_PRESS) {
        return es_de_la_ventana(v, ev->key.window) && gtk_window_get_focus(GTK_WINDOW(v.ventana)) == GTK_WIDGET(v.vista)
                   ? kTeclas
                   : -1;
    }
    if (ev->type == GDK_BUTTON_PRESS || ev->type == GDK_BUTTON_RELEASE) {
        return ev->button.button >= 1 && ev->button.button <= 3 && es_de_la_ventana(v, ev->button.window) ? kBotones : -1;
    }
    return -1;
}

// An event of one kind waits while the page has not taken all of the other kind handed to it.
bool debe_esperar(const Ventana& v, const GdkEvent* ev) {
    const int c = clase(ev);
    if (c < 0) return false;
    const int otra = 1 - c;
    return v.orden.tomadas[otra] < v.orden.entregadas[otra];
}

void entregar_evento(Ventana& v, GdkEvent* ev) {
    if (const int c = cuenta_para_la_pagina(v, ev); c >= 0) ++v.orden.entregadas[c];
    gtk_main_do_event(ev);
}

void soltar_retenidos(Ventana& v);

void vigilar_retencion(Ventana& v) {
    if (v.orden.reloj_retencion != 0) g_source_remove(v.orden.reloj_retencion);
    v.orden.retenido_desde = g_get_monotonic_time();
    v.orden.reloj_retencion = g_timeout_add(
        kRetencionMaximaMs,
        [](gpointer datos) -> gboolean {
            auto& v = *static_cast<Ventana*>(datos);
            v.orden.reloj_retencion = 0;
            // The page did not say it took them: its count is taken as it stands.
            v.orden.tomadas[kTeclas] = v.orden.entregadas[kTeclas];
            v.orden.tomadas[kBotones] = v.orden.entregadas[kBotones];
            informar(v, "orden sin respuesta");
            try {
                soltar_retenidos(v);
            } catch (...) {
            }
            return G_SOURCE_REMOVE;
        },
        &v);
}

// Hands on, in order, what was held, up to an event that must wait for what went meanwhile.
void soltar_retenidos(Ventana& v) {
    if (v.orden.soltando) return;
    v.orden.soltando = true;
    const bool habia = !v.orden.retenidos.empty();
    const gint64 desde = v.orden.retenido_desde;
    while (!v.orden.retenidos.empty()) {
        GdkEvent* ev = v.orden.retenidos.front();
        if (debe_esperar(v, ev)) {
            v.orden.soltando = false;
            vigilar_retencion(v);
            return;
        }
        v.orden.retenidos.pop_front();
        entregar_evento(v, ev);
        gdk_event_free(ev);
    }
    v.orden.soltando = false;
    if (v.orden.reloj_retencion != 0) {
        g_source_remove(v.orden.reloj_retencion);
        v.orden.reloj_retencion = 0;
    }
    if (habia) informar(v, "orden retenida " + std::to_string((g_get_monotonic_time() - desde) / 1000) + " ms");
}

// Every event of the display, before GTK's own handling.
void al_evento(GdkEvent* ev, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    try {
        if (es_entrada(ev) && (!v.orden.retenidos.empty() || debe_esperar(v, ev))) {
            if (v.orden.retenidos.empty()) vigilar_retencion(v);
            v.orden.retenidos.push_back(gdk_event_copy(ev));
            return;
        }
        entregar_evento(v, ev);
    } catch (...) {
        gtk_main_do_event(ev);
    }
}

// The page's counts of the keys and of the presses and releases it took.
void al_tomar(WebKitUserContentManager*, WebKitJavascriptResult* resultado, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    try {
        JSCValue* valor = webkit_javascript_result_get_js_value(resultado);
        if (!jsc_value_is_array(valor)) return;
        for (int c : {kTeclas, kBotones}) {
            JSCValue* n = jsc_value_object_get_property_at_index(valor, static_cast<guint>(c));
            if (jsc_value_is_number(n)) {
                const double t = jsc_value_to_double(n);
                if (t >= 0 && t < 1e15) v.orden.tomadas[c] = std::max(v.orden.tomadas[c], static_cast<std::uint64_t>(t));
            }
            g_object_unref(n);
        }
        soltar_retenidos(v);
    } catch (...) {
    }
}

}  // namespace

void instalar_orden(Ventana& v, WebKitUserContentManager* contenido) {
    WebKitUserScript* cuenta = webkit_user_script_new(kCuenta, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(contenido, cuenta);
    webkit_user_script_unref(cuenta);
    g_signal_connect(contenido, "script-message-received::posOrden", G_CALLBACK(al_tomar), &v);
    webkit_user_content_manager_register_script_message_handler(contenido, "posOrden");
    // Keys and presses reach GTK through the order kept here.
    gdk_event_handler_set(al_evento, &v, nullptr);
}

void reiniciar_orden(Ventana& v) {
    v.orden.entregadas[kTeclas] = v.orden.entregadas[kBotones] = 0;
    v.orden.tomadas[kTeclas] = v.orden.tomadas[kBotones] = 0;
    soltar_retenidos(v);
}

}  // namespace pos::ventana
