#pragma once

#include "platform/ui/lifecycle/app_lifecycle.h"

namespace quorlen::ui {

// Settable lifecycle for tests: set() tells the listeners when the state
// differs.
class FakeAppLifecycle final : public AppLifecycle {
 public:
  State state() const override { return state_; }
  void set(State state);

 private:
  State state_ = State::Resumed;
};

}  // namespace quorlen::ui
