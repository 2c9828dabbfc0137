/*
 * Lets the launcher add the file dialog service to a view's registry.
 */
#pragma once

#include "platform/ui/embedding/quorlen_embedding.h"

void file_chooser_plugin_register_with_registrar(QuorlenPluginRegistrar* registrar);
