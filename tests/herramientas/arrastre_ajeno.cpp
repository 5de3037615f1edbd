// Another program on the till's desktop that drags something onto it: a small square in the
// screen's top left corner that, dragged, offers the address given as its one argument as a
// link (text/uri-list) and as text. Prints "listo" once it is on screen and "arrastre fin"
// when a drag ended, whoever took it or none.

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

std::string direccion;

void linea(const char* texto) {
    std::printf("%s\n", texto);
    std::fflush(stdout);
}

void al_pedir_datos(GtkWidget*, GdkDragContext*, GtkSelectionData* datos, guint tipo, guint, gpointer) {
    if (tipo == 0) {
        gchar* uris[] = {const_cast<gchar*>(direccion.c_str()), nullptr};
        gtk_selection_data_set_uris(datos, uris);
    } else {
        gtk_selection_data_set_text(datos, direccion.c_str(), -1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: arrastre_ajeno <dirección>\n");
        return 2;
    }
    direccion = argv[1];
    gtk_init(&argc, &argv);
    // A popup: no window manager places it or puts it behind the till's window.
    GtkWidget* ventana = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(ventana), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(ventana), 80, 80);
    GtkWidget* caja = gtk_event_box_new();
    gtk_widget_set_size_request(caja, 80, 80);
    gtk_container_add(GTK_CONTAINER(ventana), caja);
    GtkTargetEntry tipos[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}, {const_cast<gchar*>("text/plain"), 0, 1}};
    gtk_drag_source_set(caja, GDK_BUTTON1_MASK, tipos, 2, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK));
    g_signal_connect(caja, "drag-data-get", G_CALLBACK(al_pedir_datos), nullptr);
    g_signal_connect(caja, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { linea("arrastre fin"); }),
                     nullptr);
    g_signal_connect(ventana, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         linea("listo");
                         return FALSE;
                     }),
                     nullptr);
    g_signal_connect(ventana, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(ventana);
    gtk_main();
    return 0;
}
