#include "launcher/plugins/file_chooser/file_chooser_plugin.h"

#include "platform/ui/embedding/plugin_registry.h"

void file_chooser_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar) {
  quorlen::ui::PluginRegistry* registry = quorlen_plugin_registrar_get_registry(registrar);
  if (!registry) return;
}
