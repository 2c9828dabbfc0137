/*
 * Merges repeated watch-history entries into one row per video and judges whether a row counts as
 * done. A map from video id to row index finds the earlier row while the rows keep the order of
 * first appearance.
 */
#include "app/learning/history_rows.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace quorlen::app {

std::vector<ProfileProvider::HistoryEntry> HistoryRows::build(
    const std::vector<ProfileProvider::HistoryEntry>& history) {
  std::vector<ProfileProvider::HistoryEntry> rows;
  std::unordered_map<std::string, std::size_t> rowOf;
  rowOf.reserve(history.size());
  for (const auto& entry : history) {
    if (!entry.videoDetails) continue;
    // The row count before the push is the index that a new row will get.
    auto [it, fresh] = rowOf.try_emplace(entry.videoDetails->id(), rows.size());
    if (fresh) {
      rows.push_back(entry);
      continue;
    }
    ProfileProvider::HistoryEntry& row = rows[it->second];
    const double rate = rateOf(entry.entry);
    // Rates of 0.4, 0.7 and 0.5 leave the row at 0.7.
    if (rate > rateOf(row.entry)) row.entry["completionRate"] = rate;
  }
  return rows;
}

double HistoryRows::rateOf(const nlohmann::json& entry) {
  if (!entry.is_object()) return 0;
  auto it = entry.find("completionRate");
  return it != entry.end() && it->is_number() ? it->get<double>() : 0;
}

bool HistoryRows::isDone(const ProfileProvider::HistoryEntry& row, const std::vector<VideoModel>& assigned) {
  // A row without a decoded video has no id to compare, so it is never done.
  if (rateOf(row.entry) < 0.95 || !row.videoDetails) return false;
  const std::string& id = row.videoDetails->id();
  return std::none_of(assigned.begin(), assigned.end(), [&](const VideoModel& video) { return video.id() == id; });
}

}  // namespace quorlen::app
