// The bridge and the app scheme: the one way between the page and the core (puente.hpp).

#include "ventana/puente.hpp"

#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>

#include "json_texto.hpp"
#include "shell/activos.hpp"
#include "shell/solicitud.hpp"
#include "ventana/estado_ventana.hpp"
#include "ventana/ventana.hpp"

namespace pos::ventana {

// Runs `f` on the main thread: at once when called there, else from the main loop.
void en_hilo_principal(std::function<void()> f) {
    // The callback crosses GLib's C interface as a bare pointer, so it lives on the heap and the
    // destroy notifier deletes it after the run. That also covers a callback that is dropped
    // before it ever runs.
    auto* trabajo = new std::function<void()>(std::move(f));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer datos) -> gboolean {
            // An exception must not unwind through GLib's C frames, so one thrown by `f` ends here
            // unseen; work that must report a failure has to catch it itself.
            try {
                (*static_cast<std::function<void()>*>(datos))();
            } catch (...) {
            }
            // One run only: G_SOURCE_CONTINUE would make the main loop call `f` again and again.
            return G_SOURCE_REMOVE;
        },
        trabajo, [](gpointer datos) { delete static_cast<std::function<void()>*>(datos); });
}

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
    // The window loaded the page again after its web process ended: what was on screen is gone.
    pantallaReiniciada: false,
  });
  Object.defineProperty(window, '__POS_PUENTE__', { value: puente });
})();)js";

// The reply channel of one bridge request: completed from any thread, delivered to the
// page on the main thread.
class CanalVentana final : public shell::CanalRespuesta {
public:
    // Takes its own references to the reply and the context, since a command may answer long after
    // the signal handler has returned.
    CanalVentana(Ventana& v, std::string comando, WebKitScriptMessageReply* respuesta, JSCContext* contexto)
        : v_(v), comando_(std::move(comando)), respuesta_(webkit_script_message_reply_ref(respuesta)),
          contexto_(JSC_CONTEXT(g_object_ref(contexto))) {}

    // The last owner may let go on any thread. After `entregar` both pointers are null and nothing
    // is left to release.
    ~CanalVentana() override {
        if (!respuesta_) return;
        // Never completed: let go of WebKit's objects where they live.
        auto* r = respuesta_;
        // Copied out of the members, because the channel is gone by the time the main loop runs
        // the release.
        auto* c = contexto_;
        en_hilo_principal([r, c] {
            webkit_script_message_reply_unref(r);
            g_object_unref(c);
        });
    }

protected:
    // `cuerpo` must already be JSON text when `ok`, as it is spliced in unescaped: 3 becomes
    // {"ok":3}. A failure is plain text and is escaped, so a quote in it cannot break the envelope
    // the page parses.
    void entregar(bool ok, std::string cuerpo) override {
        std::string sobre;
        if (ok) {
            sobre = "{\"ok\":" + cuerpo + "}";
        } else {
            sobre = "{\"err\":";
            escribir_texto_json(sobre, cuerpo);
            sobre += "}";
        }
        // Ownership of both references moves to the callback below; the emptied members keep the
        // destructor from releasing them a second time.
        auto* r = std::exchange(respuesta_, nullptr);
        auto* c = std::exchange(contexto_, nullptr);
        // The callback takes the window and a finished log line, never `this`: the channel may be
        // destroyed before it runs. The window outlives every request, as ventana.cpp never frees
        // it.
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

// Judged by the address the view shows at this moment, not by who sent the message. A view with no
// address yet counts as not local.
bool pagina_local(const Ventana& v) {
    const char* uri = webkit_web_view_get_uri(v.vista);
    return uri && es_del_origen(uri);
}

// Returns TRUE on every path: the message is handled here, though its answer may come later
// through the channel.
gboolean al_recibir_mensaje(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* respuesta,
                            gpointer datos) {
    auto& v = *static_cast<Ventana*>(datos);
    try {
        std::string texto;
        // jsc_value_to_string would turn an object or number into text too, so the type is checked
        // first.
        if (jsc_value_is_string(valor)) {
            char* t = jsc_value_to_string(valor);
            texto = t ? t : "";
            g_free(t);
        }
        // The page is outside input too: a message nested too deep is refused before it is read.
        auto leido = shell::analizar_acotado(texto, shell::kProfundidadSolicitud);
        Json mensaje = leido ? std::move(*leido) : Json();
        // The order of the tests matters: the key is looked up before it is read, and its type
        // before get<std::string>, which throws on another type. {"cmd": 7, "args": {}} is valid
        // JSON yet refused here.
        const bool bien_formado =
            mensaje.is_object() && mensaje.contains("cmd") && mensaje["cmd"].is_string() && mensaje.contains("args");
        const std::string comando = bien_formado ? mensaje["cmd"].get<std::string>() : "";
        // Made before the checks, so that refusals reach the page by the same err envelope as a
        // failed command.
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
        // The shell's own commands are told whether the page is local and decide for themselves;
        // all others are refused outright to a page from elsewhere.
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
        // The origin is cut off, so the asset set is asked for the rest of the address. A refusal
        // comes back as a value and fails the request with its text.
        auto activo = shell::servir_activo(ctx.activos, ctx.politica_seguridad, uri.substr(std::strlen(kOrigen)), kOrigen);
        if (!activo) {
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", activo.error().c_str());
            webkit_uri_scheme_request_finish_error(pedido, error);
            g_error_free(error);
            return;
        }
        const gsize largo = activo->cuerpo.size();
        // g_bytes_new copies the body, because WebKit reads the stream after `activo` has gone out
        // of scope.
        GBytes* bytes = g_bytes_new(activo->cuerpo.data(), largo);
        GInputStream* flujo = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* respuesta = webkit_uri_scheme_response_new(flujo, static_cast<gint64>(largo));
        webkit_uri_scheme_response_set_status(respuesta, 200, "OK");
        webkit_uri_scheme_response_set_content_type(respuesta, activo->tipo.c_str());
        SoupMessageHeaders* cabeceras = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& c : activo->cabeceras) soup_message_headers_append(cabeceras, c.nombre.c_str(), c.valor.c_str());
        // The response takes ownership of the headers, which is why they alone are not released
        // below.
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

void poner_guion_puente(Ventana& v, WebKitUserContentManager* contenido, bool reiniciada) {
    std::string texto = kPuente;
    if (reiniciada) {
        const std::string falso = "pantallaReiniciada: false";
        // The literal must match the text in kPuente character for character: were it not found,
        // `replace` would throw out_of_range.
        texto.replace(texto.find(falso), falso.size(), "pantallaReiniciada: true");
    }
    // The old script has to go first. With both in place the old one would define
    // `__POS_PUENTE__`, and the second defineProperty would throw on the fixed property, leaving
    // the flag false.
    if (v.guion_puente) {
        webkit_user_content_manager_remove_script(contenido, v.guion_puente);
        webkit_user_script_unref(v.guion_puente);
    }
    // Only the top frame gets the bridge object, and at document start, before the page's own
    // scripts look for it. The reference stays in `v` for the next swap.
    v.guion_puente = webkit_user_script_new(texto.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(contenido, v.guion_puente);
}

}  // namespace

void instalar_puente(Ventana& v, WebKitWebContext* contexto, WebKitUserContentManager* contenido) {
    WebKitSecurityManager* seguridad = webkit_web_context_get_security_manager(contexto);
    webkit_security_manager_register_uri_scheme_as_secure(seguridad, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(seguridad, "app");
    webkit_web_context_register_uri_scheme(contexto, "app", al_pedir_activo, &v, nullptr);

    poner_guion_puente(v, contenido, false);
    // Connected before the handler is registered, so no message can arrive unheard. The signal's
    // detail, the registered name and `messageHandlers.pos` in the script must stay the same word.
    g_signal_connect(contenido, "script-message-with-reply-received::pos", G_CALLBACK(al_recibir_mensaje), &v);
    webkit_user_content_manager_register_script_message_handler_with_reply(contenido, "pos", nullptr);
}

void anunciar_reinicio(Ventana& v) {
    // A failed start-up leaves `vista` null, and then there is nothing to announce. Once set, the
    // flag stays true for later loads too.
    if (v.vista) poner_guion_puente(v, webkit_web_view_get_user_content_manager(v.vista), true);
}

void emitir_a_la_pagina(Ventana& v, std::int64_t canal, std::string evento) {
    en_hilo_principal([&v, canal, evento = std::move(evento)] {
        // Tested when the callback runs, not when the event was sent: the view may have gone in
        // between, and the event is then dropped.
        if (!v.vista) return;
        // The event becomes part of the script's source, so it must be valid JSON: channel 3 with
        // {"n":1} runs emitir(3, {"n":1}). The page ignores a channel number it does not know.
        const std::string script = "window.__POS_PUENTE__.emitir(" + std::to_string(canal) + ", " + evento + ");";
        webkit_web_view_evaluate_javascript(v.vista, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

}  // namespace pos::ventana
