// What the page took of the input that reached it (cuenta.hpp): the count script in a world of
// its own, the web view's count of what the display handed it, the question and the marker. Each
// count, answer or marker of this page is handed to the order of input as a sign that it runs;
// what belongs to a page loaded before is dropped.

#include "ventana/cuenta.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "ventana/estado_ventana.hpp"
#include "ventana/lista.hpp"

namespace pos::ventana {
namespace {

// Put into every page before its own script: how many keys and button presses and releases the
// page has taken, for the window, which holds the one kind until the page has taken the other.
// Pointer events, as a disabled control gets those and no mouse events.
// In a script world of its own, out of the page's reach: the page's listeners never see it.
constexpr const char* kCuenta = R"js((() => {
  'use strict';
  const orden = window.webkit.messageHandlers.posOrden;
  const tomadas = [0, 0];
  const tomar = (i) => (ev) => {
    if (!ev.isTrusted) return;
    tomadas[i]++;
    orden.postMessage(tomadas.slice());
  };
  // The window's marker: the page's own listeners never see it.
  const marca = (ev) => {
    if (!ev.isTrusted || ev.key !== 'F12' || !(ev.ctrlKey && ev.altKey && ev.shiftKey && ev.metaKey)) return false;
    ev.stopImmediatePropagation();
    ev.preventDefault();
    return true;
  };
  window.addEventListener('keydown', (ev) => {
    if (marca(ev)) return orden.postMessage({ marca: ev.timeStamp, tomadas: tomadas.slice() });
    tomar(0)(ev);
  }, true);
  window.addEventListener('keyup', marca, true);
  window.addEventListener('keypress', marca, true);
  window.addEventListener('pointerdown', tomar(1), true);
  window.addEventListener('pointerup', tomar(1), true);
  // The window's question: what was taken so far, and whether a list that drops down has the focus.
  const lista = () => {
    const e = document.activeElement;
    return e !== null && e.tagName === 'SELECT' && !e.disabled && !e.multiple && e.size <= 1;
  };
  globalThis.posCuenta = () => [tomadas[0], tomadas[1], lista()];
})();)js";
constexpr const char* kMundo = "pos-orden";
constexpr const char* kPregunta = "posCuenta()";

constexpr guint kBotonesDelRaton = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;

// A count the page sent or answered, as [keys, presses]; none where it is not a number.
void leer_cuenta(JSCValue* valor, std::int64_t cuenta[2]) {
    if (!jsc_value_is_array(valor)) return;
    for (int c : {kTeclas, kBotones}) {
        JSCValue* n = jsc_value_object_get_property_at_index(valor, static_cast<guint>(c));
        if (jsc_value_is_number(n)) {
            const double t = jsc_value_to_double(n);
            if (t >= 0 && t < 1e15) cuenta[c] = static_cast<std::int64_t>(t);
        }
        g_object_unref(n);
    }
}

// What the page took of each kind, never less than it said before.
void anotar_tomadas(Ventana& v, const std::int64_t cuenta[2]) {
    for (int c : {kTeclas, kBotones}) v.orden.tomadas[c] = std::max(v.orden.tomadas[c], cuenta[c]);
}

void anotar_tomadas(Ventana& v, JSCValue* valor) {
    std::int64_t cuenta[2] = {0, 0};
    leer_cuenta(valor, cuenta);
    anotar_tomadas(v, cuenta);
}

// The page's answer to the window's question, for the page it was asked of.
struct Pregunta {
    Ventana* v;
    std::uint64_t pagina;
};

void al_responder(GObject* vista, GAsyncResult* resultado, gpointer datos) {
    std::unique_ptr<Pregunta> p(static_cast<Pregunta*>(datos));
    auto& v = *p->v;
    auto& o = v.orden;
    try {
        GError* error = nullptr;
        JSCValue* valor = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(vista), resultado, &error);
        // A script that failed ran: a page still loading answers so too.
        const bool corrio = valor || (error && error->domain == WEBKIT_JAVASCRIPT_ERROR);
        if (error) g_error_free(error);
        if (p->pagina != o.pagina) {
            if (valor) g_object_unref(valor);
            return;
        }
        o.preguntando = false;
        if (!valor) {
            if (corrio) al_saber_de_la_pagina(v);
            return;
        }
        std::int64_t cuenta[2] = {0, 0};
        bool lista = false;
        if (jsc_value_is_array(valor)) {
            leer_cuenta(valor, cuenta);
            anotar_tomadas(v, cuenta);
            JSCValue* l = jsc_value_object_get_property_at_index(valor, 2);
            lista = jsc_value_is_boolean(l) && jsc_value_to_boolean(l);
            g_object_unref(l);
        }
        g_object_unref(valor);
        // An answer given once the page had taken everything before the key says where the focus is.
        const bool cubre = cuenta[kTeclas] >= o.entregadas[kTeclas] - o.perdidas[kTeclas] &&
                           cuenta[kBotones] >= o.entregadas[kBotones] - o.perdidas[kBotones];
        if (!o.retenidos.empty() && abre_lista(o.retenidos.front()) && !o.lista_decidida && cubre) {
            o.lista_decidida = true;
            o.en_lista = lista;
        }
        al_saber_de_la_pagina(v);
    } catch (...) {
    }
}

}  // namespace

// One question at a time, answered once the page has handled all it was handed before it.
void preguntar(Ventana& v) {
    auto& o = v.orden;
    if (o.preguntando || !v.vista) return;
    o.preguntando = true;
    webkit_web_view_evaluate_javascript(v.vista, kPregunta, -1, kMundo, nullptr, nullptr, al_responder,
                                        new Pregunta{&v, o.pagina});
}

// The marker down the engine's key path: Ctrl+Alt+Shift+Super+F12, which no cashier presses,
// pressed and let go, handed to GTK as the display's keys are but not counted; the page's count
// script takes it (the engine names a key by its key code, so it must be one the keyboard has).
void marcar(Ventana& v) {
    auto& o = v.orden;
    if (o.marca != 0 || !v.ventana || !v.vista || hay_emergente(v)) return;
    GdkWindow* w = gtk_widget_get_window(v.ventana);
    GdkDisplay* pantalla = gdk_display_get_default();
    GdkSeat* asiento = pantalla ? gdk_display_get_default_seat(pantalla) : nullptr;
    GdkDevice* teclado = asiento ? gdk_seat_get_keyboard(asiento) : nullptr;
    if (!w || !teclado) return;
    GdkKeymapKey* teclas = nullptr;
    gint n = 0;
    if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(pantalla), GDK_KEY_F12, &teclas, &n) || n == 0) {
        g_free(teclas);
        return;
    }
    const auto codigo = static_cast<guint16>(teclas[0].keycode);
    const auto grupo = static_cast<guint8>(teclas[0].group);
    g_free(teclas);
    o.marca = ++o.marcas;
    o.teclas_antes_de_la_marca = o.entregadas[kTeclas];
    for (GdkEventType tipo : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* ev = gdk_event_new(tipo);
        ev->key.window = GDK_WINDOW(g_object_ref(w));
        ev->key.send_event = TRUE;
        ev->key.time = GDK_CURRENT_TIME;
        ev->key.keyval = GDK_KEY_F12;
        ev->key.hardware_keycode = codigo;
        ev->key.group = grupo;
        ev->key.state = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK | GDK_META_MASK;
        ev->key.string = g_strdup("");
        gdk_event_set_device(ev, teclado);
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }
}

namespace {

// What reaches the web view, counted as the page counts it.
gboolean al_llegar_tecla(GtkWidget*, GdkEventKey* tecla, gpointer datos) {
    auto& o = static_cast<Ventana*>(datos)->orden;
    if (tecla->type == GDK_KEY_PRESS && o.de_la_pantalla) ++o.entregadas[kTeclas];
    return FALSE;
}

// As the page's pointer events: of a chord, a press only when no button was down on the page,
// a release only of the last; and no release of a press that a menu or popup took.
gboolean al_llegar_boton(GtkWidget*, GdkEventButton* boton, gpointer datos) {
    if (boton->button < 1 || boton->button > 3) return FALSE;
    auto& o = static_cast<Ventana*>(datos)->orden;
    if (!o.de_la_pantalla) return FALSE;
    const guint propio = GDK_BUTTON1_MASK << (boton->button - 1);
    // What the server no longer has down was let go elsewhere.
    o.botones_en_la_vista &= boton->state & kBotonesDelRaton;
    bool cuenta = false;
    if (boton->type == GDK_BUTTON_PRESS) {
        cuenta = o.botones_en_la_vista == 0;
        o.botones_en_la_vista |= propio;
    } else if (boton->type == GDK_BUTTON_RELEASE) {
        // The page's pointer is up only once no button is down on the display either.
        cuenta = o.botones_en_la_vista == propio && (boton->state & kBotonesDelRaton & ~propio) == 0;
        o.botones_en_la_vista &= ~propio;
    }
    if (cuenta) ++o.entregadas[kBotones];
    return FALSE;
}

// The marker reached the page: every key before it has been handed to the page, and what it has
// not taken of them it never will.
void al_llegar_marca(Ventana& v, JSCValue* valor) {
    auto& o = v.orden;
    if (o.marca == 0) return;
    o.marca = 0;
    JSCValue* tomadas = jsc_value_object_get_property(valor, "tomadas");
    anotar_tomadas(v, tomadas);
    g_object_unref(tomadas);
    const std::int64_t nunca =
        std::max<std::int64_t>(0, o.teclas_antes_de_la_marca - o.perdidas[kTeclas] - o.tomadas[kTeclas]);
    o.perdidas[kTeclas] += nunca;
    informar(v, "orden marca: no tomadas " + std::to_string(nunca) + " teclas, " +
                    std::to_string((g_get_monotonic_time() - o.retenido_desde) / 1000) + " ms");
    al_saber_de_la_pagina(v);
}

// The page's counts of the keys and of the presses and releases it took, and its marker.
void al_tomar(WebKitUserContentManager*, WebKitJavascriptResult* resultado, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    try {
        JSCValue* valor = webkit_javascript_result_get_js_value(resultado);
        if (jsc_value_is_object(valor) && !jsc_value_is_array(valor)) return al_llegar_marca(v, valor);
        anotar_tomadas(v, valor);
        al_saber_de_la_pagina(v);
    } catch (...) {
    }
}

}  // namespace

std::int64_t pendientes(Ventana& v, int c) {
    auto& o = v.orden;
    const std::int64_t p = o.entregadas[c] - o.perdidas[c] - o.tomadas[c];
    if (p >= 0) return p;
    o.perdidas[c] = o.entregadas[c] - o.tomadas[c];
    return 0;
}

void instalar_cuenta(Ventana& v, WebKitUserContentManager* contenido) {
    WebKitUserScript* cuenta = webkit_user_script_new_for_world(
        kCuenta, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kMundo, nullptr, nullptr);
    webkit_user_content_manager_add_script(contenido, cuenta);
    webkit_user_script_unref(cuenta);
    g_signal_connect(contenido, "script-message-received::posOrden", G_CALLBACK(al_tomar), &v);
    webkit_user_content_manager_register_script_message_handler_in_world(contenido, "posOrden", kMundo);
    // Before the engine's own handlers: what a grab or popup takes never gets here.
    g_signal_connect(v.vista, "key-press-event", G_CALLBACK(al_llegar_tecla), &v);
    g_signal_connect(v.vista, "button-press-event", G_CALLBACK(al_llegar_boton), &v);
    g_signal_connect(v.vista, "button-release-event", G_CALLBACK(al_llegar_boton), &v);
}

}  // namespace pos::ventana
