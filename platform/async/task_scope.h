#pragma once

#include <coroutine>
#include <vector>

#include "platform/async/task.h"

namespace quorlen::async {

// Owns the tasks an object starts (a screen's loads, a state holder's
// fetches). When the owner is destroyed, so is the scope: parked tasks are
// destroyed (their pending requests and timers are cancelled and the code
// after their await never runs). A task that is executing at that moment —
// the usual "save, then close my own page" — finishes as a detached task.
class TaskScope {
 public:
  TaskScope() = default;
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;
  ~TaskScope() { cancelAll(); }

  template <typename T>
  void spawn(Task<T> task) {
    auto h = task.release();
    if (!h) return;
    auto& p = h.promise();
    if (p.finished()) {
      if (p.error_) reportUnhandled(p.error_, "scoped task");
      h.destroy();
      return;
    }
    p.detached_ = true;
    p.scope_ = this;
    tasks_.push_back({h, &p});
  }

  // Destroys every parked task now; running ones are let go.
  void cancelAll() noexcept;

  size_t size() const noexcept { return tasks_.size(); }

 private:
  friend class detail::PromiseBase;
  void forget(detail::PromiseBase* promise) noexcept;

  struct Entry {
    std::coroutine_handle<> handle;
    detail::PromiseBase* promise;
  };
  std::vector<Entry> tasks_;
};

}  // namespace quorlen::async
