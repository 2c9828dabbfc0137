#pragma once

#include "platform/ui/embedding/quorlen_embedding.h"

// Registers the native plugins with the view's registry, in a fixed order.
void quorlen_launcher_register_plugins(QuorlenView* registry);
