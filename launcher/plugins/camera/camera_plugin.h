/*
 * Lets the launcher add the camera service to a view's registry.
 */
#pragma once

#include "platform/ui/embedding/quorlen_embedding.h"

void camera_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar);
