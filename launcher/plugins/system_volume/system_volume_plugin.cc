#include "launcher/plugins/system_volume/system_volume_plugin.h"

#include "platform/ui/embedding/plugin_registry.h"

void system_volume_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar) {
  quorlen::ui::PluginRegistry* registry = quorlen_plugin_registrar_get_registry(registrar);
  if (!registry) return;
}
