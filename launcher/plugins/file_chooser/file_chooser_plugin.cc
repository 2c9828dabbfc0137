/*
 * Provides file dialogs to a view's registry, with a parent window that is looked up at each
 * request instead of being fixed at registration.
 */
#include "launcher/plugins/file_chooser/file_chooser_plugin.h"

#include <gtkmm/window.h>

#include "platform/services/gtk_file_chooser_service.h"
#include "platform/ui/embedding/plugin_registry.h"

void file_chooser_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar) {
  quorlen::ui::PluginRegistry* registry = quorlen_plugin_registrar_get_registry(registrar);
  if (!registry) return;
  // The lambda below keeps this pointer without a reference, so it may run only while the view
  // lives.
  GtkWidget* view = registry->view();
  // Dialogs are modal to whatever window holds the view when they open.
  auto parent = [view]() -> Gtk::Window* {
    // For a widget outside any window GTK returns the topmost ancestor, or the widget itself,
    // hence the type check.
    GtkWidget* toplevel = gtk_widget_get_toplevel(view);
    return GTK_IS_WINDOW(toplevel) ? Glib::wrap(GTK_WINDOW(toplevel)) : nullptr;
  };
  registry->provide<quorlen::services::FileChooser>(std::make_shared<quorlen::services::GtkFileChooserService>(parent));
}
