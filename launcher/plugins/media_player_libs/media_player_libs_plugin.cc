#include "launcher/plugins/media_player_libs/media_player_libs_plugin.h"

#include "platform/media/deferred_player_factory.h"
#include "platform/ui/embedding/plugin_registry.h"

void media_player_libs_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar) {
  quorlen::ui::PluginRegistry* registry = quorlen_plugin_registrar_get_registry(registrar);
  if (!registry) return;
  // The media library is loaded with the first player, and libmpv with the
  // first engine core: nothing of either is mapped at start-up.
  registry->provide<quorlen::media::MediaPlayerFactory>(std::make_shared<quorlen::media::DeferredPlayerFactory>());
}
