/*
 * Lets the launcher add the media player factory to a view's registry.
 */
#pragma once

#include "platform/ui/embedding/quorlen_embedding.h"

void media_player_libs_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar);
