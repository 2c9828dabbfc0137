#pragma once

#include <sigc++/sigc++.h>

namespace quorlen::ui {

// Whether the program is in front of the user. Paused means its window is
// hidden, iconified or withdrawn; losing the keyboard focus is not a pause
// (the window is still on screen).
class AppLifecycle {
 public:
  enum class State { Resumed, Paused };

  virtual ~AppLifecycle() = default;

  virtual State state() const = 0;
  // Emitted on the main loop when the state changes (not for repeats).
  sigc::signal<void(State)>& signalChanged() { return changed_; }

 protected:
  void emitChanged(State state) { changed_.emit(state); }

 private:
  sigc::signal<void(State)> changed_;
};

}  // namespace quorlen::ui
