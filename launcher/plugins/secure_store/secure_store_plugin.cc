#include "launcher/plugins/secure_store/secure_store_plugin.h"

#include "platform/storage/deferred_secure_store.h"
#include "platform/ui/embedding/plugin_registry.h"

void secure_store_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar) {
  quorlen::ui::PluginRegistry* registry = quorlen_plugin_registrar_get_registry(registrar);
  if (!registry) return;
  // libsecret is loaded with the first secret read or written: signing in
  // without a stored user never needs it.
  registry->provide<quorlen::storage::SecureStore>(std::make_shared<quorlen::storage::DeferredSecureStore>());
}
