#include "app/learning/assigned_video_order.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include <glibmm/ustring.h>

#include "app/core/models/iso_date_time.h"
#include "app/learning/natural_title.h"
#include "platform/text/text_trim.h"

namespace quorlen::app {
namespace {

std::string orderLower(std::string_view text) { return Glib::ustring(std::string(text)).lowercase(); }

// Missing or unreadable due dates count as the first of January 2099, local
// time.
DateTime orderDeadline(const VideoModel& video) {
  static const DateTime kNever = *IsoDateTime::parse("2099-01-01");
  if (!video.dueDate()) return kNever;
  return IsoDateTime::parse(*video.dueDate()).value_or(kNever);
}

// Each key is computed once per ordering, never inside the comparison.
template <typename Key, typename Make, typename Less>
std::vector<VideoModel> orderBy(std::vector<VideoModel> videos, Make make, Less less) {
  std::vector<std::pair<Key, std::size_t>> keyed;
  keyed.reserve(videos.size());
  for (std::size_t i = 0; i < videos.size(); ++i) keyed.emplace_back(make(videos[i]), i);
  // Stable: equal titles or instants keep the server's order. A merge sort
  // also stays in bounds should the comparison not be a strict weak order
  // (number and text runs mixed at one position).
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return less(a.first, b.first); });
  std::vector<VideoModel> ordered;
  ordered.reserve(videos.size());
  for (auto& [key, index] : keyed) ordered.push_back(std::move(videos[index]));
  return ordered;
}

}  // namespace

const std::vector<std::string>& AssignedVideoOrder::sortKeys() {
  static const std::vector<std::string> keys = {kNaturalAsc, kNaturalDesc, kDeadline, kNewest, kOldest};
  return keys;
}

bool AssignedVideoOrder::matches(const VideoModel& video, std::string_view query) {
  if (text::trimBlanks(query).empty()) return true;
  const std::string needle = orderLower(query);
  if (orderLower(video.title()).find(needle) != std::string::npos) return true;
  return std::any_of(video.tags().begin(), video.tags().end(),
                     [&](const std::string& tag) { return orderLower(tag).find(needle) != std::string::npos; });
}

std::vector<VideoModel> AssignedVideoOrder::apply(const std::vector<VideoModel>& videos, std::string_view query,
                                                  std::string_view sortKey) {
  std::vector<VideoModel> passed;
  for (const VideoModel& video : videos) {
    if (matches(video, query)) passed.push_back(video);
  }
  if (sortKey == kOldest) return passed;
  if (sortKey == kNewest) {
    std::reverse(passed.begin(), passed.end());
    return passed;
  }
  if (sortKey == kDeadline) {
    return orderBy<DateTime>(std::move(passed), orderDeadline, std::less<DateTime>());
  }
  const bool descending = sortKey == kNaturalDesc;
  return orderBy<NaturalTitle>(
      std::move(passed), [](const VideoModel& video) { return NaturalTitle(video.title()); },
      [descending](const NaturalTitle& a, const NaturalTitle& b) {
        return descending ? NaturalTitle::compare(b, a) < 0 : NaturalTitle::compare(a, b) < 0;
      });
}

}  // namespace quorlen::app
