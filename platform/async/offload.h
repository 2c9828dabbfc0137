#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/async/task.h"

// offload(fn): runs `fn` on a GLib pool thread and resumes the awaiting task
// on the caller's thread-default main context with its result (or rethrows
// its exception there).
//
// `fn` is moved to the worker and must touch only data it owns: its captures
// are destroyed on the worker as soon as it returns. Destroying the awaiting
// task does not stop the work; it runs to the end, its result is dropped on
// the main loop and nothing else there is touched.
//
// Call sites follow the g++ 12 rule: build the callable in a named local,
// then `co_await offload(std::move(work))`.
namespace quorlen::async {

namespace detail {

class OffloadJobBase {
 public:
  virtual ~OffloadJobBase() = default;

  // Worker thread only.
  virtual void run() noexcept = 0;

  // Main loop only. Cleared by an awaiter that goes away before the result.
  std::coroutine_handle<> waiter;

  // Starts run() on a pool thread; on completion, resumes `waiter` (if still
  // set) from the thread-default main context current at this call.
  static void start(std::shared_ptr<OffloadJobBase> job);
};

template <typename F, typename R>
class OffloadJob final : public OffloadJobBase {
 public:
  explicit OffloadJob(F&& fn) : fn_(std::in_place, std::move(fn)) {}

  void run() noexcept override {
    try {
      if constexpr (std::is_void_v<R>) {
        std::invoke(*fn_);
      } else {
        value_.emplace(std::invoke(*fn_));
      }
    } catch (...) {
      error_ = std::current_exception();
    }
    fn_.reset();
  }

  R take() {
    if (error_) std::rethrow_exception(error_);
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      return std::move(*value_);
    }
  }

 private:
  struct Nothing {};
  std::optional<F> fn_;
  std::optional<std::conditional_t<std::is_void_v<R>, Nothing, R>> value_;
  std::exception_ptr error_;
};

template <typename F, typename R>
class OffloadAwaiter {
 public:
  explicit OffloadAwaiter(F&& fn) : job_(std::make_shared<OffloadJob<F, R>>(std::move(fn))) {}
  OffloadAwaiter(OffloadAwaiter&& other) noexcept : job_(std::move(other.job_)) {}
  OffloadAwaiter& operator=(OffloadAwaiter&&) = delete;
  ~OffloadAwaiter() {
    if (job_) job_->waiter = {};
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    job_->waiter = handle;
    OffloadJobBase::start(job_);
  }
  R await_resume() { return job_->take(); }

 private:
  std::shared_ptr<OffloadJob<F, R>> job_;
};

}  // namespace detail

template <typename F, typename R = std::invoke_result_t<F&>>
Task<R> offload(F fn) {
  static_assert(!std::is_reference_v<R>, "offloaded work must return a value it owns");
  detail::OffloadAwaiter<F, R> awaiter(std::move(fn));
  co_return co_await std::move(awaiter);
}

}  // namespace quorlen::async
