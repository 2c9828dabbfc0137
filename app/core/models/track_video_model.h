#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "app/core/models/video_model.h"

namespace quorlen::app {

// One video of a track, with its place in the track and the learner's state.
class TrackVideoModel {
 public:
  struct Fields {
    VideoModel video = VideoModel(VideoModel::Fields{});
    std::int64_t order = 0;
    bool isCompleted = false;
    bool isLocked = false;

    bool operator==(const Fields&) const = default;
  };

  explicit TrackVideoModel(Fields fields) : fields_(std::move(fields)) {}

  // The video is the populated "videoId" object when there is one, else the
  // entry's own keys (a plain "videoId" text is not used as the id).
  static TrackVideoModel fromJson(const nlohmann::json& json);

  const VideoModel& video() const { return fields_.video; }
  std::int64_t order() const { return fields_.order; }
  bool isCompleted() const { return fields_.isCompleted; }
  bool isLocked() const { return fields_.isLocked; }
  const Fields& fields() const { return fields_; }

  bool operator==(const TrackVideoModel&) const = default;

 private:
  Fields fields_;
};

}  // namespace quorlen::app
