#include "platform/async/task_scope.h"

#include <algorithm>

namespace quorlen::async {

void TaskScope::forget(detail::PromiseBase* promise) noexcept {
  std::erase_if(tasks_, [promise](const Entry& e) { return e.promise == promise; });
}

void TaskScope::cancelAll() noexcept {
  // Destroying a frame can destroy other objects whose scopes reach back here,
  // so take the list first.
  auto tasks = std::move(tasks_);
  tasks_.clear();
  for (auto& entry : tasks) {
    entry.promise->scope_ = nullptr;
    if (entry.promise->running()) {  // stays detached and frees itself
      detail::startedFreeRunning();
      continue;
    }
    entry.handle.destroy();
  }
}

}  // namespace quorlen::async
