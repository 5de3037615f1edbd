#pragma once
// The page's way to the core: the asset set served on the "app" scheme under its security
// policy, and `window.__POS_PUENTE__`, put into the page before its own script runs, whose
// `invocar(comando, argumentos)` reaches the shell's commands through a script message handler
// and resolves with the reply or rejects with the command's text; its `pantallaReiniciada` says
// whether the page was loaded again after its web process ended.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

namespace pos::ventana {

struct Ventana;

// Registers the scheme on `contexto` and the bridge in `contenido`, for every page it shows.
void instalar_puente(Ventana& v, WebKitWebContext* contexto, WebKitUserContentManager* contenido);

// From the next load on, the bridge tells the page that the window loaded it again after its
// web process ended (`pantallaReiniciada`).
void anunciar_reinicio(Ventana& v);

// Hands the page an event of a channel it opened (`evento` is JSON text); from any thread.
void emitir_a_la_pagina(Ventana& v, std::int64_t canal, std::string evento);

}  // namespace pos::ventana
