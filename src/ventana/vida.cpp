// The page's life (vida.hpp). The window is a till, not a browser: the engine's menu, its
// navigations (a link, a form, a drop, the mouse's back and forward buttons, a reload) and
// drops from other programs never show; only the window's own load of the till's page goes
// through. A page whose web process is gone is loaded again in a new one.

#include "ventana/vida.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "ventana/estado_ventana.hpp"
#include "ventana/puente.hpp"
#include "ventana/ventana.hpp"

namespace pos::ventana {
namespace {

// A page that dies again this soon after it came back waits a little before the next try, so
// that a web process that cannot start does not take the whole machine.
constexpr gint64 kRecargaSeguidaUs = 10'000'000;
constexpr guint kEsperaRecargaSeguidaMs = 2000;
// The looks at the page come every second; one that comes later than this after the last counts
// only this much: the window itself was stopped, and the page cannot be blamed for that time.
constexpr guint kPasoLatidoMs = 1000;
constexpr gint64 kPasoMaximoUs = 2 * kPasoLatidoMs * 1000;
constexpr gint64 kSinRespuestaMaximaUs = static_cast<gint64>(kSinRespuestaMaximaMs) * 1000;

// Only the window's own load of the till's page goes; every other navigation, inside the app
// origin too, and every other window, is refused.
gboolean al_decidir(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType tipo, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    try {
        if (tipo != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && tipo != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        auto* navegacion = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* accion = webkit_navigation_policy_decision_get_navigation_action(navegacion);
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(accion));
        const std::string destino = uri ? uri : "";
        const bool propia = tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !v.vida.carga_propia.empty() &&
                            destino == v.vida.carga_propia &&
                            webkit_navigation_action_get_navigation_type(accion) == WEBKIT_NAVIGATION_TYPE_OTHER &&
                            !webkit_navigation_action_is_user_gesture(accion);
        if (propia) {
            v.vida.carga_propia.clear();
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        webkit_policy_decision_ignore(decision);
        informar(v, "rechazada " + destino);
    } catch (...) {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

// No engine menu anywhere (right click, the menu key, Shift+F10): its entries are a browser's
// (Back, Reload...). Fields keep Ctrl+X, Ctrl+C and Ctrl+V.
gboolean al_pedir_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer datos) {
    informar(*static_cast<Ventana*>(datos), "menu rechazado");
    return TRUE;
}

// Only the main button reaches the page. The others have a browser's uses only (the menu, paste
// of the selection, back and forward), and a right press whose menu is refused would leave the
// page without its release, as if the button were still held.
gboolean al_pulsar(GtkWidget*, GdkEventButton* evento, gpointer) { return evento->button != GDK_BUTTON_PRIMARY; }

// What another program drags onto the window (a file, a link, text) is never taken; drags
// inside the page go on.
bool de_otro_programa(GdkDragContext* contexto) { return gtk_drag_get_source_widget(contexto) == nullptr; }

// Refused as it comes over the window, so that the other program never drops it.
gboolean al_arrastrar_encima(GtkWidget*, GdkDragContext* contexto, gint, gint, guint tiempo, gpointer datos) {
    if (!de_otro_programa(contexto)) return FALSE;
    gdk_drag_status(contexto, static_cast<GdkDragAction>(0), tiempo);
    auto& v = *static_cast<Ventana*>(datos);
    if (v.vida.arrastre_rechazado != contexto) informar(v, "arrastre rechazado");
    v.vida.arrastre_rechazado = contexto;
    return TRUE;
}

gboolean al_soltar(GtkWidget*, GdkDragContext* contexto, gint, gint, guint tiempo, gpointer datos) {
    if (!de_otro_programa(contexto)) return FALSE;
    gtk_drag_finish(contexto, FALSE, FALSE, tiempo);
    return TRUE;
}

void al_dejar_arrastre(GtkWidget*, GdkDragContext*, guint, gpointer datos) {
    static_cast<Ventana*>(datos)->vida.arrastre_rechazado = nullptr;
}

void quitar_reloj(guint& reloj) {
    if (reloj != 0) g_source_remove(reloj);
    reloj = 0;
}

void vigilar_respuesta(Ventana& v);
void latir(Ventana& v);

void dejar_de_vigilar(Ventana& v) {
    v.vida.sin_respuesta = false;
    v.vida.sin_respuesta_us = 0;
}

void al_cambiar_carga(WebKitWebView* vista, WebKitLoadEvent evento, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    try {
        if (evento == WEBKIT_LOAD_COMMITTED) {
            // A new page counts its keys from none.
            reiniciar_orden(v);
        }
        if (evento != WEBKIT_LOAD_FINISHED) return;
        v.vida.cargada = true;
        latir(v);
        const char* uri = webkit_web_view_get_uri(vista);
        informar(v, std::string("cargada ") + (uri ? uri : ""));
        // A start that is slow to answer is not a page that stopped: the bound counts from here.
        if (!webkit_web_view_get_is_web_process_responsive(vista)) vigilar_respuesta(v);
    } catch (...) {
    }
}

gboolean al_fallar_carga(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer datos) {
    try {
        informar(*static_cast<Ventana*>(datos), std::string("fallo-carga ") + (uri ? uri : "") + " " + error->message);
    } catch (...) {
    }
    return FALSE;
}

// The page is loaded again in a new web process, told that it was restarted: the sale that was
// on screen is gone (nothing of it was recorded), pos.db is the core's and untouched.
void al_terminar_proceso(WebKitWebView*, WebKitWebProcessTerminationReason razon, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    try {
        dejar_de_vigilar(v);
        v.vida.cargada = false;
        v.vida.latido_enviado = 0;
        informar(v, std::string("proceso-web terminado ") +
                        (razon == WEBKIT_WEB_PROCESS_CRASHED                   ? "fallo"
                         : razon == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memoria"
                                                                              : "cerrado"));
        if (v.vida.reloj_recarga != 0) return;
        const gint64 ahora = g_get_monotonic_time();
        const bool seguida = v.vida.ultima_recarga != 0 && ahora - v.vida.ultima_recarga < kRecargaSeguidaUs;
        v.vida.reloj_recarga = g_timeout_add(
            seguida ? kEsperaRecargaSeguidaMs : 0,
            [](gpointer datos) -> gboolean {
                auto& v = *static_cast<Ventana*>(datos);
                v.vida.reloj_recarga = 0;
                if (!v.vista) return G_SOURCE_REMOVE;
                try {
                    v.vida.ultima_recarga = g_get_monotonic_time();
                    if (!v.vida.reiniciada) anunciar_reinicio(v);
                    v.vida.reiniciada = true;
                    informar(v, "recargada");
                    cargar_pagina(v);
                } catch (...) {
                }
                return G_SOURCE_REMOVE;
            },
            &v);
    } catch (...) {
    }
}

// A question to the page every kPeriodoLatidoMs, one at a time, in a script world of the
// window's own; the page's main thread answers it between its tasks, as it takes input.
constexpr const char* kMundoLatido = "pos-latido";

struct Latido {
    Ventana* v;
    std::uint64_t carga;
};

void al_responder_latido(GObject* vista, GAsyncResult* resultado, gpointer datos) {
    std::unique_ptr<Latido> l(static_cast<Latido*>(datos));
    auto& v = *l->v;
    GError* error = nullptr;
    JSCValue* valor = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(vista), resultado, &error);
    if (valor) g_object_unref(valor);
    if (error) g_error_free(error);
    if (l->carga != v.vida.carga || v.vida.latido_enviado == 0) return;
    try {
        const gint64 silencio = g_get_monotonic_time() - v.vida.latido_enviado;
        v.vida.latido_enviado = 0;
        v.vida.silencio_us = 0;
        if (silencio > v.vida.silencio_maximo) {
            v.vida.silencio_maximo = silencio;
            informar(v, "silencio maximo " + std::to_string(silencio / 1000) + " ms");
        }
    } catch (...) {
    }
}

// Ends the web process that did not answer, with the reason on the probe's line.
void terminar_por_silencio(Ventana& v, const std::string& por) {
    informar(v, "proceso-web cerrado por no responder" + por);
    webkit_web_view_terminate_web_process(v.vista);
}

gboolean al_latir(gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    try {
        const gint64 ahora = g_get_monotonic_time();
        const gint64 paso = std::min(ahora - v.vida.ultimo_paso, kPasoMaximoUs);
        v.vida.ultimo_paso = ahora;
        if (!v.vista || !v.vida.cargada || v.vida.reloj_recarga != 0) return G_SOURCE_CONTINUE;
        // WebKit's own report, some seconds after input the web process did not answer.
        if (v.vida.sin_respuesta) {
            v.vida.sin_respuesta_us += paso;
            if (v.vida.sin_respuesta_us >= kSinRespuestaMaximaUs) {
                dejar_de_vigilar(v);
                if (!webkit_web_view_get_is_web_process_responsive(v.vista)) {
                    terminar_por_silencio(v, "");
                    return G_SOURCE_CONTINUE;
                }
            }
        }
        if (v.vida.latido_enviado != 0) {
            v.vida.silencio_us += paso;
            if (v.vida.silencio_us < kSinRespuestaMaximaUs) return G_SOURCE_CONTINUE;
            v.vida.latido_enviado = 0;
            v.vida.silencio_us = 0;
            terminar_por_silencio(v, " a la ventana en " + std::to_string(kSinRespuestaMaximaMs / 1000) + " s");
            return G_SOURCE_CONTINUE;
        }
        if (ahora - v.vida.ultimo_latido < static_cast<gint64>(kPeriodoLatidoMs) * 1000) return G_SOURCE_CONTINUE;
        v.vida.ultimo_latido = v.vida.latido_enviado = ahora;
        v.vida.silencio_us = 0;
        webkit_web_view_evaluate_javascript(v.vista, "0", -1, kMundoLatido, nullptr, nullptr, al_responder_latido,
                                            new Latido{&v, v.vida.carga});
    } catch (...) {
    }
    return G_SOURCE_CONTINUE;
}

// The looks start with the first loaded page and go on for the program's life; a second of
// grain keeps the bound within a second.
void latir(Ventana& v) {
    if (v.vida.reloj_latido != 0) return;
    v.vida.ultimo_paso = g_get_monotonic_time();
    v.vida.reloj_latido = g_timeout_add(kPasoLatidoMs, al_latir, &v);
}

// WebKit says when its web process has not answered for a while (a page stuck in a loop, a
// process stopped); still so after kSinRespuestaMaximaMs of the window's own running, it is
// ended and replaced.
void vigilar_respuesta(Ventana& v) {
    if (v.vida.sin_respuesta) return;
    informar(v, "proceso-web sin respuesta");
    v.vida.sin_respuesta = true;
    v.vida.sin_respuesta_us = 0;
}

void al_cambiar_respuesta(GObject*, GParamSpec*, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    if (!v.vista) return;
    try {
        if (webkit_web_view_get_is_web_process_responsive(v.vista)) {
            if (v.vida.sin_respuesta) informar(v, "proceso-web responde");
            dejar_de_vigilar(v);
            return;
        }
        if (v.vida.cargada) vigilar_respuesta(v);
    } catch (...) {
    }
}

void al_destruir_vista(GtkWidget*, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    quitar_reloj(v.vida.reloj_recarga);
    quitar_reloj(v.vida.reloj_latido);
    v.vista = nullptr;
}

}  // namespace

void vigilar_pagina(Ventana& v) {
    g_signal_connect(v.vista, "decide-policy", G_CALLBACK(al_decidir), &v);
    g_signal_connect(v.vista, "context-menu", G_CALLBACK(al_pedir_menu), &v);
    g_signal_connect(v.vista, "button-press-event", G_CALLBACK(al_pulsar), &v);
    g_signal_connect(v.vista, "button-release-event", G_CALLBACK(al_pulsar), &v);
    g_signal_connect(v.vista, "drag-motion", G_CALLBACK(al_arrastrar_encima), &v);
    g_signal_connect(v.vista, "drag-drop", G_CALLBACK(al_soltar), &v);
    g_signal_connect(v.vista, "drag-leave", G_CALLBACK(al_dejar_arrastre), &v);
    g_signal_connect(v.vista, "load-changed", G_CALLBACK(al_cambiar_carga), &v);
    g_signal_connect(v.vista, "load-failed", G_CALLBACK(al_fallar_carga), &v);
    g_signal_connect(v.vista, "web-process-terminated", G_CALLBACK(al_terminar_proceso), &v);
    g_signal_connect(v.vista, "notify::is-web-process-responsive", G_CALLBACK(al_cambiar_respuesta), &v);
    g_signal_connect(v.vista, "destroy", G_CALLBACK(al_destruir_vista), &v);
}

void cargar_pagina(Ventana& v) {
    const std::string inicio = std::string(kOrigen) + "/" + v.app->contexto().ventana_principal().contenido;
    v.vida.carga_propia = inicio;
    v.vida.cargada = false;
    // Questions asked of the page before are not of this load.
    ++v.vida.carga;
    v.vida.latido_enviado = 0;
    dejar_de_vigilar(v);
    webkit_web_view_load_uri(v.vista, inicio.c_str());
}

}  // namespace pos::ventana
