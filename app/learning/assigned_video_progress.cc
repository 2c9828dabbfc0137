/*
 * Condenses the watch history of one video into a rate and a whole number of seconds, from which
 * the resume position, percentage and clock text are worked out. Fields that are missing or of the
 * wrong type leave their zero defaults in place.
 */
#include "app/learning/assigned_video_progress.h"

#include <cmath>
#include <cstdio>
#include "platform/text/percentage.h"

namespace quorlen::app {

AssignedVideoProgress AssignedVideoProgress::of(const std::string& videoId,
                                                const std::vector<ProfileProvider::HistoryEntry>& history) {
  AssignedVideoProgress progress;
  for (const auto& item : history) {
    const nlohmann::json& entry = item.entry;
    if (!entry.is_object()) continue;
    auto id = entry.find("videoId");
    // The type is checked before get, which would throw on an id that is not a string.
    if (id == entry.end() || !id->is_string() || id->get<std::string>() != videoId) continue;
    auto rate = entry.find("completionRate");
    if (rate != entry.end() && rate->is_number()) progress.rate_ = rate->get<double>();
    auto duration = entry.find("watchDuration");
    if (duration != entry.end() && duration->is_number()) {
      const double seconds = duration->get<double>();
      // Beyond what 64 bits hold (or not a number) counts as nothing watched.
      if (std::isfinite(seconds) && std::fabs(seconds) < 9.2e18) progress.seconds_ = static_cast<std::int64_t>(seconds);
    }
    break;
  }
  return progress;
}

std::optional<std::int64_t> AssignedVideoProgress::resumeAt() const {
  // With a rate of 0.5, 2 seconds gives no position and 3 gives 3; at a rate of 0.95 even 600
  // seconds gives none.
  if (completed() || seconds_ <= 2) return std::nullopt;
  return seconds_;
}

int AssignedVideoProgress::percent() const { return text::Percentage::of(rate_); }

std::string AssignedVideoProgress::clock(std::int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace quorlen::app
