#include "platform/ui/accessibility/defunct_accessibles.h"

#include <gtk/gtk.h>

#include <array>
#include <cstddef>
#include <unordered_set>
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

// Wraps the state-set answer of `type` and of each class above it that is
// not wrapped yet, parents first: a class initialised after its parent was
// wrapped copies the wrapper and needs no slot of its own unless it
// overrides the answer.
void wrapUpTo(GType type) {
  if (type == 0 || !g_type_is_a(type, ATK_TYPE_OBJECT)) return;
  if (type != ATK_TYPE_OBJECT) wrapUpTo(g_type_parent(type));
  auto* klass = static_cast<AtkObjectClass*>(g_type_class_peek(type));
  if (!klass || isWrapper(klass->ref_state_set) || used >= kSlots) return;
  originals[used] = klass->ref_state_set;
  klass->ref_state_set = wrappers[used];
  ++used;
}

// Accessible classes meet their first instance here, one by one: wrapping
// them then spares initialising every widget class of the toolkit at start
// (a few hundred classes nobody may use, and their memory).
using GetAccessible = AtkObject* (*)(GtkWidget*);
GetAccessible originalGetAccessible = nullptr;
std::unordered_set<GType> wrappedTypes;

AtkObject* getAccessible(GtkWidget* widget) {
  AtkObject* accessible = originalGetAccessible(widget);
  if (accessible && wrappedTypes.insert(G_OBJECT_TYPE(accessible)).second) wrapUpTo(G_OBJECT_TYPE(accessible));
  return accessible;
}

// Widget classes initialised later copy the hook from their parent; those
// already initialised still hold the toolkit's own answer.
void hookBelow(GType type) {
  auto* klass = static_cast<GtkWidgetClass*>(g_type_class_peek(type));
  if (!klass) return;
  if (klass->get_accessible == originalGetAccessible) klass->get_accessible = &getAccessible;
  guint count = 0;
  GType* children = g_type_children(type, &count);
  for (guint i = 0; i < count; ++i) hookBelow(children[i]);
  g_free(children);
}

// Accessibles made before the hook was in place.
void wrapInitialisedBelow(GType type) {
  if (g_type_class_peek(type)) wrapUpTo(type);
  guint count = 0;
  GType* children = g_type_children(type, &count);
  for (guint i = 0; i < count; ++i) wrapInitialisedBelow(children[i]);
  g_free(children);
}

}  // namespace

void DefunctAccessibles::install() {
  if (!originalGetAccessible) {
    auto* widgetClass = static_cast<GtkWidgetClass*>(g_type_class_ref(GTK_TYPE_WIDGET));
    originalGetAccessible = widgetClass->get_accessible;
    hookBelow(GTK_TYPE_WIDGET);
  }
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
  wrapInitialisedBelow(ATK_TYPE_OBJECT);
}

}  // namespace quorlen::ui
