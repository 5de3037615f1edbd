// The window itself: its size on the screen, the notice of a failed start-up in its place, one
// program per till (a second launch brings the first one's window forward), and the front end's
// run, which puts the rooms of this folder together: the bridge (puente), the order of input
// (orden, with what the page took in cuenta, the scan's click in escaneo and a list's keys in
// lista) and the page's life (vida).

#include "ventana/ventana.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "shell/complementos.hpp"
#include "shell/solicitud.hpp"
#include "ventana/estado_ventana.hpp"
#include "ventana/orden.hpp"
#include "ventana/puente.hpp"
#include "ventana/sonda.hpp"
#include "ventana/vida.hpp"

namespace pos::ventana {
namespace {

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

// A render node this account may open is what GL needs to draw on a GPU.
bool hay_gpu() {
    std::error_code ec;
    for (std::filesystem::directory_iterator d("/dev/dri", ec), fin; !ec && d != fin; d.increment(ec)) {
        if (d->path().filename().string().starts_with("renderD") && ::access(d->path().c_str(), R_OK | W_OK) == 0) {
            return true;
        }
    }
    return false;
}

void crear_ventana(Ventana& v) {
    const shell::ContextoAplicacion& ctx = v.app->contexto();
    const shell::ConfigVentana& conf = ctx.ventana_principal();
    v.etiqueta = conf.etiqueta;

    WebKitWebContext* contexto = crear_contexto_web(*v.app);
    WebKitUserContentManager* contenido = webkit_user_content_manager_new();
    instalar_puente(v, contexto, contenido);

    WebKitSettings* ajustes = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(ajustes, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(ajustes, FALSE);
    // Without a GPU WebKit's GL is Mesa's llvmpipe: each of the page's frames is composited with
    // it in the web process, then once more here, and read back for Cairo, 50-100 ms from the
    // page's frame to the screen, most of a scan's time. Painted on the CPU it is there in 25.
    if (!hay_gpu()) webkit_settings_set_hardware_acceleration_policy(ajustes, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    v.vista = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto, "user-content-manager",
                                           contenido, "settings", ajustes, nullptr));
    vigilar_pagina(v);
    // After the page's life's handlers: a button they keep from the page is not counted as the page's.
    instalar_orden(v, contenido);
    g_object_unref(ajustes);
    g_object_unref(contenido);
    g_object_unref(contexto);
    if (v.sonda) v.sonda->vista_creada(v.vista);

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
                     }),
                     &v);

    // The page's window never showed anything of its own: it goes, the notice stays.
    gtk_widget_destroy(v.ventana);
    v.ventana = nullptr;
    v.vista = nullptr;
    if (v.sonda) v.sonda->aviso_creado(aviso, texto, v.gapp);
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
    if (v.sonda) v.sonda->pagina_lista([&v] { return v.vista; }, v.gapp);
    cargar_pagina(v);
}

}  // namespace

FrenteVentana::FrenteVentana(int argc, char** argv) : argumentos_(argv, argv + argc) {}

FrenteVentana::FrenteVentana(int argc, char** argv, std::unique_ptr<Sonda> sonda)
    : argumentos_(argv, argv + argc), sonda_(std::move(sonda)) {}

FrenteVentana::~FrenteVentana() = default;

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
    v.sonda = sonda_.get();
    v.app = std::make_shared<shell::Aplicacion>(std::move(contexto));
    v.conf = &conf;

    std::error_code ec;
    auto ejecutable = std::filesystem::read_symlink("/proc/self/exe", ec);
    shell::Complementos::Dependencias dep;
    dep.cliente = cliente_curl();
    dep.ejecutable = ec ? std::filesystem::path(argumentos_.empty() ? "" : argumentos_[0]) : ejecutable;
    dep.argumentos = argumentos_;
    if (const char* feed = std::getenv("MERCAVANTI_ACTUALIZACIONES"); feed && *feed) dep.feed = feed;
    dep.emitir = [&v](std::int64_t canal, std::string evento) { emitir_a_la_pagina(v, canal, std::move(evento)); };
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
