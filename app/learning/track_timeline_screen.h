#pragma once

#include <string>

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// One track as a timeline of its modules. Not built yet: a named page that keeps its argument.
class TrackTimelineScreen : public PlaceholderScreen {
 public:
  explicit TrackTimelineScreen(std::string trackId);
  const std::string& trackId() const { return trackId_; }

 private:
  std::string trackId_;
};

}  // namespace quorlen::app
