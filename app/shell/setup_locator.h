#pragma once

#include "app/shell/locator_options.h"

namespace quorlen::app {

// Fills sl(): opens the preferences store (read whole, synchronously),
// registers it and hands it to telemetry for the reports' identity,
// registers every service as a lazy singleton and every state holder as a
// factory, then creates the session hub (and with it ApiService) and gives it
// its sign-in callback. Nothing else is created. The home pages' services
// and holders are registered with them, by HomeModule: here when their
// library is in the process, else when it is opened.
// Throws storage::StorageError when the preferences cannot be read, and
// std::invalid_argument without a secure store.
void setupLocator(LocatorOptions options);

}  // namespace quorlen::app
