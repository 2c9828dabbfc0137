/*
 * Converts the reminder rules between JSON and the model, and prints them in the same JSON form.
 * The company key is "company_id" in both directions, unlike the camel-case keys beside it.
 */
#include "app/core/models/nudge_config_model.h"

#include <ostream>

#include "app/core/models/json_reader.h"
#include "app/core/models/json_writer.h"

namespace quorlen::app {

NudgeConfigModel NudgeConfigModel::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  // Supplies the default intervals {3, 1} from the header, so they are stated once. An explicit
  // empty list in the record is kept as empty.
  Fields defaults;
  return NudgeConfigModel({
      .companyId = in.text("company_id"),
      .enableWhatsAppReminders = in.flag("enableWhatsAppReminders", false),
      .reminderIntervals = in.integerList("reminderIntervals", defaults.reminderIntervals),
      .escalateToManagerOnOverdue = in.flag("escalateToManagerOnOverdue", true),
  });
}

nlohmann::ordered_json NudgeConfigModel::toJson() const {
  return {
      {"company_id", fields_.companyId},
      {"enableWhatsAppReminders", fields_.enableWhatsAppReminders},
      {"reminderIntervals", fields_.reminderIntervals},
      {"escalateToManagerOnOverdue", fields_.escalateToManagerOnOverdue},
  };
}

std::ostream& operator<<(std::ostream& out, const NudgeConfigModel& config) {
  return out << "NudgeConfigModel" << JsonWriter::debugText(config.toJson());
}

}  // namespace quorlen::app
