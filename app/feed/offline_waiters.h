#pragma once

#include <coroutine>
#include <list>

#include "platform/async/glib_ptr.h"

namespace quorlen::services {

// Tasks parked until something they wait for changes (a key being made, a
// replay running). wakeAll() resumes every parked task from the main loop on
// its next turn, never from inside the caller; a woken task checks its
// condition again. A parked task that is destroyed leaves the list.
class OfflineWaiters {
 public:
  OfflineWaiters() = default;
  ~OfflineWaiters();
  OfflineWaiters(const OfflineWaiters&) = delete;
  OfflineWaiters& operator=(const OfflineWaiters&) = delete;

  class Awaiter {
   public:
    explicit Awaiter(OfflineWaiters& waiters) : waiters_(&waiters) {}
    Awaiter(Awaiter&& other) noexcept : waiters_(other.waiters_) {}
    Awaiter& operator=(Awaiter&&) = delete;
    ~Awaiter();
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}

   private:
    friend class OfflineWaiters;
    OfflineWaiters* waiters_;
    std::coroutine_handle<> handle_;
    bool parked_ = false;
  };

  Awaiter wait() { return Awaiter(*this); }
  void wakeAll();

 private:
  static gboolean onWake(gpointer data);

  std::list<Awaiter*> parked_;
  glib::SourcePtr wake_;
};

}  // namespace quorlen::services
