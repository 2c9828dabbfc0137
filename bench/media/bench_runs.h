#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include <glib.h>

namespace quorlen::bench {

using Clock = std::chrono::steady_clock;

// Runs the loop (blocking between events) until `done`; false at the deadline.
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(20)) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Summary {
  double median;
  double min;
  double max;
};

inline Summary summarize(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

}  // namespace quorlen::bench
