#include "launcher/plugins/video_output/video_output_plugin.h"

#include "platform/media/video_surface_factory.h"
#include "platform/ui/embedding/plugin_registry.h"

void video_output_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar) {
  quorlen::ui::PluginRegistry* registry = quorlen_plugin_registrar_get_registry(registrar);
  if (!registry) return;
  // Pages create their surfaces through this, so tests can hand them others.
  registry->provide<quorlen::media::VideoSurfaceFactory>(std::make_shared<quorlen::media::VideoSurfaceFactory>());
}
