#pragma once
// A click that comes while a scan is still arriving (tanda.hpp, by the server's times of its
// keys) waits for the scan's end: the scan's keys go on past it, the input after it that is not
// the scan's waits behind it, and it goes on after the scan's Enter, in its turn. A scan ends by
// its Enter, by a key that is not the scan's, by the window's losing the keyboard, or once the
// server's clock is a scanner's pause past its last key: a click never waits longer than that.

#include <gtk/gtk.h>

namespace pos::ventana {

struct Ventana;

// An input event of the display's, before the order of input has it: true when a click waiting
// for a scan took it (or it is such a click), false when it goes its way.
bool escaneo_toma(Ventana& v, GdkEvent* ev);

// The window lost the keyboard: no scan goes on, and a click that waits goes.
void escaneo_sin_foco(Ventana& v);

}  // namespace pos::ventana
