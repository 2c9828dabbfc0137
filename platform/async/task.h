#pragma once

#include <coroutine>
#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/async/error_hook.h"

// Task<T>: an eagerly started coroutine that runs on the GLib main loop.
//
// - It runs synchronously up to its first real suspension (I/O, a timer, a
//   child task that suspends); awaitables resume it from main-loop callbacks.
// - `co_await task` gives the value or rethrows the task's exception.
// - Destroying an unfinished Task destroys its frame; the awaiters inside
//   cancel what they were waiting for, so the code after the await never runs.
// - `detach(std::move(task))` lets it run on its own; its exception goes to
//   the program-wide error hook, never to std::terminate.
//
// Rules (g++ 12): take coroutine parameters by value; never co_await a braced
// list or aggregate temporary; awaitables have real constructors.
namespace quorlen::async {

template <typename T = void>
class Task;
class TaskScope;

namespace detail {

class PromiseBase {
 public:
  std::suspend_never initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <typename P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      PromiseBase& p = h.promise();
      p.finished_ = true;
      if (p.continuation_) return p.continuation_;
      if (p.detached_) {
        p.finishDetached();
        h.destroy();
      }
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }

  void unhandled_exception() noexcept { error_ = std::current_exception(); }

  // Every co_await goes through here so the promise knows when its frame is
  // parked (safe to destroy) and which child task it waits on.
  template <typename A>
  auto await_transform(A&& awaitable) noexcept(false);

  bool finished() const noexcept { return finished_; }
  // True while this task or a task it awaits is executing code right now.
  bool running() const noexcept {
    const PromiseBase* p = this;
    while (p->awaitedChild_) p = p->awaitedChild_;
    return !p->suspended_ && !p->finished_;
  }

  std::coroutine_handle<> continuation_;
  std::exception_ptr error_;
  bool detached_ = false;
  bool suspended_ = false;
  bool finished_ = false;
  PromiseBase* awaitedChild_ = nullptr;
  TaskScope* scope_ = nullptr;

 private:
  void finishDetached() noexcept;
};

template <typename Awaiter>
class TrackedAwaiter {
 public:
  TrackedAwaiter(Awaiter&& inner, PromiseBase* owner) : inner_(std::move(inner)), owner_(owner) {}

  bool await_ready() { return inner_.await_ready(); }
  template <typename H>
  auto await_suspend(H h) {
    owner_->suspended_ = true;
    if constexpr (requires { inner_.childPromise(); }) owner_->awaitedChild_ = inner_.childPromise();
    return inner_.await_suspend(h);
  }
  decltype(auto) await_resume() {
    owner_->suspended_ = false;
    owner_->awaitedChild_ = nullptr;
    return inner_.await_resume();
  }

 private:
  Awaiter inner_;
  PromiseBase* owner_;
};

template <typename A>
decltype(auto) getAwaiter(A&& a) {
  if constexpr (requires { std::forward<A>(a).operator co_await(); }) {
    return std::forward<A>(a).operator co_await();
  } else {
    return std::forward<A>(a);
  }
}

template <typename A>
auto PromiseBase::await_transform(A&& awaitable) noexcept(false) {
  using Awaiter = std::remove_cvref_t<decltype(getAwaiter(std::forward<A>(awaitable)))>;
  return TrackedAwaiter<Awaiter>(getAwaiter(std::forward<A>(awaitable)), this);
}

template <typename T>
class Promise : public PromiseBase {
 public:
  Task<T> get_return_object() noexcept;
  template <typename U>
  void return_value(U&& value) {
    value_.emplace(std::forward<U>(value));
  }
  T takeValue() {
    if (error_) std::rethrow_exception(error_);
    return std::move(*value_);
  }

 private:
  std::optional<T> value_;
};

template <>
class Promise<void> : public PromiseBase {
 public:
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void takeValue() {
    if (error_) std::rethrow_exception(error_);
  }
};

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : handle_(h) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const noexcept { return bool(handle_); }
  bool done() const noexcept { return handle_ && handle_.promise().finished(); }

  class Awaiter {
   public:
    explicit Awaiter(Handle h) : handle_(h) {}
    bool await_ready() const noexcept { return handle_.promise().finished(); }
    void await_suspend(std::coroutine_handle<> continuation) noexcept {
      handle_.promise().continuation_ = continuation;
    }
    T await_resume() { return handle_.promise().takeValue(); }
    detail::PromiseBase* childPromise() const noexcept { return &handle_.promise(); }

   private:
    Handle handle_;
  };
  Awaiter operator co_await() const& noexcept { return Awaiter(handle_); }

  // For the few places that hand ownership to a scope or the detached path.
  Handle release() noexcept { return std::exchange(handle_, {}); }

  // Synchronous access to a finished task's result (tests, completed work).
  T result() { return handle_.promise().takeValue(); }

 private:
  void reset() noexcept {
    if (handle_) std::exchange(handle_, {}).destroy();
  }
  Handle handle_;
};

namespace detail {
template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

namespace detail {
// Counts the tasks running on their own (detached, or let go by a destroyed
// scope while they ran) until they finish.
void startedFreeRunning() noexcept;
}  // namespace detail

// How many tasks run on their own and have not finished. Their frames still
// use what they captured, so a test settles on it before tearing down the
// services of its case.
std::size_t freeRunningTaskCount() noexcept;

// Lets a task run to completion on its own. Its result is dropped; an
// exception reaches the error hook once.
template <typename T>
void detach(Task<T> task) {
  auto h = task.release();
  if (!h) return;
  auto& p = h.promise();
  if (p.finished()) {
    if (p.error_) reportUnhandled(p.error_, "detached task");
    h.destroy();
    return;
  }
  p.detached_ = true;
  detail::startedFreeRunning();
}

}  // namespace quorlen::async
