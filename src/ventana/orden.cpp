// The order of input (orden.hpp). The window gets every key and button press from the display
// server in the order they were made, before the web view does. The engine then hands keys and
// presses to the page on paths of their own, and on a busy page either can overtake the other: a
// press made after a scan's keys can arrive among them, and a key typed after a click before it.
// So a press that comes while the page has not yet taken every key that reached the web view
// before it, or a key while it has not taken a press or release, is held here with all input
// after it, and goes on, in the order made, once the page says it has taken them (cuenta.cpp
// counts both sides; its marker tells at once which keys the page never will take).
//
// A hold ends by what the page did, never by a clock while the page answers nothing. While input
// is held the page is asked, every kPasoVigiliaMs, what it took; a page that stalls (its process
// stopped, a long task) answers nothing and takes nothing, so its held input waits for as long as
// it stalls short of its replacement (vida.cpp). The bound is left for input the page never takes
// while it answers (a button it never gets): kRetencionMaximaUs counted only over time in which
// its answers kept coming, to which a stall, or the window's own stop, adds nothing.
//
// A key that opens a list waits until the page has taken everything and said whether a list has
// the focus (lista.cpp); a click that falls inside a scan waits for the scan first (escaneo.cpp).

#include "ventana/orden.hpp"

#include <string>
#include <utility>

#include "ventana/cuenta.hpp"
#include "ventana/escaneo.hpp"
#include "ventana/estado_ventana.hpp"
#include "ventana/lista.hpp"

namespace pos::ventana {
namespace {

// Input the page never takes while it answers is let go after this much of its answering.
constexpr gint64 kRetencionMaximaUs = 1'500'000;
// How often a hold looks at the page and asks it again.
constexpr guint kPasoVigiliaMs = 100;
// Two signs of life this close together say the page ran between them; a longer silence (a
// stall, the window itself stopped) adds nothing to the hold's bound.
constexpr gint64 kHuecoVivoUs = 400'000;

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
    soltar_como_se_pulso(v, ev);
    const bool antes = std::exchange(o.de_la_pantalla, true);
    gtk_main_do_event(ev);
    o.de_la_pantalla = antes;
}

// An event of one kind waits while the page has not taken all of the other kind handed to it; a
// key that opens a list, until the page has taken everything and said where its focus is.
bool debe_esperar(Ventana& v, const GdkEvent* ev) {
    if (abre_lista(ev)) return pendientes(v, kTeclas) > 0 || pendientes(v, kBotones) > 0 || !v.orden.lista_decidida;
    const int c = clase(ev);
    return c >= 0 && pendientes(v, 1 - c) > 0;
}

void soltar_retenidos(Ventana& v);

// The page will never take what it has not: from here its count is the truth.
void vencer_retencion(Ventana& v) {
    auto& o = v.orden;
    for (int c : {kTeclas, kBotones}) o.perdidas[c] = o.entregadas[c] - o.tomadas[c];
    // A key held to open a list goes on as it came.
    o.lista_decidida = true;
    o.en_lista = false;
    informar(v, "orden sin respuesta");
    soltar_retenidos(v);
}

gboolean al_vigilar(gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    auto& o = v.orden;
    try {
        if (o.retenidos.empty()) {
            o.reloj_vigilia = 0;
            return G_SOURCE_REMOVE;
        }
        if (o.respondida >= kRetencionMaximaUs) {
            vencer_retencion(v);
        } else {
            preguntar(v);
        }
        if (!o.retenidos.empty()) return G_SOURCE_CONTINUE;
    } catch (...) {
    }
    o.reloj_vigilia = 0;
    return G_SOURCE_REMOVE;
}

// A hold begins, or a new first event of it waits: its bound counts afresh, and what the page has
// not taken is asked about and marked.
void vigilar_retencion(Ventana& v) {
    auto& o = v.orden;
    o.respondida = 0;
    o.retenido_desde = g_get_monotonic_time();
    if (o.reloj_vigilia == 0) o.reloj_vigilia = g_timeout_add(kPasoVigiliaMs, al_vigilar, &v);
    if (pendientes(v, kTeclas) > 0) marcar(v);
    preguntar(v);
}

// Hands on, in order, what was held, up to an event that must wait for what went meanwhile.
void soltar_retenidos(Ventana& v) {
    auto& o = v.orden;
    if (o.soltando) return;
    o.soltando = true;
    const bool habia = !o.retenidos.empty();
    bool solto = false;
    while (!o.retenidos.empty()) {
        GdkEvent* ev = o.retenidos.front();
        if (debe_esperar(v, ev)) {
            o.soltando = false;
            if (solto) vigilar_retencion(v);
            return;
        }
        solto = true;
        o.retenidos.pop_front();
        if (abre_lista(ev)) {
            o.lista_decidida = false;
            if (o.en_lista) abrir_con_espacio(v, ev);
        }
        repartir(v, ev);
        gdk_event_free(ev);
    }
    o.soltando = false;
    if (habia) {
        informar(v, "orden retenida " + std::to_string((g_get_monotonic_time() - o.retenido_desde) / 1000) + " ms");
    }
}

// Every event of the display, before GTK's own handling.
void al_evento(GdkEvent* ev, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    try {
        if (ev->type == GDK_FOCUS_CHANGE && !ev->focus_change.in) escaneo_sin_foco(v);
        if (!es_entrada(ev)) {
            solo_el_boton_principal(ev);
            gtk_main_do_event(ev);
            return;
        }
        auto& o = v.orden;
        // An open list's popup holds the grab: its keys and presses are its own, never held.
        if (o.retenidos.empty() && o.escaneo.esperan.empty() && hay_emergente(v)) {
            if (ev->type == GDK_KEY_RELEASE) o.escaneo.tanda.soltar(ev->key.hardware_keycode, ev->key.time);
            repartir(v, ev);
            return;
        }
        if (escaneo_toma(v, ev)) return;
        encolar(v, ev);
    } catch (...) {
        gtk_main_do_event(ev);
    }
}

}  // namespace

// The page ran: the time since its last sign counts toward the bound when the two were close.
void al_saber_de_la_pagina(Ventana& v) {
    auto& o = v.orden;
    const gint64 ahora = g_get_monotonic_time();
    if (!o.retenidos.empty() && o.vida_en != 0 && ahora - o.vida_en <= kHuecoVivoUs) o.respondida += ahora - o.vida_en;
    o.vida_en = ahora;
    soltar_retenidos(v);
}

void encolar(Ventana& v, GdkEvent* ev) {
    auto& o = v.orden;
    if (o.retenidos.empty() && !abre_lista(ev) && !debe_esperar(v, ev)) {
        repartir(v, ev);
        return;
    }
    const bool primero = o.retenidos.empty();
    o.retenidos.push_back(gdk_event_copy(ev));
    if (!primero) return;
    o.lista_decidida = false;
    vigilar_retencion(v);
}

void instalar_orden(Ventana& v, WebKitUserContentManager* contenido) {
    instalar_cuenta(v, contenido);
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
    o.vida_en = 0;
    soltar_retenidos(v);
}

}  // namespace pos::ventana
