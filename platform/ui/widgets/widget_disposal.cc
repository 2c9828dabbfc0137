#include "platform/ui/widgets/widget_disposal.h"

#include <gtk/gtk.h>
#include <gtkmm/bin.h>

namespace quorlen::ui {

void WidgetDisposal::takeOut(Gtk::Widget& widget) {
  if (widget.is_managed_()) {
    // Destroying takes it out of its parent; the last reference goes with
    // it, and gtkmm deletes the C++ object of a managed widget then.
    gtk_widget_destroy(widget.gobj());
    return;
  }
  if (Gtk::Container* parent = widget.get_parent()) parent->remove(widget);
}

void WidgetDisposal::takeOutChildren(Gtk::Container& container) {
  for (Gtk::Widget* child : container.get_children()) takeOut(*child);
}

void WidgetDisposal::takeOutChild(Gtk::Bin& bin) {
  if (Gtk::Widget* child = bin.get_child()) takeOut(*child);
}

}  // namespace quorlen::ui
