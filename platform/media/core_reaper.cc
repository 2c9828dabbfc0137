#include "platform/media/core_reaper.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <mpv/client.h>

namespace quorlen::media {

namespace {

using Job = std::function<void()>;

class Reaper {
 public:
  ~Reaper() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void push(Job job) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(job));
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
  }

  void waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      job();
      // Whatever the work held goes before the worker says it is idle.
      job = nullptr;
      lock.lock();
      busy_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

Reaper& reaper() {
  static Reaper instance;
  return instance;
}

}  // namespace

void CoreReaper::terminate(mpv_handle* handle, std::function<void()> done) {
  if (!handle) return;
  reaper().push([handle, done = std::move(done)] {
    mpv_terminate_destroy(handle);
    if (done) done();
  });
}

void CoreReaper::run(std::function<void()> work) {
  if (work) reaper().push(std::move(work));
}

void CoreReaper::waitIdle() { reaper().waitIdle(); }

}  // namespace quorlen::media
