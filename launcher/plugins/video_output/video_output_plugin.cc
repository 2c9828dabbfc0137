#include "launcher/plugins/video_output/video_output_plugin.h"

#include "platform/ui/embedding/plugin_registry.h"

void video_output_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar) {
  quorlen::ui::PluginRegistry* registry = quorlen_plugin_registrar_get_registry(registrar);
  if (!registry) return;
}
