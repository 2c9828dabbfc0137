/*
 * Decodes a learner's progress on a track, keeping three values and reading three more only to
 * check their types.
 */
#include "app/core/models/track_progress_model.h"

#include "app/core/models/json_reader.h"
#include "app/core/models/manager_signoff_model.h"

namespace quorlen::app {

TrackProgressModel TrackProgressModel::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  Fields f;
  f.completedVideos = in.textList("completedVideos");
  f.progressRate = in.real("progressRate");
  f.isFullyCompleted = in.flag("isFullyCompleted", false);
  // The results are dropped; removing these calls would loosen what decoding accepts.
  in.optionalText("startedAt");
  in.optionalText("completedAt");
  in.nested("managerSignoff", &ManagerSignoffModel::fromJson);
  return TrackProgressModel(std::move(f));
}

}  // namespace quorlen::app
