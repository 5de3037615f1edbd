#pragma once
// The page's life in the window: it shows the till's own page and nothing else, from its load
// to the end of the program. No engine menu, no navigation but the window's own load of that
// page; a web process that ends, or stops answering for long, is replaced and the page loads
// again, told that it was restarted. The window asks the page every few seconds whether it
// answers, so that a page that hangs while nobody touches the till is found too. A page is judged
// only by time the window itself ran: an answer waiting when the window resumes from a stop of
// its own (a paused machine, heavy swapping) is read before any bound counts that stop.

#include <glib.h>

#include <cstdint>
#include <string>

namespace pos::ventana {

struct Ventana;

// How long the web process of a loaded page may go without answering (WebKit says so some 3 s
// after input it did not answer; the window's own question finds it with no input) before it
// is ended and replaced: some hundred times the longest a busy page was seen to take.
inline constexpr guint kSinRespuestaMaximaMs = 10000;
// How often a loaded page is asked whether it answers; a question still unanswered after
// kSinRespuestaMaximaMs ends its web process.
inline constexpr guint kPeriodoLatidoMs = 2000;

struct VidaPagina {
    std::string carga_propia;    // the address of the window's own load not yet let through
    bool reiniciada = false;     // the page was loaded again after its web process ended
    bool cargada = false;        // the page finished loading: the bound on answering applies
    bool sin_respuesta = false;  // WebKit says its web process does not answer
    gint64 sin_respuesta_us = 0;  // the window's own running time since it said so
    guint reloj_recarga = 0;     // the load again, soon
    gint64 ultima_recarga = 0;   // when the page was last loaded again (monotonic µs)
    guint reloj_latido = 0;      // asks the loaded page, and looks at how long it has not answered
    gint64 latido_enviado = 0;   // when the question still unanswered went (monotonic µs), or 0
    gint64 silencio_us = 0;      // the window's own running time since that question went
    gint64 ultimo_latido = 0;    // when the last question went
    gint64 ultimo_paso = 0;      // the last look (monotonic µs)
    std::uint64_t carga = 0;     // the page's load, which an answer must be of
    gint64 silencio_maximo = 0;  // the longest a loaded page took to answer (µs)
    const void* arrastre_rechazado = nullptr;  // the drag from another program last refused
};

// Watches the web view's navigations, loads, menu and web process.
void vigilar_pagina(Ventana& v);

// Loads the till's page.
void cargar_pagina(Ventana& v);

}  // namespace pos::ventana
