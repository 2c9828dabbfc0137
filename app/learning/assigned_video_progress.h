#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/account/profile_provider.h"

namespace quorlen::app {

// How far the learner got in one assigned video, from the first watch-history
// entry of that video (list order).
class AssignedVideoProgress {
 public:
  static AssignedVideoProgress of(const std::string& videoId,
                                  const std::vector<ProfileProvider::HistoryEntry>& history);

  // "completionRate", 0 when missing or without an entry.
  double rate() const { return rate_; }
  // "watchDuration" cut to whole seconds, 0 when missing.
  std::int64_t seconds() const { return seconds_; }
  bool completed() const { return rate_ >= 0.95; }
  // Where the feed resumes: only below completion and past two seconds.
  std::optional<std::int64_t> resumeAt() const;
  // The watched percentage, cut (0.949 gives 94).
  int percent() const;
  // Minutes and two-digit seconds without hours: 3725 gives "62:05".
  static std::string clock(std::int64_t seconds);

 private:
  double rate_ = 0;
  std::int64_t seconds_ = 0;
};

}  // namespace quorlen::app
