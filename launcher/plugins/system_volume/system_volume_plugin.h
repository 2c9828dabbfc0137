/*
 * Lets the launcher add the system volume service to a view's registry.
 */
#pragma once

#include "platform/ui/embedding/quorlen_embedding.h"

void system_volume_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar);
