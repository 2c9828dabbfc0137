#pragma once

#include <glib.h>

#include <algorithm>

#include "bench/media/bench_runs.h"

namespace quorlen::bench {

// The longest gap between runs of a 1 ms timer of high priority: about the
// longest dispatch of anything else on the main loop.
class DispatchWatch {
 public:
  void start() {
    last_ = Clock::now();
    id_ = g_timeout_add_full(G_PRIORITY_HIGH, 1, &DispatchWatch::tick, this, nullptr);
  }
  void stop() {
    if (id_) g_source_remove(id_);
    id_ = 0;
  }
  double longestMs() const { return ms(longest_); }

 private:
  static gboolean tick(gpointer data) {
    auto* self = static_cast<DispatchWatch*>(data);
    const auto now = Clock::now();
    self->longest_ = std::max(self->longest_, now - self->last_);
    self->last_ = now;
    return G_SOURCE_CONTINUE;
  }
  guint id_ = 0;
  Clock::time_point last_;
  Clock::duration longest_{};
};

}  // namespace quorlen::bench
