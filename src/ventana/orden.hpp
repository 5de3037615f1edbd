#pragma once
// The order of input: keys and button presses reach the page in the order the display server
// gave them to the window, however the web view's own paths would reorder them, and a click
// that comes while a scan is still arriving reaches it after the scan's Enter. A hold ends by
// what the page did; while the page answers nothing, nothing held is counted lost or goes ahead.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>

#include "ventana/tanda.hpp"

namespace pos::ventana {

struct Ventana;

// A click that fell inside a scan waits in `esperan`, with the input after it that is not the
// scan's (escaneo.cpp).
struct EsperaEscaneo {
    Tanda tanda;
    std::deque<GdkEvent*> esperan;
    guint reloj = 0;
    int vueltas = 0;
    gint64 desde = 0;         // when the click began to wait (monotonic µs)
    std::uint32_t clic_en = 0;  // the held click's server time
};

// Of the keys [0] and the button presses and releases [1] since the page loaded: those that
// reached the web view (counted as the page counts them), those the page said it took, and
// those a hold found it never would; the input held back meanwhile.
struct OrdenEntrada {
    std::int64_t entregadas[2] = {0, 0};
    std::int64_t tomadas[2] = {0, 0};
    std::int64_t perdidas[2] = {0, 0};
    guint botones_en_la_vista = 0;  // the mouse buttons whose press reached the web view, as a mask
    std::deque<GdkEvent*> retenidos;
    bool soltando = false;
    gint64 retenido_desde = 0;
    // While input is held: a look every so often, the page's last sign of life, and how long
    // the hold has lasted in time during which the page answered (monotonic µs).
    guint reloj_vigilia = 0;
    gint64 vida_en = 0;
    gint64 respondida = 0;
    EsperaEscaneo escaneo;
    // GTK is handing on an event of the display's: only those count (the engine hands a key the
    // page left unused back to GTK, which is the same key again).
    bool de_la_pantalla = false;
    // The question to the page: whether one is out, and the page it went to.
    bool preguntando = false;
    std::uint64_t pagina = 0;
    // The marker sent down the engine's key path behind the keys the page has not taken: its
    // number (0: none out), and how many keys had reached the web view before it.
    std::int64_t marca = 0;
    std::int64_t marcas = 0;
    std::int64_t teclas_antes_de_la_marca = 0;
    // The held key that opens a list, once the page said whether a list has the focus.
    bool lista_decidida = false;
    bool en_lista = false;
    guint16 tecla_lista = 0;  // the key pressed as a list's own, whose release goes the same way
};

// Puts the page's count of what it took into `contenido`, counts what reaches the web view, and
// puts every display event of the process through the order kept here. After the web view is made.
void instalar_orden(Ventana& v, WebKitUserContentManager* contenido);

// A new page counts from none: what was held goes on.
void reiniciar_orden(Ventana& v);

// For the rooms of this folder. An event of the display's in its turn: handed on now, or held
// behind what waits.
void encolar(Ventana& v, GdkEvent* ev);

}  // namespace pos::ventana
