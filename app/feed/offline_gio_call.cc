/*
 * Bridges a callback-style GIO call to a coroutine. The awaiter and the pending callback share one
 * State, so the callback can still read `abandoned` after the awaiter is gone.
 */
#include "app/feed/offline_gio_call.h"

namespace quorlen::services {

OfflineGioCall::OfflineGioCall(Start start, GCancellable* cancellable)
    : start_(std::move(start)), cancellable_(glib::ObjectPtr<GCancellable>::ref(cancellable)) {}

OfflineGioCall::~OfflineGioCall() {
  if (state_ && !state_->done) {
    state_->abandoned = true;
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
  }
}

void OfflineGioCall::await_suspend(std::coroutine_handle<> handle) {
  state_ = std::make_shared<State>();
  state_->waiter = handle;
  // GIO always calls back, also after a cancellation; the holder is freed there.
  start_(&OfflineGioCall::onDone, new std::shared_ptr<State>(state_));
}

glib::ObjectPtr<GAsyncResult> OfflineGioCall::await_resume() { return std::move(state_->result); }

void OfflineGioCall::onDone(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<State>> holder(static_cast<std::shared_ptr<State>*>(data));
  State& state = **holder;
  if (state.abandoned) return;
  // Set before resuming: the resumed coroutine may destroy the awaiter, whose destructor would
  // otherwise cancel. The holder keeps State alive meanwhile.
  state.done = true;
  state.result = glib::ObjectPtr<GAsyncResult>::ref(result);
  state.waiter.resume();
}

}  // namespace quorlen::services
