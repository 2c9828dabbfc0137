#include "launcher/plugins/camera/camera_plugin.h"

#include "platform/services/deferred_camera_service.h"
#include "platform/ui/embedding/plugin_registry.h"

void camera_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar) {
  quorlen::ui::PluginRegistry* registry = quorlen_plugin_registrar_get_registry(registrar);
  if (!registry) return;
  // Devices are looked for only when a page asks, so a machine without a
  // camera starts normally; GStreamer is loaded then too.
  registry->provide<quorlen::services::CameraService>(std::make_shared<quorlen::services::DeferredCameraService>());
}
