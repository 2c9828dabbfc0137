#pragma once

#include <cstddef>
#include <functional>

#include <sigc++/sigc++.h>

#include "platform/ui/state/listener_handle.h"

namespace quorlen::ui {

// Base of every state holder: listeners run synchronously, in the order they
// were added, on each notifyListeners(). A listener may remove itself or any
// other listener while being notified; listeners added during a notification
// first run on the next one. A throwing listener is reported to the error
// hook and the others still run.
class ChangeNotifier {
 public:
  ChangeNotifier() = default;
  virtual ~ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;

  [[nodiscard]] ListenerHandle addListener(std::function<void()> listener);
  void notifyListeners();
  bool hasListeners() const;
  // Listeners connected now (a leaked view still listening shows here).
  std::size_t listenerCount() const;

 private:
  sigc::signal<void()> changed_;
};

}  // namespace quorlen::ui
