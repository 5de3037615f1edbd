#pragma once
// The keys of a list that drops down. A key that opens a list on a till's other programs (F4,
// Alt+Down, Alt+Up) opens the list that has the focus here too, as the engine's own key for it
// (Space) does: the order asks the page whether a list has the focus, and the key becomes that
// Space. Its release goes the way its press went, whichever path it takes. An open list's popup
// holds the grab, and its input is its own.

#include <gtk/gtk.h>

namespace pos::ventana {

struct Ventana;

// F4, or Alt with Down or Up alone.
bool abre_lista(const GdkEvent* ev);

// The press `ev` of a key that opens a list, about to reach a list that has the focus: it
// becomes the engine's Space, and its release will too.
void abrir_con_espacio(Ventana& v, GdkEvent* ev);

// A key's release on its way to GTK: the release of a key pressed as a list's own Space goes as
// that Space.
void soltar_como_se_pulso(Ventana& v, GdkEvent* ev);

// A popup of the engine's (an open list) holds the grab.
bool hay_emergente(const Ventana& v);

}  // namespace pos::ventana
