#pragma once
// The page's life in the window: it shows the till's own page and nothing else, from its load
// to the end of the program.

namespace pos::ventana {

struct Ventana;

// Watches the web view's navigations and loads.
void vigilar_pagina(Ventana& v);

// Loads the till's page.
void cargar_pagina(Ventana& v);

}  // namespace pos::ventana
