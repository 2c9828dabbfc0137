#include "launcher/plugin_registrant.h"

#include "launcher/plugins/file_chooser/file_chooser_plugin.h"
#include "launcher/plugins/media_player_libs/media_player_libs_plugin.h"
#include "launcher/plugins/secure_store/secure_store_plugin.h"
#include "launcher/plugins/system_volume/system_volume_plugin.h"
#include "launcher/plugins/url_launcher/url_launcher_plugin.h"
#include "launcher/plugins/video_output/video_output_plugin.h"

void quorlen_launcher_register_plugins(QuorlenView* registry) {
  // g_autoptr releases the registrars in reverse order: the last obtained first.
  g_autoptr(QuorlenPluginRegistrar) file_chooser_registrar =
      quorlen_view_get_registrar_for_plugin(registry, "FileChooserPlugin");
  file_chooser_plugin_register_with_registrar(file_chooser_registrar);
  g_autoptr(QuorlenPluginRegistrar) secure_store_registrar =
      quorlen_view_get_registrar_for_plugin(registry, "SecureStorePlugin");
  secure_store_plugin_register_with_registrar(secure_store_registrar);
  g_autoptr(QuorlenPluginRegistrar) media_player_libs_registrar =
      quorlen_view_get_registrar_for_plugin(registry, "MediaPlayerLibsPlugin");
  media_player_libs_plugin_register_with_registrar(media_player_libs_registrar);
  g_autoptr(QuorlenPluginRegistrar) video_output_registrar =
      quorlen_view_get_registrar_for_plugin(registry, "VideoOutputPlugin");
  video_output_plugin_register_with_registrar(video_output_registrar);
  g_autoptr(QuorlenPluginRegistrar) url_launcher_registrar =
      quorlen_view_get_registrar_for_plugin(registry, "UrlLauncherPlugin");
  url_launcher_plugin_register_with_registrar(url_launcher_registrar);
  g_autoptr(QuorlenPluginRegistrar) system_volume_registrar =
      quorlen_view_get_registrar_for_plugin(registry, "SystemVolumePlugin");
  system_volume_plugin_register_with_registrar(system_volume_registrar);
}
