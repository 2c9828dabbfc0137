/*
 * Climbs from a widget through its GTK parents, and past the top of each tree through its logical
 * owner, to find values stored as GObject data under string keys. find does the climbing with
 * logicalParent, and Attachment puts the values there and takes them away. The stored pointers are
 * not owned here.
 */
#include "platform/ui/widgets/widget_tree.h"

#include <gtk/gtk.h>

namespace quorlen::ui {

GtkWidget* WidgetTree::logicalParent(GtkWidget* widget) {
  if (GtkWidget* parent = gtk_widget_get_parent(widget)) return parent;
  if (GTK_IS_POPOVER(widget)) return gtk_popover_get_relative_to(GTK_POPOVER(widget));
  if (GTK_IS_MENU(widget)) return gtk_menu_get_attach_widget(GTK_MENU(widget));
  if (GTK_IS_WINDOW(widget)) {
    if (GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(widget))) return GTK_WIDGET(owner);
  }
  return nullptr;
}

void* WidgetTree::find(const Gtk::Widget& from, const char* key) {
  // Bounded, in case a transient-for chain ever loops.
  int steps = 0;
  for (GtkWidget* w = const_cast<GtkWidget*>(from.gobj()); w && steps < 4096; w = logicalParent(w), ++steps) {
    if (void* value = g_object_get_data(G_OBJECT(w), key)) return value;
    // A window's root content (the app shell) serves the window's transient
    // windows as well.
    if (GTK_IS_WINDOW(w)) {
      // Null for a window without content, hence the check on the next line.
      GtkWidget* root = gtk_bin_get_child(GTK_BIN(w));
      if (void* value = root ? g_object_get_data(G_OBJECT(root), key) : nullptr) return value;
    }
  }
  return nullptr;
}

bool WidgetTree::isAnchored(const Gtk::Widget& widget) {
  GtkWidget* self = const_cast<GtkWidget*>(widget.gobj());
  GtkWidget* top = gtk_widget_get_toplevel(self);
  // A widget without a parent is its own toplevel, so a window itself answers false, as does a
  // child of a tree not yet in a window.
  return top != self && gtk_widget_is_toplevel(top);
}

WidgetTree::Attachment::Attachment(Gtk::Widget& host, const char* key, void* value)
    : host_(G_OBJECT(host.gobj())), key_(key), value_(value) {
  g_object_set_data(host_, key_, value_);
  g_object_add_weak_pointer(host_, reinterpret_cast<gpointer*>(&host_));
}

WidgetTree::Attachment::~Attachment() {
  if (!host_) return;
  // A later attachment under the same key may have replaced the value; that one stays.
  if (g_object_get_data(host_, key_) == value_) g_object_set_data(host_, key_, nullptr);
  g_object_remove_weak_pointer(host_, reinterpret_cast<gpointer*>(&host_));
}

Gtk::Widget* WidgetTree::Attachment::host() const { return host_ ? Glib::wrap(GTK_WIDGET(host_)) : nullptr; }

}  // namespace quorlen::ui
