#include "platform/async/task.h"

#include "platform/async/task_scope.h"

namespace quorlen::async {
namespace {

// Tasks run and finish on the main loop's thread only.
std::size_t freeRunning = 0;

}  // namespace

std::size_t freeRunningTaskCount() noexcept { return freeRunning; }

namespace detail {

void startedFreeRunning() noexcept { ++freeRunning; }

void PromiseBase::finishDetached() noexcept {
  if (scope_) {
    scope_->forget(this);
    scope_ = nullptr;
  } else {
    --freeRunning;
  }
  if (error_) reportUnhandled(error_, "detached task");
}

}  // namespace detail
}  // namespace quorlen::async
