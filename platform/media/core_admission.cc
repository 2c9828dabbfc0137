/*
 * Limits how many cores may be closing before another starts. request() runs a start at once or
 * queues a weak reference to it, and closed() schedules an idle pass that runs the waiting ones.
 * The queue has no lock and belongs to the main loop; the counters are atomic.
 */
#include "platform/media/core_admission.h"

#include <algorithm>
#include <atomic>
#include <deque>

#include <glib.h>

#include "platform/async/error_hook.h"
#include "platform/media/mpv_core.h"

namespace quorlen::media {

namespace {

// The cores of the pages a feed keeps, plus one closing.
constexpr int kMostClosing = 1;

std::atomic<int> held{0};
std::atomic<int> peak{0};
std::atomic<bool> reviewQueued{false};

std::deque<std::weak_ptr<std::function<void()>>>& waiting() {
  static std::deque<std::weak_ptr<std::function<void()>>> queue;
  return queue;
}

// With 3 live cores and 2 held, 1 is closing and there is room; with 4 live and 2 held there is
// none.
bool hasRoom() { return MpvCore::liveCount() - held.load() <= kMostClosing; }

void dropWithdrawn() {
  auto& queue = waiting();
  while (!queue.empty() && queue.front().expired()) queue.pop_front();
}

void admitWaiting() {
  auto& queue = waiting();
  for (dropWithdrawn(); !queue.empty() && hasRoom(); dropWithdrawn()) {
    // The local reference keeps the function alive if its ticket is dropped while it runs.
    auto start = queue.front().lock();
    queue.pop_front();
    if (start) async::guardCallback("media core start", *start);
  }
}

}  // namespace

CoreAdmission::Ticket CoreAdmission::request(std::function<void()> start) {
  dropWithdrawn();
  if (waiting().empty() && hasRoom()) {
    start();
    return nullptr;
  }
  auto ticket = std::make_shared<std::function<void()>>(std::move(start));
  waiting().push_back(ticket);
  return ticket;
}

void CoreAdmission::taken() { ++held; }

void CoreAdmission::released() { --held; }

void CoreAdmission::closed() {
  // Several closings before the idle pass share that one pass.
  if (reviewQueued.exchange(true)) return;
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer) -> gboolean {
        // Cleared before the pass, so a core that closes during it queues another.
        reviewQueued = false;
        admitWaiting();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

int CoreAdmission::closingCount() { return MpvCore::liveCount() - held.load(); }

int CoreAdmission::peakLiveCount() { return peak.load(); }

void CoreAdmission::resetPeak() { peak = MpvCore::liveCount(); }

void CoreAdmission::started() {
  const int live = MpvCore::liveCount();
  int seen = peak.load();
  // A failed exchange reloads `seen`, so the loop ends once the stored peak is at least `live`.
  while (live > seen && !peak.compare_exchange_weak(seen, live)) {
  }
}

}  // namespace quorlen::media
