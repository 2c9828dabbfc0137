/*
 * Holds a company's reminder rules as a value that cannot be edited field by field: a Fields
 * struct is filled, moved into the model and then read through const accessors. fromJson() and
 * toJson() carry it to and from JSON.
 */
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorlen::app {

// The company's reminder rules.
class NudgeConfigModel {
 public:
  struct Fields {
    std::string companyId;
    bool enableWhatsAppReminders = false;
    // Days before the due date at which a reminder goes out.
    std::vector<std::int64_t> reminderIntervals = {3, 1};
    // fromJson() repeats this default as a literal, so the two must be changed together.
    bool escalateToManagerOnOverdue = true;

    bool operator==(const Fields&) const = default;
  };

  // Takes the values as given, with no check on the intervals' sign, order or duplicates.
  explicit NudgeConfigModel(Fields fields) : fields_(std::move(fields)) {}

  static NudgeConfigModel fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;

  const std::string& companyId() const { return fields_.companyId; }
  bool enableWhatsAppReminders() const { return fields_.enableWhatsAppReminders; }
  const std::vector<std::int64_t>& reminderIntervals() const { return fields_.reminderIntervals; }
  bool escalateToManagerOnOverdue() const { return fields_.escalateToManagerOnOverdue; }
  const Fields& fields() const { return fields_; }

  bool operator==(const NudgeConfigModel&) const = default;

 private:
  Fields fields_;
};

std::ostream& operator<<(std::ostream& out, const NudgeConfigModel& config);

}  // namespace quorlen::app
