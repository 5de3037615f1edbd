#pragma once
// What the page took of the input that reached it. A script in a world of its own, out of the
// page's reach, counts the keys and the presses and releases the page took and tells the window;
// the window counts what the display handed the web view, as the page counts it. A question to
// the page answers its counts and whether a list has the focus; a marker key sent down the
// engine's key path behind the keys not yet taken says, when it arrives, which it never will.
// Every count, answer and marker is a sign that the page runs, and the order of input hears of it.

#include <webkit2/webkit2.h>

#include <cstdint>

namespace pos::ventana {

struct Ventana;

inline constexpr int kTeclas = 0, kBotones = 1;

// The count script into every page, its messages, and the web view's count of what reached it.
void instalar_cuenta(Ventana& v, WebKitUserContentManager* contenido);

// What the page has not taken of kind `clase` that reached it; a count of the page's above the
// window's says that what a hold took for lost was not.
std::int64_t pendientes(Ventana& v, int clase);

// Asks the page, one question at a time, what it took and whether a list has the focus.
void preguntar(Ventana& v);

// Sends the marker behind the keys the page has not taken, unless one is out.
void marcar(Ventana& v);

// The page answered (orden.cpp): a count, an answer or the marker came, of this page.
void al_saber_de_la_pagina(Ventana& v);

}  // namespace pos::ventana
