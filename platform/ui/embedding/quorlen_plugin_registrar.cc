/*
 * Ties a plugin's name to the registry of one view. Construction copies the name, keeps the
 * registry as a plain pointer and watches the view through a weak reference, so a registrar does
 * not keep its view alive. A registry lookup first checks that the view still exists.
 */
#include "platform/ui/embedding/quorlen_plugin_registrar_private.h"

#include "platform/async/glib_ptr.h"

struct _QuorlenPluginRegistrar {
  GObject parent_instance;
  gchar* name;
  quorlen::ui::PluginRegistry* registry;
  GWeakRef view;  // the registry lives in the view
};

G_DEFINE_TYPE(QuorlenPluginRegistrar, quorlen_plugin_registrar, G_TYPE_OBJECT)

static void quorlen_plugin_registrar_finalize(GObject* object) {
  auto* self = QUORLEN_PLUGIN_REGISTRAR(object);
  g_free(self->name);
  // GObject tracks this weak reference by its address, so it must be cleared before the instance
  // memory goes.
  g_weak_ref_clear(&self->view);
  G_OBJECT_CLASS(quorlen_plugin_registrar_parent_class)->finalize(object);
}

static void quorlen_plugin_registrar_class_init(QuorlenPluginRegistrarClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = quorlen_plugin_registrar_finalize;
}

static void quorlen_plugin_registrar_init(QuorlenPluginRegistrar* self) { g_weak_ref_init(&self->view, nullptr); }

QuorlenPluginRegistrar* quorlen_plugin_registrar_new(GObject* view, quorlen::ui::PluginRegistry* registry,
                                                     const gchar* name) {
  auto* self = QUORLEN_PLUGIN_REGISTRAR(g_object_new(QUORLEN_TYPE_PLUGIN_REGISTRAR, nullptr));
  self->name = g_strdup(name);
  self->registry = registry;
  g_weak_ref_set(&self->view, view);
  return self;
}

const gchar* quorlen_plugin_registrar_get_name(QuorlenPluginRegistrar* registrar) {
  g_return_val_if_fail(QUORLEN_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->name;
}

quorlen::ui::PluginRegistry* quorlen_plugin_registrar_get_registry(QuorlenPluginRegistrar* registrar) {
  g_return_val_if_fail(QUORLEN_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  // A registrar kept past its view must not hand out a dangling registry.
  auto view = quorlen::glib::ObjectPtr<GObject>::adopt(static_cast<GObject*>(g_weak_ref_get(&registrar->view)));
  // The result is borrowed and holds no reference to the view, so it must not be used after the
  // view is gone.
  return view ? registrar->registry : nullptr;
}
