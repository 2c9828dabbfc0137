/*
 * Stores the state before emitting, so listeners calling state() see the new value.
 */
#include "platform/ui/lifecycle/fake_app_lifecycle.h"

namespace quorlen::ui {

void FakeAppLifecycle::set(State state) {
  if (state == state_) return;
  state_ = state;
  emitChanged(state);
}

}  // namespace quorlen::ui
