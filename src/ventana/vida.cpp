// The page's life: its navigations refused outside its own page, its loads reported.

#include "ventana/vida.hpp"

#include <string>

#include "ventana/estado_ventana.hpp"
#include "ventana/ventana.hpp"

namespace pos::ventana {
namespace {

// Only the page's own origin is ever shown; no other window is ever opened.
gboolean al_decidir(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType tipo, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    if (tipo != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && tipo != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* navegacion = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* accion = webkit_navigation_policy_decision_get_navigation_action(navegacion);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(accion));
    const std::string destino = uri ? uri : "";
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && es_del_origen(destino)) return FALSE;
    webkit_policy_decision_ignore(decision);
    informar(v, "rechazada " + destino);
    return TRUE;
}


void al_cambiar_carga(WebKitWebView* vista, WebKitLoadEvent evento, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    if (evento == WEBKIT_LOAD_COMMITTED) {
        // A new page counts its keys from none.
        reiniciar_orden(v);
    }
    if (evento != WEBKIT_LOAD_FINISHED) return;
    const char* uri = webkit_web_view_get_uri(vista);
    informar(v, std::string("cargada ") + (uri ? uri : ""));
}

gboolean al_fallar_carga(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer datos) {
    informar(*static_cast<Ventana*>(datos), std::string("fallo-carga ") + (uri ? uri : "") + " " + error->message);
    return FALSE;
}

}  // namespace

void vigilar_pagina(Ventana& v) {
    g_signal_connect(v.vista, "decide-policy", G_CALLBACK(al_decidir), &v);
    g_signal_connect(v.vista, "load-changed", G_CALLBACK(al_cambiar_carga), &v);
    g_signal_connect(v.vista, "load-failed", G_CALLBACK(al_fallar_carga), &v);
}

void cargar_pagina(Ventana& v) {
    const std::string inicio = std::string(kOrigen) + "/" + v.app->contexto().ventana_principal().contenido;
    webkit_web_view_load_uri(v.vista, inicio.c_str());
}

}  // namespace pos::ventana
