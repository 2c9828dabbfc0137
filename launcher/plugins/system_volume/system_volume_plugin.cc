#include "launcher/plugins/system_volume/system_volume_plugin.h"

#include "platform/services/deferred_system_volume.h"
#include "platform/ui/embedding/plugin_registry.h"

void system_volume_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar) {
  quorlen::ui::PluginRegistry* registry = quorlen_plugin_registrar_get_registry(registrar);
  if (!registry) return;
  // ALSA is loaded and the mixer opened on first use, so a machine without a
  // sound card starts normally.
  registry->provide<quorlen::services::SystemVolume>(std::make_shared<quorlen::services::DeferredSystemVolume>());
}
