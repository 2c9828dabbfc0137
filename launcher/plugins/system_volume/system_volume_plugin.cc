#include "launcher/plugins/system_volume/system_volume_plugin.h"

#include "platform/services/alsa_system_volume.h"
#include "platform/ui/embedding/plugin_registry.h"

void system_volume_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar) {
  quorlen::ui::PluginRegistry* registry = quorlen_plugin_registrar_get_registry(registrar);
  if (!registry) return;
  // The mixer opens on first use, so a machine without a sound card starts normally.
  registry->provide<quorlen::services::SystemVolume>(std::make_shared<quorlen::services::AlsaSystemVolume>());
}
