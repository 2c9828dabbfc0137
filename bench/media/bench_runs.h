#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <glib.h>

namespace quorlen::bench {

using Clock = std::chrono::steady_clock;

// Runs the loop (blocking between events) until `done`; false at the deadline.
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(20)) {
  const auto deadline = Clock::now() + timeout;
  // Wakes the loop now and then, so the deadline holds when nothing else
  // happens.
  const guint tick = g_timeout_add(
      100, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool met = true;
  while (!done()) {
    if (Clock::now() > deadline) {
      met = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return met;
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

// One line of a table: the runs' spread and their median over the baseline's.
inline void printRow(const char* name, const std::vector<double>& values, const std::vector<double>& baseline) {
  const Summary s = summarize(values);
  std::printf("  %-38s median %6.1f  min %6.1f  max %6.1f  (x%.2f)\n", name, s.median, s.min, s.max,
              s.median / summarize(baseline).median);
}

}  // namespace quorlen::bench
