/*
 * Lets the launcher add the URL launcher to a view's registry.
 */
#pragma once

#include "platform/ui/embedding/quorlen_embedding.h"

void url_launcher_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar);
