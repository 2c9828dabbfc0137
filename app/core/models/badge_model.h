/*
 * Holds a badge as a value without setters: the data is one Fields struct, filled at construction
 * and read through const accessors.
 */
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/models/iso_date_time.h"

namespace quorlen::app {

// A badge of the company: its definition and the learner's state.
class BadgeModel {
 public:
  struct Fields {
    std::string id;
    std::string name;
    std::string description;
    // A key that the badge views map to a symbol.
    std::string icon;
    // Text as received; decoding does not check it against known types.
    std::string requirementType;
    std::int64_t requirementValue = 0;
    bool isUnlocked = false;
    // Not tied to isUnlocked: either can be set without the other, so check for a value before
    // using the date.
    std::optional<DateTime> unlockedAt;

    // Memberwise, so a new field joins the comparison of BadgeModel by itself.
    bool operator==(const Fields&) const = default;
  };

  explicit BadgeModel(Fields fields) : fields_(std::move(fields)) {}

  static BadgeModel fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;

  const std::string& id() const { return fields_.id; }
  const std::string& name() const { return fields_.name; }
  const std::string& description() const { return fields_.description; }
  const std::string& icon() const { return fields_.icon; }
  const std::string& requirementType() const { return fields_.requirementType; }
  std::int64_t requirementValue() const { return fields_.requirementValue; }
  bool isUnlocked() const { return fields_.isUnlocked; }
  const std::optional<DateTime>& unlockedAt() const { return fields_.unlockedAt; }
  // Lets a changed badge be built from a copy of the fields.
  const Fields& fields() const { return fields_; }

  bool operator==(const BadgeModel&) const = default;

 private:
  Fields fields_;
};

std::ostream& operator<<(std::ostream& out, const BadgeModel& badge);

}  // namespace quorlen::app
