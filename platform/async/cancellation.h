#pragma once

#include <functional>

#include <gio/gio.h>

#include "platform/async/glib_ptr.h"

namespace quorlen::async {

// A shared cancel flag over GCancellable, so one cancel reaches requests,
// uploads and anything else built on GIO.
class Cancellation {
 public:
  Cancellation();
  ~Cancellation();
  Cancellation(const Cancellation& other);
  Cancellation& operator=(const Cancellation& other);

  void cancel();
  bool cancelled() const;
  GCancellable* gobj() const { return cancellable_.get(); }

  // Runs `callback` once, on cancellation (at once if already cancelled).
  // The returned id disconnects it.
  unsigned long onCancel(std::function<void()> callback) const;
  void disconnect(unsigned long id) const;

 private:
  glib::ObjectPtr<GCancellable> cancellable_;
};

// Thrown by awaitables whose operation was cancelled.
class CancelledError : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation was cancelled"; }
};

}  // namespace quorlen::async
