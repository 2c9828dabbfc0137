#include "platform/ui/accessibility/defunct_accessibles.h"

#include <gtk/gtk.h>

#include <array>
#include <cstddef>
#include <utility>

namespace quorlen::ui {
namespace {

using RefStateSet = AtkStateSet* (*)(AtkObject*);

// One slot per accessible class: a subclass's own answer chains to its
// parent class's entry, so each class keeps the original it replaced.
constexpr std::size_t kSlots = 160;
std::array<RefStateSet, kSlots> originals{};
std::size_t used = 0;

AtkStateSet* defunctStates() {
  AtkStateSet* states = atk_state_set_new();
  atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
  return states;
}

GType notebookPageType = 0;

// A notebook's page tab is no widget's accessible: once its notebook is
// gone it has no parent, and its own answer asks the notebook.
bool defunct(AtkObject* accessible) {
  if (GTK_IS_ACCESSIBLE(accessible)) return !gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  return notebookPageType && G_TYPE_CHECK_INSTANCE_TYPE(accessible, notebookPageType) && !accessible->accessible_parent;
}

template <std::size_t Slot>
AtkStateSet* refStateSet(AtkObject* accessible) {
  if (defunct(accessible)) return defunctStates();
  AtkStateSet* states = originals[Slot] ? originals[Slot](accessible) : nullptr;
  return states ? states : defunctStates();
}

// The tab's other answers ask its notebook too; its class has no subclass.
struct PageAnswers {
  const gchar* (*getName)(AtkObject*) = nullptr;
  gint (*getNChildren)(AtkObject*) = nullptr;
  AtkObject* (*refChild)(AtkObject*, gint) = nullptr;
  gint (*getIndexInParent)(AtkObject*) = nullptr;
} pageAnswers;

void replacePageAnswers() {
  auto* klass = static_cast<AtkObjectClass*>(g_type_class_ref(notebookPageType));
  pageAnswers = {klass->get_name, klass->get_n_children, klass->ref_child, klass->get_index_in_parent};
  klass->get_name = [](AtkObject* page) -> const gchar* {
    return defunct(page) || !pageAnswers.getName ? nullptr : pageAnswers.getName(page);
  };
  klass->get_n_children = [](AtkObject* page) -> gint {
    return defunct(page) || !pageAnswers.getNChildren ? 0 : pageAnswers.getNChildren(page);
  };
  klass->ref_child = [](AtkObject* page, gint index) -> AtkObject* {
    return defunct(page) || !pageAnswers.refChild ? nullptr : pageAnswers.refChild(page, index);
  };
  klass->get_index_in_parent = [](AtkObject* page) -> gint {
    return defunct(page) || !pageAnswers.getIndexInParent ? -1 : pageAnswers.getIndexInParent(page);
  };
}

template <std::size_t... Slots>
constexpr std::array<RefStateSet, sizeof...(Slots)> makeWrappers(std::index_sequence<Slots...>) {
  return {&refStateSet<Slots>...};
}
constexpr auto wrappers = makeWrappers(std::make_index_sequence<kSlots>());

bool isWrapper(RefStateSet entry) {
  for (RefStateSet wrapper : wrappers) {
    if (wrapper == entry) return true;
  }
  return false;
}

// Parents first: a class initialised now copies its parent's (already
// replaced) entry and needs no slot of its own unless it overrides it.
void replaceBelow(GType type) {
  auto* klass = static_cast<AtkObjectClass*>(g_type_class_ref(type));
  if (!isWrapper(klass->ref_state_set) && used < kSlots) {
    originals[used] = klass->ref_state_set;
    klass->ref_state_set = wrappers[used];
    ++used;
  }
  guint count = 0;
  GType* children = g_type_children(type, &count);
  for (guint i = 0; i < count; ++i) replaceBelow(children[i]);
  g_free(children);
}

// A widget class names its accessible class when it is initialised.
void initialiseBelow(GType type) {
  g_type_class_ref(type);
  guint count = 0;
  GType* children = g_type_children(type, &count);
  for (guint i = 0; i < count; ++i) initialiseBelow(children[i]);
  g_free(children);
}

}  // namespace

void DefunctAccessibles::install() {
  // Every widget type the program can make is registered by now (gtkmm
  // registers them all at start); a second call only visits classes.
  initialiseBelow(GTK_TYPE_WIDGET);
  if (!notebookPageType) {
    // Its class exists once a notebook's accessible has met a page. The
    // notebook stays, unshown: taking it down asks GTK about a gone tab.
    static GtkWidget* const notebook = g_object_ref_sink(gtk_notebook_new());
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), gtk_label_new(""), nullptr);
    if (AtkObject* page = atk_object_ref_accessible_child(gtk_widget_get_accessible(notebook), 0)) {
      notebookPageType = G_OBJECT_TYPE(page);
      g_object_unref(page);
      replacePageAnswers();
    }
  }
  replaceBelow(ATK_TYPE_OBJECT);
}

}  // namespace quorlen::ui
