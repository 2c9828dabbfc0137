/*
 * Connects the native plugins to a view by walking a fixed table in order. For each entry it
 * obtains a registrar from the view under the plugin's name and passes it to that plugin's
 * registration function. The registrars are held together and released once the whole table has
 * been walked.
 */
#include "launcher/plugin_registrant.h"

#include "launcher/plugins/camera/camera_plugin.h"
#include "launcher/plugins/file_chooser/file_chooser_plugin.h"
#include "launcher/plugins/media_player_libs/media_player_libs_plugin.h"
#include "launcher/plugins/secure_store/secure_store_plugin.h"
#include "launcher/plugins/system_volume/system_volume_plugin.h"
#include "launcher/plugins/url_launcher/url_launcher_plugin.h"
#include "launcher/plugins/video_output/video_output_plugin.h"
#include "platform/async/glib_ptr.h"

namespace {

struct Plugin {
  const char* name;
  void (*registerWith)(QuorlenPluginRegistrar*);
};

// Table order is registration order, and both loops take their length from the table, so adding a
// plugin means adding a row and its include.
constexpr Plugin kPlugins[] = {
    {"FileChooserPlugin", file_chooser_plugin_register_with_registrar},
    {"SecureStorePlugin", secure_store_plugin_register_with_registrar},
    {"MediaPlayerLibsPlugin", media_player_libs_plugin_register_with_registrar},
    {"VideoOutputPlugin", video_output_plugin_register_with_registrar},
    {"UrlLauncherPlugin", url_launcher_plugin_register_with_registrar},
    {"SystemVolumePlugin", system_volume_plugin_register_with_registrar},
    {"CameraPlugin", camera_plugin_register_with_registrar},
};

}  // namespace

void quorlen_launcher_register_plugins(QuorlenView* registry) {
  // Slot i owns the registrar of row i, which keeps it alive through the registrations that
  // follow.
  quorlen::glib::ObjectPtr<QuorlenPluginRegistrar> registrars[G_N_ELEMENTS(kPlugins)];
  for (size_t i = 0; i < G_N_ELEMENTS(kPlugins); ++i) {
    registrars[i] = quorlen::glib::ObjectPtr<QuorlenPluginRegistrar>::adopt(
        quorlen_view_get_registrar_for_plugin(registry, kPlugins[i].name));
    kPlugins[i].registerWith(registrars[i].get());
  }
  // Registrars are released in reverse order: the last obtained first.
  for (size_t i = G_N_ELEMENTS(kPlugins); i-- > 0;) registrars[i].reset();
}
