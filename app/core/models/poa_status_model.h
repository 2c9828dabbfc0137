/*
 * Defines a value type around a plain Fields struct: callers fill Fields or decode JSON, then read
 * through const accessors. There are no setters, so changing one field means copying fields(),
 * editing the copy and constructing a new model.
 */
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/models/poa_checkpoint_model.h"

namespace quorlen::app {

// The learner's proof-of-attention status for one video.
class PoaStatusModel {
 public:
  // Kept an aggregate, because fromJson fills it with designated initializers.
  struct Fields {
    std::string videoId;
    std::string userId;
    bool certified = false;
    double watchedPercentage = 0.0;
    std::int64_t totalWatchTimeSeconds = 0;
    std::vector<PoaCheckpointModel> checkpointsPassed;

    // Compares member by member, doubles exactly, and checkpoints in order.
    bool operator==(const Fields&) const = default;
  };

  explicit PoaStatusModel(Fields fields) : fields_(std::move(fields)) {}

  static PoaStatusModel fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;

  // The accessors that return references point into this object and must not outlive it.
  const std::string& videoId() const { return fields_.videoId; }
  const std::string& userId() const { return fields_.userId; }
  bool certified() const { return fields_.certified; }
  double watchedPercentage() const { return fields_.watchedPercentage; }
  std::int64_t totalWatchTimeSeconds() const { return fields_.totalWatchTimeSeconds; }
  const std::vector<PoaCheckpointModel>& checkpointsPassed() const { return fields_.checkpointsPassed; }
  const Fields& fields() const { return fields_; }

  bool operator==(const PoaStatusModel&) const = default;

 private:
  Fields fields_;
};

std::ostream& operator<<(std::ostream& out, const PoaStatusModel& status);

}  // namespace quorlen::app
