/*
 * Provides the desktop's URL launcher to a view's registry.
 */
#include "launcher/plugins/url_launcher/url_launcher_plugin.h"

#include "platform/services/desktop_url_launcher.h"
#include "platform/ui/embedding/plugin_registry.h"

void url_launcher_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar) {
  quorlen::ui::PluginRegistry* registry = quorlen_plugin_registrar_get_registry(registrar);
  // With no registry the plugin returns quietly and no URL launcher is provided.
  if (!registry) return;
  registry->provide<quorlen::services::UrlLauncher>(std::make_shared<quorlen::services::DesktopUrlLauncher>());
}
