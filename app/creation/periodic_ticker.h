#pragma once

#include <functional>
#include <memory>

#include "platform/async/clock.h"

namespace quorlen::app {

// A repeating one-second timer. Copies share the timer; it stops when
// cancelled or when the last copy goes. Each tick hands the callback a copy,
// so the callback can stop its own timer.
class PeriodicTicker {
 public:
  using Callback = std::function<void(PeriodicTicker tick)>;

  PeriodicTicker() = default;

  static PeriodicTicker periodic(async::Clock& clock, Callback callback);

  // No tick arrives after this, not even one already due.
  void cancel();
  bool isActive() const;

 private:
  explicit PeriodicTicker(std::shared_ptr<async::Timer> timer) : timer_(std::move(timer)) {}

  std::shared_ptr<async::Timer> timer_;
};

}  // namespace quorlen::app
