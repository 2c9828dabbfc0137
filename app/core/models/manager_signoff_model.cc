/*
 * Decodes a sign-off record through JsonReader: missing flags become false and missing notes
 * empty, while approvedBy and approvedAt take any JSON value as text, with no date check.
 */
#include "app/core/models/manager_signoff_model.h"

#include "app/core/models/json_reader.h"

namespace quorlen::app {

ManagerSignoffModel ManagerSignoffModel::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  return ManagerSignoffModel({
      .approved = in.flag("approved", false),
      .approvedBy = in.textForm("approvedBy"),
      .approvedAt = in.textForm("approvedAt"),
      .notes = in.text("notes"),
      .pendingSignoff = in.flag("pendingSignoff", false),
  });
}

}  // namespace quorlen::app
