#include "platform/ui/accessibility/combo_box_button_names.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

namespace quorlen::ui {
namespace {

using GetName = const gchar* (*)(AtkObject*);
GetName originalGetName = nullptr;

const gchar* getName(AtkObject* accessible) {
  const gchar* own = originalGetName ? originalGetName(accessible) : nullptr;
  if (own && *own) return own;
  GtkWidget* button = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  // The button sits in the combo box's own box.
  GtkWidget* combo = button ? gtk_widget_get_ancestor(button, GTK_TYPE_COMBO_BOX) : nullptr;
  if (!combo) return own;
  return atk_object_get_name(gtk_widget_get_accessible(combo));
}

}  // namespace

void ComboBoxButtonNames::install() {
  if (originalGetName) return;
  // Classes below it that are made later copy this answer.
  auto* klass = static_cast<AtkObjectClass*>(g_type_class_ref(GTK_TYPE_TOGGLE_BUTTON_ACCESSIBLE));
  originalGetName = klass->get_name;
  klass->get_name = &getName;
}

}  // namespace quorlen::ui
