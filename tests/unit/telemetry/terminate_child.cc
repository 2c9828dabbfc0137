// A program that ends in std::terminate with telemetry set up, as the app
// module does: argv[1] is the backend's base address, argv[2] the
// preferences file holding the identity.
#include <memory>
#include <stdexcept>

#include "app/core/telemetry/telemetry_service.h"
#include "platform/log/log.h"
#include "platform/storage/preferences_store.h"

int main(int argc, char** argv) {
  using quorlen::app::TelemetryService;
  if (argc < 3) return 2;
  std::shared_ptr<quorlen::storage::PreferencesStore> preferences = quorlen::storage::PreferencesStore::open(argv[2]);
  TelemetryService::instance().setPreferences(preferences);
  quorlen::log::addSecret("tenant-key-7f3a9c");
  TelemetryService::instance().initialize(argv[1]);
  throw std::runtime_error("Session refresh failed: Bearer eyJhbGciOi.cGF5 with key tenant-key-7f3a9c");
}
