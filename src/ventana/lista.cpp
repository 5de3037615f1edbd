// The keys of a list that drops down (lista.hpp): F4, Alt+Down and Alt+Up become the engine's
// Space for the list that has the focus, and a release goes the way its press went, whether it
// reaches the page through the order of input or an open list's popup has it.

#include "ventana/lista.hpp"

#include "ventana/estado_ventana.hpp"

namespace pos::ventana {
namespace {

constexpr guint kModificadores = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK;

// The key becomes the engine's own for opening a list: Space, with no modifier.
void como_espacio(GdkEvent* ev) {
    GdkKeymapKey* teclas = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), GDK_KEY_space,
                                          &teclas, &n) &&
        n > 0) {
        ev->key.hardware_keycode = static_cast<guint16>(teclas[0].keycode);
        ev->key.group = static_cast<guint8>(teclas[0].group);
    }
    g_free(teclas);
    ev->key.keyval = GDK_KEY_space;
    ev->key.state &= ~kModificadores;
    ev->key.is_modifier = 0;
    g_free(ev->key.string);
    ev->key.string = g_strdup(" ");
    ev->key.length = 1;
}

}  // namespace

bool abre_lista(const GdkEvent* ev) {
    if (ev->type != GDK_KEY_PRESS) return false;
    const guint mods = ev->key.state & kModificadores;
    switch (ev->key.keyval) {
        case GDK_KEY_F4:
            return mods == 0;
        case GDK_KEY_Down:
        case GDK_KEY_Up:
        case GDK_KEY_KP_Down:
        case GDK_KEY_KP_Up:
            return mods == GDK_MOD1_MASK;
        default:
            return false;
    }
}

void abrir_con_espacio(Ventana& v, GdkEvent* ev) {
    v.orden.tecla_lista = ev->key.hardware_keycode;
    como_espacio(ev);
    informar(v, "orden abre la lista");
}

void soltar_como_se_pulso(Ventana& v, GdkEvent* ev) {
    auto& o = v.orden;
    if (ev->type != GDK_KEY_RELEASE || o.tecla_lista == 0 || ev->key.hardware_keycode != o.tecla_lista) return;
    o.tecla_lista = 0;
    como_espacio(ev);
}

bool hay_emergente(const Ventana& v) {
    if (!v.ventana) return false;
    GtkWidget* agarre = gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(v.ventana)));
    return agarre && gtk_widget_get_toplevel(agarre) != v.ventana;
}

}  // namespace pos::ventana
