/*
 * Decodes a track record, leaving its videos and the learner's progress to their own models. The
 * track is constructed only after the last key has been read, so an exception on the way leaves
 * the caller without one.
 */
#include "app/core/models/track_model.h"

#include "app/core/models/json_reader.h"

namespace quorlen::app {

TrackModel TrackModel::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  Fields f;
  f.id = in.text(in.pick("_id", "id"));
  f.title = in.text("title");
  f.description = in.text("description");
  f.thumbnail = in.text("thumbnail");
  f.videos = in.list("videos", &TrackVideoModel::fromJson);
  f.targetedDepartments = in.textList("targetedDepartments");
  f.targetedUsers = in.textFormList("targetedUsers");
  f.deadlineDays = in.optionalInteger("deadlineDays");
  f.rewardCoinsBonus = in.integer("rewardCoinsBonus");
  // Unlike the sign-off flag below, this one falls back to true.
  f.isActive = in.flag("isActive", true);
  f.requiresManagerSignoff = in.flag("requiresManagerSignoff", false);
  // Empty progress is distinct from a progress of 0.
  f.progress = in.nested("progress", &TrackProgressModel::fromJson);
  f.enrolledCount = in.integer("enrolledCount");
  f.complianceRate = in.real("complianceRate");
  // Checked but not kept.
  in.optionalText(in.pick("company_id", "companyId"));
  in.optionalInteger("completedCount");
  return TrackModel(std::move(f));
}

}  // namespace quorlen::app
