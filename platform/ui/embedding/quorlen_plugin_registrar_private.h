/*
 * Declares the registrar's constructor, which takes a C++ registry and so stays outside the C API.
 */
#pragma once

#include "platform/ui/embedding/plugin_registry.h"
#include "platform/ui/embedding/quorlen_embedding.h"

QuorlenPluginRegistrar* quorlen_plugin_registrar_new(GObject* view, quorlen::ui::PluginRegistry* registry,
                                                     const gchar* name);
