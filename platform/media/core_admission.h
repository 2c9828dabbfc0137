#pragma once

#include <functional>
#include <memory>

namespace quorlen::media {

// Decides when a new engine core may start. A core shuts down on a worker
// and a quick swiper outruns the shutdowns, so cores piled up; a new core
// therefore starts only while at most one core without a player is still
// alive. Starting only waits for shutdowns, which always end, never for the
// cores players hold. Used from the main loop, except closed().
class CoreAdmission {
 public:
  // Keeps a waiting start in the queue; letting go of it withdraws it.
  using Ticket = std::shared_ptr<std::function<void()>>;

  // Runs `start` at once when a core may start and nobody waits before it
  // (returns null); otherwise queues it and runs it on the main loop once
  // there is room, in the order asked.
  static Ticket request(std::function<void()> start);

  // A player took a core / let go of it (the core may live on, closing).
  static void taken();
  static void released();
  // A core finished shutting down (any thread): waiting starts are looked at
  // again on the main loop.
  static void closed();

  // Cores alive without a player: shutting down, or waiting to.
  static int closingCount();
  // Most cores alive at once since the last reset (tests, benchmarks).
  static int peakLiveCount();
  static void resetPeak();
  // Called by the core when one starts.
  static void started();
};

}  // namespace quorlen::media
