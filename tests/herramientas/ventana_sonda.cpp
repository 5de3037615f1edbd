// The window with its probe, for the window's tests and benches: the same program as
// mercavanti-pos, which in addition reports on standard output what the window did (loads,
// bridge answers, refused navigations, holds, the notice of a failed start-up), writes the
// page's console there, and runs each line of standard input as the body of an async function
// in the page, answering "resultado <json>" or "error <text>". End of input closes the window.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "inicio.hpp"
#include "ventana/sonda.hpp"
#include "ventana/ventana.hpp"

namespace {

// Held by linea() for the text, the newline and the flush together, so two threads that report at
// once cannot mix their lines.
std::mutex mutex_salida;

// The flush matters when standard output is a pipe: stdio would keep the line in its buffer and a
// reader waiting for the answer would stall.
void linea(const std::string& texto) {
    std::lock_guard<std::mutex> l(mutex_salida);
    std::fwrite(texto.data(), 1, texto.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class SondaEstandar final : public pos::ventana::Sonda {
public:
    void informar(const std::string& texto) override { linea(texto); }

    void vista_creada(WebKitWebView* vista) override {
        // WebKit writes these messages itself, not through linea(), so mutex_salida does not order
        // them against the probe's lines.
        webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(vista), TRUE);
    }

    void pagina_lista(std::function<WebKitWebView*()> vista, GtkApplication* app) override {
        // Kept as a function and asked again for each line of input, because it may answer null by
        // then.
        vista_ = std::move(vista);
        app_ = app;
        GIOChannel* entrada = g_io_channel_unix_new(STDIN_FILENO);
        // G_IO_HUP is watched so that a closed pipe also wakes the callback, whose read() then
        // returns 0. The watch holds a bare `this`, so the probe has to outlive it.
        g_io_add_watch(entrada, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), al_leer_entrada, this);
        g_io_channel_unref(entrada);
    }

    void aviso_creado(GtkWidget* aviso, const std::string& texto, GtkApplication* app) override {
        texto_aviso_ = texto;
        g_signal_connect(aviso, "map", G_CALLBACK(+[](GtkWidget*, gpointer datos) {
                             // dump() escapes line breaks, which keeps the notice on one line, and
                             // replaces invalid UTF-8 where the default would throw inside a GTK
                             // callback.
                             const nlohmann::json j = static_cast<SondaEstandar*>(datos)->texto_aviso_;
                             linea("aviso mostrado " + j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
                         }),
                         this);
        // End of input closes the notice, as its button does.
        GIOChannel* entrada = g_io_channel_unix_new(STDIN_FILENO);
        g_io_add_watch(entrada, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                       +[](GIOChannel* canal, GIOCondition, gpointer datos) -> gboolean {
                           char buf[256];
                           // What arrives is discarded; 0 or a failed read counts as the end of
                           // input.
                           if (::read(g_io_channel_unix_get_fd(canal), buf, sizeof buf) > 0) return G_SOURCE_CONTINUE;
                           GList* ventanas = gtk_application_get_windows(GTK_APPLICATION(datos));
                           if (ventanas) gtk_widget_destroy(GTK_WIDGET(ventanas->data));
                           return G_SOURCE_REMOVE;
                       },
                       app);
        g_io_channel_unref(entrada);
    }

private:
    static void al_terminar_script(GObject* objeto, GAsyncResult* resultado, gpointer) {
        GError* error = nullptr;
        JSCValue* valor =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(objeto), resultado, &error);
        if (!valor) {
            linea(std::string("error ") + (error ? error->message : "?"));
            if (error) g_error_free(error);
            return;
        }
        // A body without `return` gives undefined, which has no JSON form, so it is answered as
        // "resultado null". Indent 0 keeps the JSON on one line.
        char* json = jsc_value_is_undefined(valor) ? nullptr : jsc_value_to_json(valor, 0);
        linea(std::string("resultado ") + (json ? json : "null"));
        g_free(json);
        g_object_unref(valor);
    }

    static gboolean al_leer_entrada(GIOChannel* canal, GIOCondition, gpointer datos) {
        auto& s = *static_cast<SondaEstandar*>(datos);
        char buf[4096];
        const ssize_t n = ::read(g_io_channel_unix_get_fd(canal), buf, sizeof buf);
        // Text left in entrada_ without its final newline is dropped here, not run.
        if (n <= 0) {
            g_application_quit(G_APPLICATION(s.app_));
            return G_SOURCE_REMOVE;
        }
        s.entrada_.append(buf, static_cast<std::size_t>(n));
        std::size_t fin;
        // A read may bring several lines or part of one: after "return 1\nretu" the first body
        // runs and "retu" waits in entrada_ for the rest.
        while ((fin = s.entrada_.find('\n')) != std::string::npos) {
            const std::string cuerpo = s.entrada_.substr(0, fin);
            s.entrada_.erase(0, fin + 1);
            WebKitWebView* vista = s.vista_();
            if (cuerpo.empty() || !vista) continue;
            // The call returns at once, so bodies can overlap and their answers come in the order
            // they finish, with nothing in them to tell which line they belong to.
            webkit_web_view_call_async_javascript_function(vista, cuerpo.c_str(), -1, nullptr, nullptr, nullptr,
                                                           nullptr, al_terminar_script, nullptr);
        }
        return G_SOURCE_CONTINUE;
    }

    std::function<WebKitWebView*()> vista_;
    GtkApplication* app_ = nullptr;
    std::string entrada_;
    std::string texto_aviso_;
};

}  // namespace

int main(int argc, char** argv) {
    pos::ventana::FrenteVentana frente(argc, argv, std::make_unique<SondaEstandar>());
    const int codigo = pos::ejecutar(frente);
    // _Exit() runs no destructors or atexit handlers and need not flush stdio, so buffered output
    // has to go out first.
    std::fflush(nullptr);
    std::_Exit(codigo);
}
