/*
 * Lets the launcher add the secure store to a view's registry.
 */
#pragma once

#include "platform/ui/embedding/quorlen_embedding.h"

void secure_store_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar);
