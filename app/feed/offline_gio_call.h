#pragma once

#include <coroutine>
#include <functional>
#include <memory>

#include <gio/gio.h>

#include "platform/async/glib_ptr.h"

namespace quorlen::services {

// Awaits one GIO-style asynchronous call on the main loop and gives its
// GAsyncResult, for the caller's *_finish. The call is started with the
// callback and data to pass on. Destroying the awaiting task cancels
// `cancellable` and nothing is resumed afterwards.
class OfflineGioCall {
 public:
  using Start = std::function<void(GAsyncReadyCallback callback, gpointer data)>;

  OfflineGioCall(Start start, GCancellable* cancellable);
  OfflineGioCall(OfflineGioCall&& other) noexcept = default;
  OfflineGioCall& operator=(OfflineGioCall&&) = delete;
  ~OfflineGioCall();

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle);
  glib::ObjectPtr<GAsyncResult> await_resume();

 private:
  struct State {
    std::coroutine_handle<> waiter;
    glib::ObjectPtr<GAsyncResult> result;
    bool abandoned = false;
    bool done = false;
  };
  static void onDone(GObject* source, GAsyncResult* result, gpointer data);

  Start start_;
  glib::ObjectPtr<GCancellable> cancellable_;
  std::shared_ptr<State> state_;
};

}  // namespace quorlen::services
