#pragma once

#include <any>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include "platform/async/task.h"

namespace quorlen::ui {

// The one-shot result of a page or a modal. The first complete() wins; an
// empty value means "closed without a result". Completion first runs the
// owner's close hook, then resumes the awaiting task at once (no idle hop),
// so the awaiting code sees the page or dialog already gone.
class ResultSlot {
 public:
  ResultSlot() = default;
  ResultSlot(const ResultSlot&) = delete;
  ResultSlot& operator=(const ResultSlot&) = delete;

  bool done() const { return done_; }
  void complete(std::any value);
  // Completes without a result from an idle callback: for owners being
  // destroyed, whose awaiting code must not run inside their destructor.
  static void completeLater(std::shared_ptr<ResultSlot> slot);
  void setCloseHook(std::function<void()> hook) { closeHook_ = std::move(hook); }

  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<ResultSlot> slot) : slot_(std::move(slot)) {}
    Awaiter(Awaiter&& other) noexcept;
    Awaiter& operator=(Awaiter&&) = delete;
    ~Awaiter();
    bool await_ready() const noexcept { return slot_->done_; }
    void await_suspend(std::coroutine_handle<> h) noexcept;
    std::any await_resume();

   private:
    std::shared_ptr<ResultSlot> slot_;
    bool registered_ = false;
  };

  // The typed result: nullopt when closed without one, or with a value of
  // another type (logged, a programming error).
  template <typename R>
  static async::Task<std::optional<R>> awaitResult(std::shared_ptr<ResultSlot> slot) {
    std::any value = co_await Awaiter(slot);
    co_return cast<R>(std::move(value));
  }

  template <typename R>
  static std::optional<R> cast(std::any value) {
    if (!value.has_value()) return std::nullopt;
    if (R* typed = std::any_cast<R>(&value)) return std::move(*typed);
    reportTypeMismatch(value.type(), typeid(R));
    return std::nullopt;
  }

  // String literals become std::string so pop("x") matches a std::string result.
  template <typename R>
  static std::any wrap(R&& value) {
    if constexpr (std::is_convertible_v<R, const char*>) {
      return std::any(std::string(value));
    } else {
      return std::any(std::decay_t<R>(std::forward<R>(value)));
    }
  }

 private:
  static void reportTypeMismatch(const std::type_info& got, const std::type_info& wanted);

  bool done_ = false;
  std::any value_;
  std::coroutine_handle<> waiter_;
  std::function<void()> closeHook_;
};

}  // namespace quorlen::ui
