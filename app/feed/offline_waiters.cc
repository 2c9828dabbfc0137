#include "app/feed/offline_waiters.h"

#include <cstddef>

namespace quorlen::services {

OfflineWaiters::~OfflineWaiters() {
  for (Awaiter* awaiter : parked_) awaiter->parked_ = false;
}

OfflineWaiters::Awaiter::~Awaiter() {
  if (parked_) waiters_->parked_.remove(this);
}

void OfflineWaiters::Awaiter::await_suspend(std::coroutine_handle<> handle) {
  handle_ = handle;
  parked_ = true;
  waiters_->parked_.push_back(this);
}

void OfflineWaiters::wakeAll() {
  if (parked_.empty() || wake_) return;
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, &OfflineWaiters::onWake, this, nullptr);
  g_source_attach(source, g_main_context_get_thread_default());
  wake_ = glib::SourcePtr::adopt(source);
}

gboolean OfflineWaiters::onWake(gpointer data) {
  auto* self = static_cast<OfflineWaiters*>(data);
  // GLib holds the source while it dispatches.
  self->wake_.reset();
  // Only the tasks parked now, one at a time: a resumed task may destroy
  // other parked tasks (they leave the list) or park again (at the back).
  for (std::size_t count = self->parked_.size(); count > 0 && !self->parked_.empty(); --count) {
    Awaiter* awaiter = self->parked_.front();
    self->parked_.pop_front();
    awaiter->parked_ = false;
    awaiter->handle_.resume();
  }
  return G_SOURCE_REMOVE;
}

}  // namespace quorlen::services
