#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorlen::app {

// The learner's progress on one track.
class TrackProgressModel {
 public:
  struct Fields {
    // Ids of the completed videos.
    std::vector<std::string> completedVideos;
    double progressRate = 0.0;
    bool isFullyCompleted = false;

    bool operator==(const Fields&) const = default;
  };

  explicit TrackProgressModel(Fields fields) : fields_(std::move(fields)) {}

  // Also checks "startedAt", "completedAt" (texts) and "managerSignoff"
  // (a sign-off record), which are not kept.
  static TrackProgressModel fromJson(const nlohmann::json& json);

  const std::vector<std::string>& completedVideos() const { return fields_.completedVideos; }
  double progressRate() const { return fields_.progressRate; }
  bool isFullyCompleted() const { return fields_.isFullyCompleted; }
  const Fields& fields() const { return fields_; }

  bool operator==(const TrackProgressModel&) const = default;

 private:
  Fields fields_;
};

}  // namespace quorlen::app
