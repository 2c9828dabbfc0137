/*
 * Keeps the listeners as slots of one sigc signal, wrapping each in the error guard at
 * registration, so that notifying is a plain emit.
 */
#include "platform/ui/state/change_notifier.h"

#include "platform/async/error_hook.h"

namespace quorlen::ui {

ListenerHandle ChangeNotifier::addListener(std::function<void()> listener) {
  return ListenerHandle(
      changed_.connect([listener = std::move(listener)] { async::guardCallback("state listener", listener); }));
}

void ChangeNotifier::notifyListeners() { changed_.emit(); }

bool ChangeNotifier::hasListeners() const { return !changed_.empty(); }

std::size_t ChangeNotifier::listenerCount() const { return changed_.size(); }

}  // namespace quorlen::ui
