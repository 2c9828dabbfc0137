#include "app/creation/periodic_ticker.h"

#include <chrono>

namespace quorlen::app {

PeriodicTicker PeriodicTicker::periodic(async::Clock& clock, Callback callback) {
  auto timer = std::make_shared<async::Timer>();
  // The timer holds its callback; a weak reference keeps it from owning itself.
  std::weak_ptr<async::Timer> weak = timer;
  *timer = async::Timer::periodic(clock, std::chrono::seconds(1), [weak, callback = std::move(callback)] {
    if (std::shared_ptr<async::Timer> alive = weak.lock()) callback(PeriodicTicker(std::move(alive)));
  });
  return PeriodicTicker(std::move(timer));
}

void PeriodicTicker::cancel() {
  if (timer_) timer_->cancel();
}

bool PeriodicTicker::isActive() const { return timer_ && timer_->active(); }

}  // namespace quorlen::app
