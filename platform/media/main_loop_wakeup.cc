#include "platform/media/main_loop_wakeup.h"

#include <glib.h>

#include "platform/async/error_hook.h"

namespace quorlen::media {

struct MainLoopWakeup::State {
  std::atomic<bool> queued{false};
  bool alive = true;
  // Lives here rather than in the wakeup: the handler may destroy its owner
  // (and the wakeup) while it runs.
  std::function<void()> handler;
};

MainLoopWakeup::MainLoopWakeup(std::function<void()> handler) : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
}

MainLoopWakeup::~MainLoopWakeup() { state_->alive = false; }

void MainLoopWakeup::notify() noexcept {
  if (state_->queued.exchange(true)) return;
  auto* ref = new std::shared_ptr<State>(state_);
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer data) -> gboolean {
        auto state = *static_cast<std::shared_ptr<State>*>(data);
        // Cleared before running: a notify() during the handler queues
        // another pass instead of being lost.
        state->queued = false;
        if (state->alive) async::guardCallback("media main-loop wakeup", state->handler);
        return G_SOURCE_REMOVE;
      },
      ref, [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
}

void MainLoopWakeup::notifyCallback(void* data) noexcept { static_cast<MainLoopWakeup*>(data)->notify(); }

}  // namespace quorlen::media
