// The window gets every key and button press from the display server in the order they were
// made, before the web view does. The engine then hands keys and presses to the page on paths
// of their own, and on a busy page either can overtake the other: a press made after a scan's
// keys can arrive among them, and a key typed after a click before it. So a press that comes
// while the page has not yet taken every key that reached the web view before it, or a key
// while it has not taken a press or release, is held here with all input after it, and goes on
// once the page says it has taken them.
//
// Only what the display hands the web view is counted, as the page counts it: a press or key
// that a popup or menu takes never does, nor the engine's handing back of a key the page left
// unused (so that the window's own shortcuts may have it: the same key again), and of a chord's
// buttons the page sees the first press and the last release alone. While a press waits for keys
// the page has not taken, a marker key goes down the engine's own key path behind them (the page
// never sees it): the engine hands keys on in order, so when the marker arrives every key before
// it that the page has not taken it never will, and what waited goes on at once; a page that is
// only slow takes them first. The bound is left for a page that does not answer at all, and for
// a button the page never takes; then the page's own count is the truth, and a count of the
// page's above the window's means nothing was lost after all.
//
// A key that opens a list elsewhere (F4, Alt+Down, Alt+Up) opens the list that has the focus
// here too, as the engine's own key for it (Space) does; the page says whether one has it.
// Input for a popup that holds the grab (an open list) goes to it at once.
//
// A click that comes while a scan is still arriving (tanda.hpp, by the server's times of its
// keys) waits for the scan's end: the scan's keys go on past it, the input after it that is not
// the scan's waits behind it, and it goes on after the scan's Enter, in its turn.

#include "ventana/orden.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "ventana/estado_ventana.hpp"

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

constexpr guint kRetencionMaximaMs = 1500;
constexpr int kTeclas = 0, kBotones = 1;
constexpr guint kBotonesDelRaton = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;
// Times the scan's timer lets events already read go first before it decides by the clock.
constexpr int kVueltasEscaneo = 20;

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

// A popup of the engine's (an open list) holds the grab: input is its own.
bool hay_emergente(const Ventana& v) {
    if (!v.ventana) return false;
    GtkWidget* agarre = gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(v.ventana)));
    return agarre && gtk_widget_get_toplevel(agarre) != v.ventana;
}

// F4, or Alt with Down or Up alone: the keys that open a list on a till's other programs.
bool abre_lista(const GdkEvent* ev) {
    if (ev->type != GDK_KEY_PRESS) return false;
    const guint mods =
        ev->key.state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK);
    switch (ev->key.keyval) {
        case GDK_KEY_F4:
            return mods == 0;
        case GDK_KEY_Down:
        case GDK_KEY_Up:
        case GDK_KEY_KP_Down:
        case GDK_KEY_KP_Up:
            return mods == GDK_MOD1_MASK;
        default:
            return false;
    }
}

// The key becomes the engine's own for opening a list: Space, with no modifier.
void como_espacio(GdkEvent* ev) {
    GdkKeymapKey* teclas = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), GDK_KEY_space,
                                          &teclas, &n) &&
        n > 0) {
        ev->key.hardware_keycode = static_cast<guint16>(teclas[0].keycode);
        ev->key.group = static_cast<guint8>(teclas[0].group);
    }
    g_free(teclas);
    ev->key.keyval = GDK_KEY_space;
    ev->key.state &= ~(GDK_MOD1_MASK | GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_SUPER_MASK | GDK_META_MASK);
    ev->key.is_modifier = 0;
    g_free(ev->key.string);
    ev->key.string = g_strdup(" ");
    ev->key.length = 1;
}

// Only the main button reaches the page (vida.cpp); the others are kept out of the state of what
// it gets too, or a release of the main button during a chord would leave its pointer down.
void solo_el_boton_principal(GdkEvent* ev) {
    constexpr guint otros = GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;
    switch (ev->type) {
        case GDK_BUTTON_PRESS:
        case GDK_2BUTTON_PRESS:
        case GDK_3BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
            ev->button.state &= ~otros;
            break;
        case GDK_MOTION_NOTIFY:
            ev->motion.state &= ~otros;
            break;
        case GDK_ENTER_NOTIFY:
        case GDK_LEAVE_NOTIFY:
            ev->crossing.state &= ~otros;
            break;
        default:
            break;
    }
}

// GTK hands on an event of the display's; the web view counts only these.
void repartir(Ventana& v, GdkEvent* ev) {
    auto& o = v.orden;
    solo_el_boton_principal(ev);
    if (ev->type == GDK_KEY_RELEASE && o.tecla_lista != 0 && ev->key.hardware_keycode == o.tecla_lista) {
        o.tecla_lista = 0;
        como_espacio(ev);
    }
    const bool antes = std::exchange(o.de_la_pantalla, true);
    gtk_main_do_event(ev);
    o.de_la_pantalla = antes;
}

// What the page has not taken of one kind that reached it; a count of the page's above the
// window's says that what a hold took for lost was not.
std::int64_t pendientes(Ventana& v, int c) {
    auto& o = v.orden;
    const std::int64_t p = o.entregadas[c] - o.perdidas[c] - o.tomadas[c];
    if (p >= 0) return p;
    o.perdidas[c] = o.entregadas[c] - o.tomadas[c];
    return 0;
}

// An event of one kind waits while the page has not taken all of the other kind handed to it; a
// key that opens a list, until the page has taken everything and said where its focus is.
bool debe_esperar(Ventana& v, const GdkEvent* ev) {
    if (abre_lista(ev)) return pendientes(v, kTeclas) > 0 || pendientes(v, kBotones) > 0;
    const int c = clase(ev);
    return c >= 0 && pendientes(v, 1 - c) > 0;
}

void soltar_retenidos(Ventana& v);
void preguntar(Ventana& v);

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

void vigilar_retencion(Ventana& v) {
    if (v.orden.reloj_retencion != 0) g_source_remove(v.orden.reloj_retencion);
    v.orden.retenido_desde = g_get_monotonic_time();
    v.orden.reloj_retencion = g_timeout_add(
        kRetencionMaximaMs,
        [](gpointer datos) -> gboolean {
            auto& v = *static_cast<Ventana*>(datos);
            v.orden.reloj_retencion = 0;
            // The page will never take what it has not: from here its count is the truth.
            for (int c : {kTeclas, kBotones}) v.orden.perdidas[c] = v.orden.entregadas[c] - v.orden.tomadas[c];
            // A key held to open a list goes on as it came.
            v.orden.lista_decidida = true;
            v.orden.en_lista = false;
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
        if (debe_esperar(v, ev) || (abre_lista(ev) && !v.orden.lista_decidida)) {
            v.orden.soltando = false;
            vigilar_retencion(v);
            if (pendientes(v, kTeclas) > 0) marcar(v);
            if (abre_lista(ev)) preguntar(v);
            return;
        }
        v.orden.retenidos.pop_front();
        if (abre_lista(ev)) {
            v.orden.lista_decidida = false;
            if (v.orden.en_lista) {
                v.orden.tecla_lista = ev->key.hardware_keycode;
                como_espacio(ev);
                informar(v, "orden abre la lista");
            }
        }
        repartir(v, ev);
        gdk_event_free(ev);
    }
    v.orden.soltando = false;
    if (v.orden.reloj_retencion != 0) {
        g_source_remove(v.orden.reloj_retencion);
        v.orden.reloj_retencion = 0;
    }
    if (habia) informar(v, "orden retenida " + std::to_string((g_get_monotonic_time() - desde) / 1000) + " ms");
}

// An event in its turn: now, or held behind what waits.
void encolar(Ventana& v, GdkEvent* ev) {
    if (v.orden.retenidos.empty() && !debe_esperar(v, ev) && !abre_lista(ev)) {
        repartir(v, ev);
        return;
    }
    const bool primero = v.orden.retenidos.empty();
    v.orden.retenidos.push_back(gdk_event_copy(ev));
    if (!primero) return;
    v.orden.lista_decidida = false;
    vigilar_retencion(v);
    if (pendientes(v, kTeclas) > 0) marcar(v);
    if (abre_lista(ev)) preguntar(v);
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
        if (error) g_error_free(error);
        if (p->pagina != o.pagina) {
            if (valor) g_object_unref(valor);
            return;
        }
        o.preguntando = false;
        // No answer (a page still loading, or gone): the bound decides.
        if (!valor) return;
        std::int64_t cuenta[2] = {0, 0};
        bool lista = false;
        if (jsc_value_is_array(valor)) {
            for (int c : {kTeclas, kBotones}) {
                JSCValue* n = jsc_value_object_get_property_at_index(valor, static_cast<guint>(c));
                if (jsc_value_is_number(n)) {
                    const double t = jsc_value_to_double(n);
                    if (t >= 0 && t < 1e15) cuenta[c] = static_cast<std::int64_t>(t);
                }
                g_object_unref(n);
            }
            JSCValue* l = jsc_value_object_get_property_at_index(valor, 2);
            lista = jsc_value_is_boolean(l) && jsc_value_to_boolean(l);
            g_object_unref(l);
        }
        g_object_unref(valor);
        for (int c : {kTeclas, kBotones}) o.tomadas[c] = std::max(o.tomadas[c], cuenta[c]);
        if (o.retenidos.empty()) return;
        GdkEvent* primero = o.retenidos.front();
        // An answer given once the page had taken everything before the key says where the focus is.
        const bool cubre = cuenta[kTeclas] >= o.entregadas[kTeclas] - o.perdidas[kTeclas] &&
                           cuenta[kBotones] >= o.entregadas[kBotones] - o.perdidas[kBotones];
        if (abre_lista(primero) && !o.lista_decidida && cubre) {
            o.lista_decidida = true;
            o.en_lista = lista;
        }
        soltar_retenidos(v);
    } catch (...) {
    }
}

// One question at a time, answered once the page has handled all it was handed before it.
void preguntar(Ventana& v) {
    auto& o = v.orden;
    if (o.preguntando || !v.vista) return;
    o.preguntando = true;
    webkit_web_view_evaluate_javascript(v.vista, kPregunta, -1, kMundo, nullptr, nullptr, al_responder,
                                        new Pregunta{&v, o.pagina});
}

Tanda::Tecla tipo_de_tecla(const GdkEventKey& k) {
    if (k.is_modifier) return Tanda::Tecla::Modificador;
    if (k.keyval == GDK_KEY_Return || k.keyval == GDK_KEY_KP_Enter || k.keyval == GDK_KEY_ISO_Enter) {
        return Tanda::Tecla::Enter;
    }
    const gunichar c = gdk_keyval_to_unicode(k.keyval);
    const bool combinada = (k.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK)) != 0;
    return c > ' ' && g_unichar_isprint(c) && !combinada ? Tanda::Tecla::Caracter : Tanda::Tecla::Otra;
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
    return v.orden.clic_en + static_cast<std::uint32_t>((g_get_monotonic_time() - v.orden.escaneo_desde) / 1000);
}

// The click and what waited behind it go on, in their turn behind the scan; `por` says why.
void terminar_espera(Ventana& v, const char* por) {
    auto& o = v.orden;
    if (o.reloj_escaneo != 0) {
        g_source_remove(o.reloj_escaneo);
        o.reloj_escaneo = 0;
    }
    auto esperan = std::exchange(o.tras_escaneo, {});
    if (esperan.empty()) return;
    informar(v, "escaneo retuvo el clic " + std::to_string((g_get_monotonic_time() - o.escaneo_desde) / 1000) + " ms (" +
                    por + ")");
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
    auto& o = v.orden;
    o.reloj_escaneo = 0;
    try {
        const std::uint32_t ahora = hora_del_servidor(v);
        if (gdk_events_pending() && o.vueltas_escaneo++ < kVueltasEscaneo) {
            vigilar_escaneo(v, 0);
        } else if (const std::uint32_t limite = o.tanda.limite(); antes(ahora, limite)) {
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
    if (v.orden.reloj_escaneo != 0) g_source_remove(v.orden.reloj_escaneo);
    v.orden.reloj_escaneo = g_timeout_add_full(G_PRIORITY_DEFAULT + 1, ms, al_vencer_escaneo, &v, nullptr);
}

// An input event while a click waits for a scan: the scan's keys go on, the rest waits.
void durante_escaneo(Ventana& v, GdkEvent* ev) {
    auto& o = v.orden;
    if (ev->type == GDK_KEY_PRESS) {
        switch (o.tanda.tecla(tipo_de_tecla(ev->key), ev->key.time)) {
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
    // A key's release: every key pressed behind the click went before it.
    if (ev->type == GDK_KEY_RELEASE) return encolar(v, ev);
    o.tras_escaneo.push_back(gdk_event_copy(ev));
}

// Every event of the display, before GTK's own handling.
void al_evento(GdkEvent* ev, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    try {
        if (!es_entrada(ev)) {
            solo_el_boton_principal(ev);
            gtk_main_do_event(ev);
            return;
        }
        auto& o = v.orden;
        // An open list's popup holds the grab: its keys and presses are its own, never held.
        if (o.retenidos.empty() && o.tras_escaneo.empty() && hay_emergente(v)) {
            gtk_main_do_event(ev);
            return;
        }
        if (!o.tras_escaneo.empty()) return durante_escaneo(v, ev);
        if (ev->type == GDK_KEY_PRESS) o.tanda.tecla(tipo_de_tecla(ev->key), ev->key.time);
        if (es_clic(v, ev)) {
            if (o.tanda.clic(gdk_event_get_time(ev))) {
                o.clic_en = gdk_event_get_time(ev);
                o.escaneo_desde = g_get_monotonic_time();
                o.vueltas_escaneo = 0;
                o.tras_escaneo.push_back(gdk_event_copy(ev));
                // The window may get the click late: the server's clock says how long is left.
                vigilar_escaneo(v, 0);
                return;
            }
        }
        encolar(v, ev);
    } catch (...) {
        gtk_main_do_event(ev);
    }
}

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
    JSCValue* n = jsc_value_is_array(tomadas) ? jsc_value_object_get_property_at_index(tomadas, 0) : nullptr;
    if (n && jsc_value_is_number(n)) {
        const double t = jsc_value_to_double(n);
        if (t >= 0 && t < 1e15) o.tomadas[kTeclas] = std::max(o.tomadas[kTeclas], static_cast<std::int64_t>(t));
    }
    if (n) g_object_unref(n);
    g_object_unref(tomadas);
    const std::int64_t nunca = std::max<std::int64_t>(0, o.teclas_antes_de_la_marca - o.perdidas[kTeclas] - o.tomadas[kTeclas]);
    o.perdidas[kTeclas] += nunca;
    informar(v, "orden marca: no tomadas " + std::to_string(nunca) + " teclas, " +
                    std::to_string((g_get_monotonic_time() - o.retenido_desde) / 1000) + " ms");
    soltar_retenidos(v);
}

// The page's counts of the keys and of the presses and releases it took.
void al_tomar(WebKitUserContentManager*, WebKitJavascriptResult* resultado, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    try {
        JSCValue* valor = webkit_javascript_result_get_js_value(resultado);
        if (jsc_value_is_object(valor) && !jsc_value_is_array(valor)) return al_llegar_marca(v, valor);
        if (!jsc_value_is_array(valor)) return;
        for (int c : {kTeclas, kBotones}) {
            JSCValue* n = jsc_value_object_get_property_at_index(valor, static_cast<guint>(c));
            if (jsc_value_is_number(n)) {
                const double t = jsc_value_to_double(n);
                if (t >= 0 && t < 1e15) v.orden.tomadas[c] = std::max(v.orden.tomadas[c], static_cast<std::int64_t>(t));
            }
            g_object_unref(n);
        }
        soltar_retenidos(v);
    } catch (...) {
    }
}

}  // namespace

void instalar_orden(Ventana& v, WebKitUserContentManager* contenido) {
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
    // Keys and presses reach GTK through the order kept here.
    gdk_event_handler_set(al_evento, &v, nullptr);
}

void reiniciar_orden(Ventana& v) {
    auto& o = v.orden;
    for (int c : {kTeclas, kBotones}) o.entregadas[c] = o.tomadas[c] = o.perdidas[c] = 0;
    // Answers to questions asked of the page before, and its marker, are not this page's.
    ++o.pagina;
    o.preguntando = false;
    o.marca = 0;
    soltar_retenidos(v);
}

}  // namespace pos::ventana
