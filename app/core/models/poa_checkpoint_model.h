/*
 * Holds one answered checkpoint, filled through Fields and then read through const accessors, with
 * conversions to and from JSON.
 */
#pragma once

#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/models/iso_date_time.h"

namespace quorlen::app {

// One proof-of-attention checkpoint the learner answered.
class PoaCheckpointModel {
 public:
  struct Fields {
    std::string questionId;
    bool answeredCorrectly = false;
    // Left unset it is the epoch, not the current time; fromJson() is what fills in the current
    // time.
    DateTime timestamp;

    bool operator==(const Fields&) const = default;
  };

  explicit PoaCheckpointModel(Fields fields) : fields_(std::move(fields)) {}

  // A missing "timestamp" means the time of decoding.
  static PoaCheckpointModel fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;

  const std::string& questionId() const { return fields_.questionId; }
  bool answeredCorrectly() const { return fields_.answeredCorrectly; }
  DateTime timestamp() const { return fields_.timestamp; }
  const Fields& fields() const { return fields_; }

  // The timestamp counts too, so decoding one record without a timestamp twice can give unequal
  // models.
  bool operator==(const PoaCheckpointModel&) const = default;

 private:
  Fields fields_;
};

std::ostream& operator<<(std::ostream& out, const PoaCheckpointModel& checkpoint);

}  // namespace quorlen::app
