/*
 * Converts backend video records into VideoModel values and back. Reading goes through a
 * JsonReader into a Fields struct, which accepts two names for some keys and supplies fallbacks;
 * writing uses one name per key, so fromJson can read what toJson wrote. copyWith edits a copy of
 * the same struct, and printing goes through toJson, so a field added to Fields has to be handled
 * in both conversions to survive storage and show in logs.
 */
#include "app/core/models/video_model.h"

#include <algorithm>
#include <ostream>

#include "app/core/models/json_reader.h"
#include "app/core/models/json_writer.h"

namespace quorlen::app {

VideoModel VideoModel::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  Fields f;
  // Either name is read, but toJson writes "public_id". The pairs "titulo"/"title" and
  // "userId"/"creatorId" work the same way.
  f.id = in.text(in.pick("public_id", "id"));
  f.url = in.text("url");
  f.thumbnailUrl = in.optionalText("thumbnailUrl");
  f.title = in.text(in.pick("titulo", "title"), "Sem título");
  f.likes = in.integer("likes");
  f.isLiked = in.flag("isLiked", false);
  f.commentsCount = in.integer("commentsCount");
  f.tags = in.textList("tags");
  f.creatorId = in.optionalText(in.pick("userId", "creatorId"));
  // A populated "creator" is the only source of the name when it is there,
  // even when it has no username.
  if (in.has("creator")) {
    f.creatorName = in.child("creator").optionalText("username");
  } else {
    // toJson writes the name under this flat key and no "creator" object, so a saved record comes
    // back through this branch.
    f.creatorName = in.optionalText("creatorName");
  }
  f.shoppableLink = in.optionalText("shoppableLink");
  f.dynamicProduct = in.object("dynamicProduct");
  f.allowComments = in.flag("allowComments", true);
  f.isVisible = in.flag("isVisible", true);
  f.isLocked = in.flag("isLocked", false);
  f.hasQuiz = in.flag("hasQuiz", false);
  f.dueDate = in.optionalText("dueDate");
  f.views = in.integer("views");
  f.translations = in.list("translations", &VideoTranslation::fromJson);
  f.descriptiveSubtitlesUrl = in.optionalText("descriptiveSubtitlesUrl");
  f.audioDescriptionUrl = in.optionalText("audioDescriptionUrl");
  f.requiresPoa = in.flag("requiresPoa", false);
  // Repeats the initialiser in Fields, as the title fallback does; change both places together.
  f.poaIntervalSeconds = in.integer("poaIntervalSeconds", 240);
  // Needs f.tags, so the tags must be read first. The tag is just the fallback for the flag: a
  // record tagged "ai_generated" without an "isAiGenerated" key gives true.
  bool taggedAi = std::find(f.tags.begin(), f.tags.end(), "ai_generated") != f.tags.end();
  f.isAiGenerated = in.flag("isAiGenerated", taggedAi);
  f.isSyntheticAudio = in.flag("isSyntheticAudio", false);
  return VideoModel(std::move(f));
}

nlohmann::ordered_json VideoModel::toJson() const {
  using Json = nlohmann::ordered_json;
  // Starts as an array so that a video without translations is written as [] and not null.
  Json translations = Json::array();
  for (const auto& translation : fields_.translations) translations.push_back(translation.toJson());

  Json j = Json::object();
  j["public_id"] = fields_.id;
  j["url"] = fields_.url;
  j["thumbnailUrl"] = JsonWriter::nullable(fields_.thumbnailUrl);
  j["titulo"] = fields_.title;
  j["likes"] = fields_.likes;
  j["isLiked"] = fields_.isLiked;
  j["commentsCount"] = fields_.commentsCount;
  j["tags"] = fields_.tags;
  j["userId"] = JsonWriter::nullable(fields_.creatorId);
  j["creatorName"] = JsonWriter::nullable(fields_.creatorName);
  j["shoppableLink"] = JsonWriter::nullable(fields_.shoppableLink);
  j["dynamicProduct"] = JsonWriter::nullable(fields_.dynamicProduct);
  j["allowComments"] = fields_.allowComments;
  j["isVisible"] = fields_.isVisible;
  j["isLocked"] = fields_.isLocked;
  j["hasQuiz"] = fields_.hasQuiz;
  j["dueDate"] = JsonWriter::nullable(fields_.dueDate);
  j["views"] = fields_.views;
  j["translations"] = std::move(translations);
  j["descriptiveSubtitlesUrl"] = JsonWriter::nullable(fields_.descriptiveSubtitlesUrl);
  j["audioDescriptionUrl"] = JsonWriter::nullable(fields_.audioDescriptionUrl);
  j["requiresPoa"] = fields_.requiresPoa;
  j["poaIntervalSeconds"] = fields_.poaIntervalSeconds;
  j["isAiGenerated"] = fields_.isAiGenerated;
  j["isSyntheticAudio"] = fields_.isSyntheticAudio;
  return j;
}

VideoModel VideoModel::copyWith(const Changes& changes) const {
  Fields f = fields_;
  if (changes.id) f.id = *changes.id;
  if (changes.likes) f.likes = *changes.likes;
  // Tests whether a value was given, not the value itself, so isLiked = false or likes = 0 is
  // applied as a change.
  if (changes.isLiked) f.isLiked = *changes.isLiked;
  if (changes.commentsCount) f.commentsCount = *changes.commentsCount;
  return VideoModel(std::move(f));
}

std::ostream& operator<<(std::ostream& out, const VideoModel& video) {
  return out << "VideoModel" << JsonWriter::debugText(video.toJson());
}

}  // namespace quorlen::app
