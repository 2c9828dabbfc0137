#include "platform/media/core_reaper.h"

#include <malloc.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <mpv/client.h>

namespace quorlen::media {

namespace {

using Job = std::function<void()>;

// Under AddressSanitizer memory is not glibc's: its arenas hold nothing to
// trim, and glibc sets them up on the first trim, unguarded, so two workers
// trimming at once crashed in that set-up.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kTrimArenas = false;
#elif defined(__has_feature)
constexpr bool kTrimArenas = !__has_feature(address_sanitizer);
#else
constexpr bool kTrimArenas = true;
#endif

// A shutdown waits for the core's threads; one at a time, shutdowns fell
// behind a quick swiper and engines piled up. Cores are independent, and a
// render context's free holds its core until it is done, so the order
// between them needs no single worker.
constexpr std::size_t kWorkers = CoreReaper::kWorkers;

class Reaper {
 public:
  // Work handed over at exit still runs. A job may hand over another (a
  // free that lets go of the last reference to its core): workers started
  // for it meanwhile are joined in the next round.
  ~Reaper() {
    for (;;) {
      std::vector<std::thread> joining;
      {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        joining.swap(threads_);
      }
      wake_.notify_all();
      if (joining.empty()) return;
      for (auto& thread : joining) thread.join();
    }
  }

  void push(Job job) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(job));
      if (threads_.size() < kWorkers && queue_.size() > idleWorkers_) threads_.emplace_back([this] { run(); });
    }
    wake_.notify_one();
  }

  void waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idleWorkers_;
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --idleWorkers_;
      if (queue_.empty()) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
      lock.unlock();
      job();
      // Whatever the work held goes before the worker says it is idle.
      job = nullptr;
      lock.lock();
      --busy_;
      if (queue_.empty() && busy_ == 0) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  std::size_t busy_ = 0;
  std::size_t idleWorkers_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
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
    // A core frees tens of megabytes (buffers, decoder frames) that glibc
    // keeps in its arenas; a feed swiping through engines kept growing.
    if (kTrimArenas) malloc_trim(0);
    if (done) done();
  });
}

void CoreReaper::run(std::function<void()> work) {
  if (work) reaper().push(std::move(work));
}

void CoreReaper::waitIdle() { reaper().waitIdle(); }

}  // namespace quorlen::media
