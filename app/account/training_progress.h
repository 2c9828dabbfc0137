#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/account/profile_provider.h"
#include "app/core/models/video_model.h"
#include "platform/ui/theme/color.h"

namespace quorlen::app {

class AppLocalizations;

// The b2b learner's training progress as the progress card shows it. A
// company video counts as completed when a history entry of the same video
// reached 95 % and it is not assigned any more; the total is every distinct
// assigned or completed video.
struct TrainingProgress {
  std::int64_t completed = 0;
  std::int64_t total = 0;
  std::int64_t remaining = 0;
  double ratio = 0;
  // Whole percent, truncated: "66%".
  std::string percentage;
  ui::Color colour;
  // One of the reads behind the figures failed: the line is the failure
  // line, never the finished one.
  bool failed = false;
  std::string title;
  std::string line;

  static TrainingProgress compute(const std::vector<VideoModel>& assigned, const std::vector<VideoModel>& company,
                                  const std::vector<ProfileProvider::HistoryEntry>& history, bool readFailed,
                                  const AppLocalizations& texts);
};

}  // namespace quorlen::app
