/*
 * Decodes one report row by copying typed values into a Fields struct that the finished model
 * takes over; the learner's details come through a second reader opened on the nested object.
 */
#include "app/core/models/poa_report_model.h"

#include "app/core/models/json_reader.h"

namespace quorlen::app {

PoaReportModel PoaReportModel::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  JsonReader user = in.child("user");
  Fields f;
  f.videoTitle = in.text("videoTitle");
  f.certified = in.flag("certified", false);
  f.certifiedAt = in.backendDateTime("certifiedAt");
  f.watchedPercentage = in.real("watchedPercentage");
  f.totalWatchTimeSeconds = in.integer("totalWatchTimeSeconds");
  // This fallback repeats the default in Fields, so change both together.
  f.username = user.text("username", "Colaborador");
  f.email = user.text("email");
  f.department = user.optionalText("department");
  // Checked but not kept.
  in.optionalText("_id");
  in.optionalText("videoId");
  user.optionalText("region");
  return PoaReportModel(std::move(f));
}

}  // namespace quorlen::app
