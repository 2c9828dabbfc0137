#pragma once

#include <vector>

#include "app/account/profile_provider.h"
#include "app/core/models/video_model.h"

namespace quorlen::app {

// The History tab's rows: one per watched video, in one pass over the
// watch history.
class HistoryRows {
 public:
  // Entries without a decoded video are left out. The first entry of a video
  // is its row (its date and video stay); later entries only raise the row's
  // "completionRate". The history itself is not changed.
  static std::vector<ProfileProvider::HistoryEntry> build(const std::vector<ProfileProvider::HistoryEntry>& history);
  // "completionRate" as a number, 0 when missing.
  static double rateOf(const nlohmann::json& entry);
  // At least 0.95 and no longer among the assigned videos.
  static bool isDone(const ProfileProvider::HistoryEntry& row, const std::vector<VideoModel>& assigned);
};

}  // namespace quorlen::app
