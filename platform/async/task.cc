#include "platform/async/task.h"

#include "platform/async/task_scope.h"

namespace quorlen::async::detail {

void PromiseBase::finishDetached() noexcept {
  if (scope_) {
    scope_->forget(this);
    scope_ = nullptr;
  }
  if (error_) reportUnhandled(error_, "detached task");
}

}  // namespace quorlen::async::detail
