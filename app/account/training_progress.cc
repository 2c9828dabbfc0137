/*
 * Turns assigned videos, company videos and watch history into the figures, colour and texts of a
 * progress card. compute() gathers assigned and watched IDs into sets, so duplicates count once,
 * then picks the company videos that were watched and are no longer assigned. The other figures
 * follow from those two set sizes.
 */
#include "app/account/training_progress.h"

#include <optional>
#include <unordered_set>

#include "app/core/l10n/app_localizations.h"

namespace quorlen::app {
namespace {

// A string "videoId" in the raw entry wins over the attached details. With neither, the result is
// empty and compute() skips the entry.
std::optional<std::string> historyVideoId(const ProfileProvider::HistoryEntry& entry) {
  const auto id = entry.entry.find("videoId");
  if (id != entry.entry.end() && id->is_string()) return id->get<std::string>();
  if (entry.videoDetails) return entry.videoDetails->id();
  return std::nullopt;
}

// A missing or non-numeric rate counts as 0, so such an entry never reaches the 0.95 threshold.
double historyCompletion(const ProfileProvider::HistoryEntry& entry) {
  const auto rate = entry.entry.find("completionRate");
  return rate != entry.entry.end() && rate->is_number() ? rate->get<double>() : 0.0;
}

// One has its own text because the pattern can't inflect. Zero goes through the pattern too, and a
// pattern without "{count}" is returned unchanged.
std::string remainingLine(const AppLocalizations& texts, std::int64_t remaining) {
  if (remaining == 1) return texts.progressOneLeft();
  std::string line = texts.pattern(AppLocalizations::Message::progressLeft);
  const std::string slot = "{count}";
  if (auto at = line.find(slot); at != std::string::npos) line.replace(at, slot.size(), std::to_string(remaining));
  return line;
}

}  // namespace

TrainingProgress TrainingProgress::compute(const std::vector<VideoModel>& assigned,
                                           const std::vector<VideoModel>& company,
                                           const std::vector<ProfileProvider::HistoryEntry>& history, bool readFailed,
                                           const AppLocalizations& texts) {
  std::unordered_set<std::string> assignedIds;
  for (const auto& video : assigned) assignedIds.insert(video.id());
  std::unordered_set<std::string> watchedIds;
  for (const auto& entry : history) {
    if (historyCompletion(entry) < 0.95) continue;
    if (auto id = historyVideoId(entry)) watchedIds.insert(std::move(*id));
  }
  std::unordered_set<std::string> completedIds;
  for (const auto& video : company) {
    // Leaving out assigned IDs keeps the two sets disjoint, so their sizes can be added for the
    // total.
    if (watchedIds.count(video.id()) && !assignedIds.count(video.id())) completedIds.insert(video.id());
  }

  TrainingProgress progress;
  // With 1 assigned and 2 completed videos the total is 3, remaining 1, the ratio about 0.667 and
  // the percentage "66%".
  progress.completed = static_cast<std::int64_t>(completedIds.size());
  progress.total = static_cast<std::int64_t>(assignedIds.size() + completedIds.size());
  progress.remaining = progress.total - progress.completed;
  progress.ratio = progress.total == 0 ? 0.0 : static_cast<double>(progress.completed) / progress.total;
  // Integer arithmetic: 0.29 * 100 in floating point truncates to 28.
  const std::int64_t percent = progress.total == 0 ? 0 : progress.completed * 100 / progress.total;
  progress.percentage = std::to_string(percent) + "%";
  // Each bound belongs to the band above it: exactly 0.7 takes the last colour.
  if (progress.ratio < 0.3)
    progress.colour = ui::Color(0xFFFF5722);
  else if (progress.ratio < 0.7)
    progress.colour = ui::Color(0xFF00E5FF);
  else
    progress.colour = ui::Color(0xFFD500F9);
  progress.failed = readFailed;
  // Needs at least one completed video and none assigned. With no videos at all the ratio is 0, so
  // that isn't done.
  const bool done = progress.ratio == 1.0 && !readFailed;
  progress.title = done ? texts.progressDoneTitle() : texts.progressTitle();
  if (readFailed)
    progress.line = texts.loadFailedRefresh();
  else
    progress.line = done ? texts.progressDoneLine() : remainingLine(texts, progress.remaining);
  return progress;
}

}  // namespace quorlen::app
