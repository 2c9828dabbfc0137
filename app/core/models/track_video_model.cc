/*
 * Decodes one track entry, whose video is either embedded or spread over the entry itself.
 */
#include "app/core/models/track_video_model.h"

#include "app/core/models/json_reader.h"

namespace quorlen::app {

TrackVideoModel TrackVideoModel::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  const auto* populated = in.find("videoId");
  // The object test must come first, because the result of nested is dereferenced without another
  // check.
  VideoModel video =
      populated && populated->is_object() ? *in.nested("videoId", &VideoModel::fromJson) : VideoModel::fromJson(json);
  return TrackVideoModel({
      .video = std::move(video),
      .order = in.integer("order"),
      .isCompleted = in.flag("isCompleted", false),
      .isLocked = in.flag("isLocked", false),
  });
}

}  // namespace quorlen::app
