/*
 * Ties notifier listeners to a GTK widget by keeping their handles in a vector stored as GObject
 * data, which goes when the widget is destroyed or finalised. listenerCount() reads the same
 * vector, while pageShown() asks the widget's route whether it is active.
 */
#include "platform/ui/widgets/widget_lifetime.h"

#include <vector>

#include "platform/ui/navigation/route.h"

namespace quorlen::ui {
namespace {

constexpr const char* kListenersKey = "quorlen-widget-listeners";

using Listeners = std::vector<ListenerHandle>;

// Storing null runs the destroy notify set in listen(), which deletes the vector and the handles
// in it.
void clearListeners(GtkWidget* widget) { g_object_set_data(G_OBJECT(widget), kListenersKey, nullptr); }

}  // namespace

void WidgetLifetime::listen(Gtk::Widget& widget, ChangeNotifier& notifier, std::function<void()> callback) {
  GObject* object = G_OBJECT(widget.gobj());
  auto* listeners = static_cast<Listeners*>(g_object_get_data(object, kListenersKey));
  if (!listeners) {
    listeners = new Listeners;
    g_object_set_data_full(
        object, kListenersKey, listeners, +[](gpointer p) { delete static_cast<Listeners*>(p); });
    // Dropped at "destroy", well before finalisation: a widget kept alive by
    // a stray reference must not keep calling into a dead screen.
    g_signal_connect(object, "destroy", G_CALLBACK(clearListeners), nullptr);
  }
  listeners->push_back(notifier.addListener(std::move(callback)));
}

size_t WidgetLifetime::listenerCount(const Gtk::Widget& widget) {
  auto* listeners = static_cast<Listeners*>(g_object_get_data(G_OBJECT(widget.gobj()), kListenersKey));
  return listeners ? listeners->size() : 0;
}

bool WidgetLifetime::pageShown(const Gtk::Widget& widget) {
  // A widget without a route counts as not shown.
  const Route* route = Route::of(widget);
  return route && route->isActive();
}

}  // namespace quorlen::ui
