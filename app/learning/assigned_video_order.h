#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/core/models/video_model.h"

namespace quorlen::app {

// The hub's search and orders of the assigned videos.
class AssignedVideoOrder {
 public:
  // The sort keys, in the menu's order.
  static constexpr const char* kNaturalAsc = "natural_asc";
  static constexpr const char* kNaturalDesc = "natural_desc";
  static constexpr const char* kDeadline = "deadline";
  static constexpr const char* kNewest = "newest";
  static constexpr const char* kOldest = "oldest";
  static const std::vector<std::string>& sortKeys();

  // A blank query lets every video pass; otherwise the query as typed (not
  // trimmed), lower-cased, must occur in the lower-cased title or a tag.
  static bool matches(const VideoModel& video, std::string_view query);
  // Filtered, then ordered by `sortKey`. "oldest" keeps the server's order
  // and "newest" reverses it (the records carry no date to order by); an
  // unknown key orders naturally. Equal videos keep the server's order.
  static std::vector<VideoModel> apply(const std::vector<VideoModel>& videos, std::string_view query,
                                       std::string_view sortKey);
};

}  // namespace quorlen::app
