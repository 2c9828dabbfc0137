#include "launcher/plugins/media_player_libs/media_player_libs_plugin.h"

#include "platform/ui/embedding/plugin_registry.h"

void media_player_libs_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar) {
  quorlen::ui::PluginRegistry* registry = quorlen_plugin_registrar_get_registry(registrar);
  if (!registry) return;
}
