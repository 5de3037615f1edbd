#include "ventana/ventana.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "json_texto.hpp"
#include "shell/activos.hpp"
#include "shell/complementos.hpp"
#include "shell/solicitud.hpp"

namespace pos::ventana {
namespace {

using Json = nlohmann::json;

// Put into every page before its own script: the bridge object over the script message
// handler "pos". Replies come back as {"ok": value} or {"err": "text"}, so that a failed
// command rejects with the plain text.
constexpr const char* kPuente = R"js((() => {
  'use strict';
  const manejador = window.webkit.messageHandlers.pos;
  const canales = new Map();
  let siguiente = 1;
  const puente = Object.freeze({
    invocar(comando, argumentos) {
      let mensaje;
      try {
        mensaje = JSON.stringify({ cmd: String(comando), args: argumentos === undefined ? {} : argumentos });
      } catch (e) {
        return Promise.reject(String(e));
      }
      return manejador.postMessage(mensaje).then((texto) => {
        const respuesta = JSON.parse(texto);
        if (Object.prototype.hasOwnProperty.call(respuesta, 'err')) throw respuesta.err;
        return respuesta.ok;
      });
    },
    canal(alEvento) {
      const id = siguiente++;
      canales.set(id, alEvento);
      return id;
    },
    emitir(id, evento) {
      const alEvento = canales.get(id);
      if (alEvento) alEvento(evento);
    },
    // The window hands the page keys and presses in the order they were made: the page need
    // not guess it from the events' times.
    ordenDeVentana: true,
  });
  Object.defineProperty(window, '__POS_PUENTE__', { value: puente });
  // How many keys and button presses and releases the page has taken, for the window, which
  // holds the one kind until the page has taken the other. Pointer events, as a disabled
  // control gets those and no mouse events.
  const orden = window.webkit.messageHandlers.posOrden;
  const tomadas = [0, 0];
  const tomar = (i) => (ev) => {
    if (!ev.isTrusted) return;
    tomadas[i]++;
    orden.postMessage(tomadas.slice());
  };
  window.addEventListener('keydown', tomar(0), true);
  window.addEventListener('pointerdown', tomar(1), true);
  window.addEventListener('pointerup', tomar(1), true);
})();)js";

struct Ventana {
    std::shared_ptr<shell::Aplicacion> app;
    const shell::ConfiguracionShell* conf = nullptr;
    std::unique_ptr<shell::Complementos> complementos;
    std::string etiqueta;
    GtkWidget* ventana = nullptr;
    WebKitWebView* vista = nullptr;
    bool sonda = false;  // POS_VENTANA_SONDA=1: report on standard output, run scripts from standard input
    std::string entrada;
    GtkApplication* gapp = nullptr;
    GtkWidget* aviso = nullptr;  // the notice of a failed start-up, while it shows
    GtkWidget* texto_aviso = nullptr;  // its label
    int codigo_salida = 0;
    // The order of keys and presses: the key presses [0] and the button presses and releases
    // [1] handed to the web view since the page loaded, those the page has said it took, and
    // the input held back meanwhile.
    std::uint64_t entregadas[2] = {0, 0};
    std::uint64_t tomadas[2] = {0, 0};
    std::deque<GdkEvent*> retenidos;
    guint reloj_retencion = 0;
    gint64 retenido_desde = 0;
    bool soltando = false;
};

std::mutex mutex_salida;

void informar(const Ventana& v, const std::string& linea) {
    if (!v.sonda) return;
    std::lock_guard<std::mutex> l(mutex_salida);
    std::fwrite(linea.data(), 1, linea.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Runs `f` on the main thread: at once when called there, else from the main loop.
void en_hilo_principal(std::function<void()> f) {
    auto* trabajo = new std::function<void()>(std::move(f));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer datos) -> gboolean {
            try {
                (*static_cast<std::function<void()>*>(datos))();
            } catch (...) {
            }
            return G_SOURCE_REMOVE;
        },
        trabajo, [](gpointer datos) { delete static_cast<std::function<void()>*>(datos); });
}

// The reply channel of one bridge request: completed from any thread, delivered to the
// page on the main thread.
class CanalVentana final : public shell::CanalRespuesta {
public:
    CanalVentana(Ventana& v, std::string comando, WebKitScriptMessageReply* respuesta, JSCContext* contexto)
        : v_(v), comando_(std::move(comando)), respuesta_(webkit_script_message_reply_ref(respuesta)),
          contexto_(JSC_CONTEXT(g_object_ref(contexto))) {}

    ~CanalVentana() override {
        if (!respuesta_) return;
        // Never completed: let go of WebKit's objects where they live.
        auto* r = respuesta_;
        auto* c = contexto_;
        en_hilo_principal([r, c] {
            webkit_script_message_reply_unref(r);
            g_object_unref(c);
        });
    }

protected:
    void entregar(bool ok, std::string cuerpo) override {
        std::string sobre;
        if (ok) {
            sobre = "{\"ok\":" + cuerpo + "}";
        } else {
            sobre = "{\"err\":";
            escribir_texto_json(sobre, cuerpo);
            sobre += "}";
        }
        auto* r = std::exchange(respuesta_, nullptr);
        auto* c = std::exchange(contexto_, nullptr);
        Ventana* v = &v_;
        std::string linea = "puente " + comando_ + (ok ? " ok" : " err");
        en_hilo_principal([v, r, c, sobre = std::move(sobre), linea = std::move(linea)] {
            JSCValue* valor = jsc_value_new_string(c, sobre.c_str());
            webkit_script_message_reply_return_value(r, valor);
            g_object_unref(valor);
            webkit_script_message_reply_unref(r);
            g_object_unref(c);
            informar(*v, linea);
        });
    }

private:
    Ventana& v_;
    std::string comando_;
    WebKitScriptMessageReply* respuesta_;
    JSCContext* contexto_;
};

bool pagina_local(const Ventana& v) {
    const char* uri = webkit_web_view_get_uri(v.vista);
    return uri && es_del_origen(uri);
}

gboolean al_recibir_mensaje(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* respuesta,
                            gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    try {
        std::string texto;
        if (jsc_value_is_string(valor)) {
            char* t = jsc_value_to_string(valor);
            texto = t ? t : "";
            g_free(t);
        }
        // The page is outside input too: a message nested too deep is refused before it is read.
        auto leido = shell::analizar_acotado(texto, shell::kProfundidadSolicitud);
        Json mensaje = leido ? std::move(*leido) : Json();
        const bool bien_formado =
            mensaje.is_object() && mensaje.contains("cmd") && mensaje["cmd"].is_string() && mensaje.contains("args");
        const std::string comando = bien_formado ? mensaje["cmd"].get<std::string>() : "";
        auto canal = std::make_shared<CanalVentana>(v, comando, respuesta, jsc_value_get_context(valor));
        if (!leido) {
            canal->rechazar("request is not valid JSON: " + leido.error());
            return TRUE;
        }
        if (!bien_formado) {
            canal->rechazar("the bridge takes {\"cmd\": name, \"args\": value} as JSON text");
            return TRUE;
        }
        shell::Peticion peticion{comando, shell::Carga(std::move(mensaje["args"])), canal};
        const bool local = pagina_local(v);
        if (shell::es_comando_del_shell(comando)) {
            v.complementos->atender(*v.app, v.etiqueta, local, std::move(peticion));
        } else if (!local) {
            canal->rechazar("Command " + comando + " not allowed");
        } else {
            shell::entregar_peticion(*v.app, *v.conf, std::move(peticion));
        }
    } catch (const std::exception& e) {
        webkit_script_message_reply_return_error_message(respuesta, e.what());
    }
    return TRUE;
}

// The "app" scheme: the asset set, under the security policy.
void al_pedir_activo(WebKitURISchemeRequest* pedido, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    try {
        const std::string uri = webkit_uri_scheme_request_get_uri(pedido);
        if (!es_del_origen(uri)) {
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not an asset: %s", uri.c_str());
            webkit_uri_scheme_request_finish_error(pedido, error);
            g_error_free(error);
            return;
        }
        const auto& ctx = v.app->contexto();
        auto activo = shell::servir_activo(ctx.activos, ctx.politica_seguridad, uri.substr(std::strlen(kOrigen)), kOrigen);
        if (!activo) {
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", activo.error().c_str());
            webkit_uri_scheme_request_finish_error(pedido, error);
            g_error_free(error);
            return;
        }
        const gsize largo = activo->cuerpo.size();
        GBytes* bytes = g_bytes_new(activo->cuerpo.data(), largo);
        GInputStream* flujo = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* respuesta = webkit_uri_scheme_response_new(flujo, static_cast<gint64>(largo));
        webkit_uri_scheme_response_set_status(respuesta, 200, "OK");
        webkit_uri_scheme_response_set_content_type(respuesta, activo->tipo.c_str());
        SoupMessageHeaders* cabeceras = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& c : activo->cabeceras) soup_message_headers_append(cabeceras, c.nombre.c_str(), c.valor.c_str());
        webkit_uri_scheme_response_set_http_headers(respuesta, cabeceras);
        webkit_uri_scheme_request_finish_with_response(pedido, respuesta);
        g_object_unref(respuesta);
        g_object_unref(flujo);
        g_bytes_unref(bytes);
    } catch (const std::exception& e) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", e.what());
        webkit_uri_scheme_request_finish_error(pedido, error);
        g_error_free(error);
    }
}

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


// --- The order of keys and presses ---------------------------------------------------------
//
// The window gets every key and button press from the display server in the order they were
// made, before the web view does. The engine then hands keys and presses to the page on paths
// of their own, and on a busy page either can overtake the other: a press made after a scan's
// keys can arrive among them, and a key typed after a click before it. So a press that comes
// while the page has not yet taken every key handed to it before, or a key while it has not
// taken a press or release, is held here with all input after it, and goes on once the page
// says it has taken them. Bounded, so that a page that never answers cannot freeze the till.

constexpr guint kRetencionMaximaMs = 1500;
constexpr int kTeclas = 0, kBotones = 1;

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

bool es_de_la_ventana(const Ventana& v, GdkWindow* w) {
    return w && v.ventana && gdk_window_get_toplevel(w) == gtk_widget_get_window(v.ventana);
}

// The kind GTK is about to hand the page an event of that the page counts (a key press, a
// press or release of one of the mouse's three buttons), or -1: the page's window has it, the
// web view holds the window's focus (for a key) and no grab (a popup) takes it elsewhere.
int cuenta_para_la_pagina(const Ventana& v, const GdkEvent* ev) {
    if (!v.vista || gtk_grab_get_current() != nullptr) return -1;
    if (ev->type == GDK_KEY_PRESS) {
        return es_de_la_ventana(v, ev->key.window) && gtk_window_get_focus(GTK_WINDOW(v.ventana)) == GTK_WIDGET(v.vista)
                   ? kTeclas
                   : -1;
    }
    if (ev->type == GDK_BUTTON_PRESS || ev->type == GDK_BUTTON_RELEASE) {
        return ev->button.button >= 1 && ev->button.button <= 3 && es_de_la_ventana(v, ev->button.window) ? kBotones : -1;
    }
    return -1;
}

// An event of one kind waits while the page has not taken all of the other kind handed to it.
bool debe_esperar(const Ventana& v, const GdkEvent* ev) {
    const int c = clase(ev);
    if (c < 0) return false;
    const int otra = 1 - c;
    return v.tomadas[otra] < v.entregadas[otra];
}

void entregar_evento(Ventana& v, GdkEvent* ev) {
    if (const int c = cuenta_para_la_pagina(v, ev); c >= 0) ++v.entregadas[c];
    gtk_main_do_event(ev);
}

void soltar_retenidos(Ventana& v);

void vigilar_retencion(Ventana& v) {
    if (v.reloj_retencion != 0) g_source_remove(v.reloj_retencion);
    v.retenido_desde = g_get_monotonic_time();
    v.reloj_retencion = g_timeout_add(
        kRetencionMaximaMs,
        [](gpointer datos) -> gboolean {
            auto& v = *static_cast<Ventana*>(datos);
            v.reloj_retencion = 0;
            // The page did not say it took them: its count is taken as it stands.
            v.tomadas[kTeclas] = v.entregadas[kTeclas];
            v.tomadas[kBotones] = v.entregadas[kBotones];
            informar(v, "orden sin respuesta");
            try {
                soltar_retenidos(v);
            } catch (...) {
            }
            return G_SOURCE_REMOVE;
        },
        &v);
}

// Hands on, in order, what was held, up to an event that must wait for what went meanwhile.
void soltar_retenidos(Ventana& v) {
    if (v.soltando) return;
    v.soltando = true;
    const bool habia = !v.retenidos.empty();
    const gint64 desde = v.retenido_desde;
    while (!v.retenidos.empty()) {
        GdkEvent* ev = v.retenidos.front();
        if (debe_esperar(v, ev)) {
            v.soltando = false;
            vigilar_retencion(v);
            return;
        }
        v.retenidos.pop_front();
        entregar_evento(v, ev);
        gdk_event_free(ev);
    }
    v.soltando = false;
    if (v.reloj_retencion != 0) {
        g_source_remove(v.reloj_retencion);
        v.reloj_retencion = 0;
    }
    if (habia) informar(v, "orden retenida " + std::to_string((g_get_monotonic_time() - desde) / 1000) + " ms");
}

// Every event of the display, before GTK's own handling.
void al_evento(GdkEvent* ev, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    try {
        if (es_entrada(ev) && (!v.retenidos.empty() || debe_esperar(v, ev))) {
            if (v.retenidos.empty()) vigilar_retencion(v);
            v.retenidos.push_back(gdk_event_copy(ev));
            return;
        }
        entregar_evento(v, ev);
    } catch (...) {
        gtk_main_do_event(ev);
    }
}

// The page's counts of the keys and of the presses and releases it took.
void al_tomar(WebKitUserContentManager*, WebKitJavascriptResult* resultado, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    try {
        JSCValue* valor = webkit_javascript_result_get_js_value(resultado);
        if (!jsc_value_is_array(valor)) return;
        for (int c : {kTeclas, kBotones}) {
            JSCValue* n = jsc_value_object_get_property_at_index(valor, static_cast<guint>(c));
            if (jsc_value_is_number(n)) {
                const double t = jsc_value_to_double(n);
                if (t >= 0 && t < 1e15) v.tomadas[c] = std::max(v.tomadas[c], static_cast<std::uint64_t>(t));
            }
            g_object_unref(n);
        }
        soltar_retenidos(v);
    } catch (...) {
    }
}

void al_cambiar_carga(WebKitWebView* vista, WebKitLoadEvent evento, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    if (evento == WEBKIT_LOAD_COMMITTED) {
        // A new page counts its keys from none.
        v.entregadas[kTeclas] = v.entregadas[kBotones] = v.tomadas[kTeclas] = v.tomadas[kBotones] = 0;
        soltar_retenidos(v);
    }
    if (evento != WEBKIT_LOAD_FINISHED) return;
    const char* uri = webkit_web_view_get_uri(vista);
    informar(v, std::string("cargada ") + (uri ? uri : ""));
}

gboolean al_fallar_carga(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer datos) {
    informar(*static_cast<Ventana*>(datos), std::string("fallo-carga ") + (uri ? uri : "") + " " + error->message);
    return FALSE;
}

// The probe: each line of standard input is the body of an async function run in the page;
// its value comes back as "resultado <json>" or "error <text>". End of input closes.
void al_terminar_script(GObject* objeto, GAsyncResult* resultado, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    GError* error = nullptr;
    JSCValue* valor =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(objeto), resultado, &error);
    if (!valor) {
        informar(v, std::string("error ") + (error ? error->message : "?"));
        if (error) g_error_free(error);
        return;
    }
    char* json = jsc_value_is_undefined(valor) ? nullptr : jsc_value_to_json(valor, 0);
    informar(v, std::string("resultado ") + (json ? json : "null"));
    g_free(json);
    g_object_unref(valor);
}

gboolean al_leer_entrada(GIOChannel* canal, GIOCondition, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    char buf[4096];
    const ssize_t n = ::read(g_io_channel_unix_get_fd(canal), buf, sizeof buf);
    if (n <= 0) {
        g_application_quit(G_APPLICATION(v.gapp));
        return G_SOURCE_REMOVE;
    }
    v.entrada.append(buf, static_cast<std::size_t>(n));
    std::size_t fin;
    while ((fin = v.entrada.find('\n')) != std::string::npos) {
        const std::string cuerpo = v.entrada.substr(0, fin);
        v.entrada.erase(0, fin + 1);
        if (cuerpo.empty()) continue;
        webkit_web_view_call_async_javascript_function(v.vista, cuerpo.c_str(), -1, nullptr, nullptr, nullptr,
                                                       nullptr, al_terminar_script, &v);
    }
    return G_SOURCE_CONTINUE;
}

void poner_icono(GtkWindow* ventana, std::string_view png) {
    if (png.empty()) return;
    GdkPixbufLoader* cargador = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(cargador, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(cargador, nullptr)) {
        if (GdkPixbuf* icono = gdk_pixbuf_loader_get_pixbuf(cargador)) gtk_window_set_icon(ventana, icono);
    }
    g_object_unref(cargador);
}

WebKitWebContext* crear_contexto_web(const shell::Aplicacion& app) {
    // What WebKit keeps (the page uses no storage of its own) is no data of the till's: it goes
    // under the user's cache, never beside pos.db, where a start that fails must write nothing.
    const std::filesystem::path raiz =
        std::filesystem::path(g_get_user_cache_dir()) / app.contexto().identificador / "webview";
    const std::string base = raiz.string();
    const std::string cache = (raiz / "cache").string();
    WebKitWebsiteDataManager* gestor = webkit_website_data_manager_new(
        "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* contexto = webkit_web_context_new_with_website_data_manager(gestor);
    g_object_unref(gestor);
    return contexto;
}

void crear_ventana(Ventana& v) {
    const shell::ContextoAplicacion& ctx = v.app->contexto();
    const shell::ConfigVentana& conf = ctx.ventana_principal();
    v.etiqueta = conf.etiqueta;

    WebKitWebContext* contexto = crear_contexto_web(*v.app);
    WebKitSecurityManager* seguridad = webkit_web_context_get_security_manager(contexto);
    webkit_security_manager_register_uri_scheme_as_secure(seguridad, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(seguridad, "app");
    webkit_web_context_register_uri_scheme(contexto, "app", al_pedir_activo, &v, nullptr);

    WebKitUserContentManager* contenido = webkit_user_content_manager_new();
    WebKitUserScript* puente = webkit_user_script_new(kPuente, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(contenido, puente);
    webkit_user_script_unref(puente);
    g_signal_connect(contenido, "script-message-with-reply-received::pos", G_CALLBACK(al_recibir_mensaje), &v);
    webkit_user_content_manager_register_script_message_handler_with_reply(contenido, "pos", nullptr);
    g_signal_connect(contenido, "script-message-received::posOrden", G_CALLBACK(al_tomar), &v);
    webkit_user_content_manager_register_script_message_handler(contenido, "posOrden");

    WebKitSettings* ajustes = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(ajustes, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(ajustes, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(ajustes, v.sonda);

    v.vista = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto, "user-content-manager",
                                           contenido, "settings", ajustes, nullptr));
    g_object_unref(ajustes);
    g_object_unref(contenido);
    g_object_unref(contexto);
    g_signal_connect(v.vista, "decide-policy", G_CALLBACK(al_decidir), &v);
    g_signal_connect(v.vista, "load-changed", G_CALLBACK(al_cambiar_carga), &v);
    g_signal_connect(v.vista, "load-failed", G_CALLBACK(al_fallar_carga), &v);

    v.ventana = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(v.ventana);
    gtk_window_set_title(w, conf.titulo.c_str());
    // Never larger than the screen's work area (tills are often 1366×768 or 1024×768), and
    // centred on it; the page is laid out to be usable at 1024×768.
    int ancho = conf.ancho, alto = conf.alto, ancho_minimo = conf.ancho_minimo, alto_minimo = conf.alto_minimo;
    if (GdkDisplay* pantalla = gdk_display_get_default()) {
        GdkMonitor* monitor = gdk_display_get_primary_monitor(pantalla);
        if (!monitor && gdk_display_get_n_monitors(pantalla) > 0) monitor = gdk_display_get_monitor(pantalla, 0);
        if (monitor) {
            GdkRectangle area{};
            gdk_monitor_get_workarea(monitor, &area);
            if (area.width > 0 && area.height > 0) {
                ancho = std::min(ancho, area.width);
                alto = std::min(alto, area.height);
                ancho_minimo = std::min(ancho_minimo, area.width);
                alto_minimo = std::min(alto_minimo, area.height);
            }
        }
    }
    gtk_window_set_default_size(w, ancho, alto);
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    GdkGeometry minimo{};
    minimo.min_width = ancho_minimo;
    minimo.min_height = alto_minimo;
    gtk_window_set_geometry_hints(w, nullptr, &minimo, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(w, conf.redimensionable);
    gtk_window_set_decorated(w, conf.decoraciones);
    gtk_window_set_deletable(w, conf.cerrable);
    gtk_window_set_skip_taskbar_hint(w, !conf.en_barra_tareas);
    gtk_window_set_keep_above(w, conf.siempre_encima);
    gtk_window_set_keep_below(w, conf.siempre_debajo);
    poner_icono(w, ctx.icono);
    gtk_container_add(GTK_CONTAINER(v.ventana), GTK_WIDGET(v.vista));
    // The application ends with its last window.
    gtk_application_add_window(v.gapp, w);
    if (conf.maximizada) gtk_window_maximize(w);
    if (conf.pantalla_completa) gtk_window_fullscreen(w);
    if (conf.visible) gtk_widget_show_all(v.ventana);
    if (conf.enfocar) gtk_window_present(w);
}

// Brings the window to the front. A second launch carries no user event of this program, so on
// X the request is stamped with the server's time: window managers that keep focus from being
// stolen take it for a fresh request of the user (who just started the program) and raise it.
void traer_al_frente(GtkWindow* ventana) {
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(ventana));
    if (gdk && GDK_IS_X11_WINDOW(gdk)) {
        gtk_window_present_with_time(ventana, gdk_x11_get_server_time(gdk));
        return;
    }
#endif
    gtk_window_present(ventana);
}

// A start-up that failed is said in a small window of its own too, for the cashier who started
// the program from the menu and sees no terminal; the program ends when it is closed.
void mostrar_fallo_inicio(Ventana& v, const std::string& texto) {
    const shell::ContextoAplicacion& ctx = v.app->contexto();
    GtkWidget* aviso = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(aviso);
    gtk_window_set_title(w, ctx.ventana_principal().titulo.c_str());
    gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(w, FALSE);
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    poner_icono(w, ctx.icono);

    GtkWidget* caja = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    gtk_container_set_border_width(GTK_CONTAINER(caja), 24);
    GtkWidget* fila = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 18);
    gtk_box_pack_start(GTK_BOX(fila), gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG), FALSE,
                       FALSE, 0);
    GtkWidget* etiqueta = gtk_label_new(texto.c_str());  // text, never markup
    gtk_label_set_line_wrap(GTK_LABEL(etiqueta), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(etiqueta), 60);
    gtk_label_set_selectable(GTK_LABEL(etiqueta), TRUE);
    gtk_label_set_xalign(GTK_LABEL(etiqueta), 0);
    gtk_box_pack_start(GTK_BOX(fila), etiqueta, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(caja), fila, TRUE, TRUE, 0);
    GtkWidget* cerrar = gtk_button_new_with_label("Cerrar");
    gtk_widget_set_halign(cerrar, GTK_ALIGN_END);
    g_signal_connect_swapped(cerrar, "clicked", G_CALLBACK(gtk_widget_destroy), aviso);
    gtk_box_pack_start(GTK_BOX(caja), cerrar, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(aviso), caja);
    // Enter or Esc closes it, as a till is often run from the keyboard alone.
    g_signal_connect(aviso, "key-press-event", G_CALLBACK(+[](GtkWidget* ventana, GdkEventKey* tecla, gpointer) -> gboolean {
                         if (tecla->keyval != GDK_KEY_Escape) return FALSE;
                         gtk_widget_destroy(ventana);
                         return TRUE;
                     }),
                     nullptr);
    gtk_widget_set_can_default(cerrar, TRUE);
    gtk_window_set_default(w, cerrar);
    gtk_window_set_focus(w, cerrar);
    gtk_application_add_window(v.gapp, w);
    v.aviso = aviso;
    g_signal_connect(aviso, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer datos) {
                         static_cast<Ventana*>(datos)->aviso = nullptr;
                         static_cast<Ventana*>(datos)->texto_aviso = nullptr;
                     }),
                     &v);

    // The page's window never showed anything of its own: it goes, the notice stays.
    gtk_widget_destroy(v.ventana);
    v.ventana = nullptr;
    v.vista = nullptr;
    if (v.sonda) {
        // With the text it shows, as a JSON string.
        v.texto_aviso = etiqueta;
        g_signal_connect(aviso, "map", G_CALLBACK(+[](GtkWidget*, gpointer datos) {
                             auto& v = *static_cast<Ventana*>(datos);
                             const char* texto = gtk_label_get_text(GTK_LABEL(v.texto_aviso));
                             const Json j = texto ? texto : "";
                             informar(v, "aviso mostrado " + j.dump(-1, ' ', false, Json::error_handler_t::replace));
                         }),
                         &v);
        // End of the probe's input closes the notice, as its button does.
        GIOChannel* entrada = g_io_channel_unix_new(STDIN_FILENO);
        g_io_add_watch(entrada, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                       +[](GIOChannel* canal, GIOCondition, gpointer datos) -> gboolean {
                           char buf[256];
                           if (::read(g_io_channel_unix_get_fd(canal), buf, sizeof buf) > 0) return G_SOURCE_CONTINUE;
                           GList* ventanas = gtk_application_get_windows(GTK_APPLICATION(datos));
                           if (ventanas) gtk_widget_destroy(GTK_WIDGET(ventanas->data));
                           return G_SOURCE_REMOVE;
                       },
                       v.gapp);
        g_io_channel_unref(entrada);
    }
    gtk_widget_show_all(aviso);
    gtk_window_present(w);
}

void al_activar(GtkApplication*, gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    if (v.ventana) {
        traer_al_frente(GTK_WINDOW(v.ventana));
        informar(v, "activada otra vez");
        return;
    }
    if (v.codigo_salida != 0) {
        if (v.aviso) traer_al_frente(GTK_WINDOW(v.aviso));
        return;
    }
    // The window exists before the start-up hook runs; the page loads once it has run.
    crear_ventana(v);
    if (auto r = v.conf->inicializar(*v.app); !r) {
        std::fprintf(stderr, "%s\n", shell::texto_fallo_inicio(r.error()).c_str());
        std::fflush(stderr);
        v.codigo_salida = 1;
        const std::string& explicacion = v.app->explicacion_fallo_inicio();
        mostrar_fallo_inicio(v, explicacion.empty() ? r.error() : explicacion);
        return;
    }
    if (v.sonda) {
        GIOChannel* entrada = g_io_channel_unix_new(STDIN_FILENO);
        g_io_add_watch(entrada, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), al_leer_entrada, &v);
        g_io_channel_unref(entrada);
    }
    const std::string inicio = std::string(kOrigen) + "/" + v.app->contexto().ventana_principal().contenido;
    webkit_web_view_load_uri(v.vista, inicio.c_str());
}

}  // namespace

FrenteVentana::FrenteVentana(int argc, char** argv) : argumentos_(argv, argv + argc) {}

int FrenteVentana::correr(shell::ContextoAplicacion contexto, const shell::ConfiguracionShell& conf) {
    int argc = 1;
    char* nombre = argumentos_.empty() ? const_cast<char*>("mercavanti-pos") : argumentos_[0].data();
    char* argv_gtk[] = {nombre, nullptr};
    char** argv = argv_gtk;
    if (!gtk_init_check(&argc, &argv)) {
        const char* pantalla = gdk_get_display_arg_name();
        std::fprintf(stderr, "error al iniciar Mercavanti POS: no se pudo abrir la pantalla%s%s\n",
                     pantalla ? " " : "", pantalla ? pantalla : "");
        std::fflush(stderr);
        return 101;
    }

    // Lives as long as the process: tasks still running when the window closes may use it.
    auto& v = *new Ventana;
    v.sonda = [] {
        const char* s = std::getenv("POS_VENTANA_SONDA");
        return s && std::string_view(s) == "1";
    }();
    v.app = std::make_shared<shell::Aplicacion>(std::move(contexto));
    v.conf = &conf;
    // Keys and presses reach GTK through the order kept here.
    gdk_event_handler_set(al_evento, &v, nullptr);

    std::error_code ec;
    auto ejecutable = std::filesystem::read_symlink("/proc/self/exe", ec);
    shell::Complementos::Dependencias dep;
    dep.cliente = cliente_curl();
    dep.ejecutable = ec ? std::filesystem::path(argumentos_.empty() ? "" : argumentos_[0]) : ejecutable;
    dep.argumentos = argumentos_;
    if (const char* feed = std::getenv("MERCAVANTI_ACTUALIZACIONES"); feed && *feed) dep.feed = feed;
    dep.emitir = [&v](std::int64_t canal, std::string evento) {
        en_hilo_principal([&v, canal, evento = std::move(evento)] {
            const std::string script =
                "window.__POS_PUENTE__.emitir(" + std::to_string(canal) + ", " + evento + ");";
            webkit_web_view_evaluate_javascript(v.vista, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                nullptr);
        });
    };
    v.complementos = std::make_unique<shell::Complementos>(std::move(dep));

    // One program per till, the desktop's way: a second launch hands "activate" to the first
    // one over the session bus and ends; the first one brings its window forward.
    const std::string identificador(shell::kIdentificadorAplicacion);
    v.gapp = gtk_application_new(identificador.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(v.gapp, "activate", G_CALLBACK(al_activar), &v);
    const int estado = g_application_run(G_APPLICATION(v.gapp), argc, argv);
    // Blocking work that never started answers that it was cancelled; running work ends
    // with the process.
    v.app->tareas().cancelar_pendientes();
    return v.codigo_salida != 0 ? v.codigo_salida : estado;
}

}  // namespace pos::ventana
