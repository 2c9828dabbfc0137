#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/models/track_progress_model.h"
#include "app/core/models/track_video_model.h"

namespace quorlen::app {

// A learning track: an ordered series of training videos assigned to
// departments or people, with an optional deadline, a coin bonus and an
// optional manager sign-off. An immutable value with a reader only.
class TrackModel {
 public:
  struct Fields {
    std::string id;
    std::string title;
    std::string description;
    std::string thumbnail;
    std::vector<TrackVideoModel> videos;
    std::vector<std::string> targetedDepartments;
    std::vector<std::string> targetedUsers;
    std::optional<std::int64_t> deadlineDays;
    std::int64_t rewardCoinsBonus = 0;
    bool isActive = true;
    bool requiresManagerSignoff = false;
    std::optional<TrackProgressModel> progress;
    std::int64_t enrolledCount = 0;
    double complianceRate = 0.0;

    bool operator==(const Fields&) const = default;
  };

  explicit TrackModel(Fields fields) : fields_(std::move(fields)) {}

  // "_id" before "id" (the reverse of users and badges). Ids in
  // "targetedUsers" may come as numbers or objects and are kept in text form.
  static TrackModel fromJson(const nlohmann::json& json);

  const std::string& id() const { return fields_.id; }
  const std::string& title() const { return fields_.title; }
  const std::string& description() const { return fields_.description; }
  const std::string& thumbnail() const { return fields_.thumbnail; }
  const std::vector<TrackVideoModel>& videos() const { return fields_.videos; }
  const std::vector<std::string>& targetedDepartments() const { return fields_.targetedDepartments; }
  const std::vector<std::string>& targetedUsers() const { return fields_.targetedUsers; }
  const std::optional<std::int64_t>& deadlineDays() const { return fields_.deadlineDays; }
  std::int64_t rewardCoinsBonus() const { return fields_.rewardCoinsBonus; }
  bool isActive() const { return fields_.isActive; }
  bool requiresManagerSignoff() const { return fields_.requiresManagerSignoff; }
  const std::optional<TrackProgressModel>& progress() const { return fields_.progress; }
  std::int64_t enrolledCount() const { return fields_.enrolledCount; }
  double complianceRate() const { return fields_.complianceRate; }
  const Fields& fields() const { return fields_; }

  bool operator==(const TrackModel&) const = default;

 private:
  Fields fields_;
};

}  // namespace quorlen::app
