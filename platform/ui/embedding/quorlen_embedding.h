#pragma once

// The GTK embedding of the app module, with a C API for the launcher:
// a project (where the app module and its assets live, and its entry-point
// arguments), a view widget that loads and runs the app module, and the
// registrars through which native plugins provide their services.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define QUORLEN_TYPE_PROJECT (quorlen_project_get_type())
G_DECLARE_FINAL_TYPE(QuorlenProject, quorlen_project, QUORLEN, PROJECT, GObject)

// Default locations: "lib/libquorlen_app.so" and "data/assets" beside the
// running executable.
QuorlenProject* quorlen_project_new(void);
void quorlen_project_set_entry_point_arguments(QuorlenProject* project, char** arguments);
gchar** quorlen_project_get_entry_point_arguments(QuorlenProject* project);
const gchar* quorlen_project_get_app_library_path(QuorlenProject* project);
void quorlen_project_set_app_library_path(QuorlenProject* project, const gchar* path);
const gchar* quorlen_project_get_assets_path(QuorlenProject* project);
void quorlen_project_set_assets_path(QuorlenProject* project, const gchar* path);

#define QUORLEN_TYPE_PLUGIN_REGISTRAR (quorlen_plugin_registrar_get_type())
G_DECLARE_FINAL_TYPE(QuorlenPluginRegistrar, quorlen_plugin_registrar, QUORLEN, PLUGIN_REGISTRAR, GObject)

const gchar* quorlen_plugin_registrar_get_name(QuorlenPluginRegistrar* registrar);

#define QUORLEN_TYPE_VIEW (quorlen_view_get_type())
G_DECLARE_FINAL_TYPE(QuorlenView, quorlen_view, QUORLEN, VIEW, GtkEventBox)

// The view loads the app module once realized, on the next main-loop turn
// (after the launcher registered its plugins), and emits "first-frame" once
// the app module's first content is built.
QuorlenView* quorlen_view_new(QuorlenProject* project);
void quorlen_view_set_background_color(QuorlenView* view, const GdkRGBA* color);

// Returns a new reference; the registry lives as long as the view.
QuorlenPluginRegistrar* quorlen_view_get_registrar_for_plugin(QuorlenView* view, const gchar* plugin_name);

G_END_DECLS

#ifdef __cplusplus
namespace quorlen::ui {
class PluginRegistry;
}
// The C++ side of a registrar: what a plugin provides its services into.
quorlen::ui::PluginRegistry* quorlen_plugin_registrar_get_registry(QuorlenPluginRegistrar* registrar);
#endif
