#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/models/video_translation.h"

namespace quorlen::app {

// One video as every list shows it: media addresses, title, counters, tags,
// author, product link, the company's access flags, translations,
// accessibility tracks and proof-of-attention settings. An immutable value;
// toJson and fromJson are each other's inverse (the offline library keeps
// downloaded videos that way).
class VideoModel {
 public:
  struct Fields {
    // The media service's public id.
    std::string id;
    std::string url;
    std::optional<std::string> thumbnailUrl;
    std::string title = "Sem título";
    std::int64_t likes = 0;
    bool isLiked = false;
    std::int64_t commentsCount = 0;
    std::vector<std::string> tags;
    std::optional<std::string> creatorId;
    std::optional<std::string> creatorName;
    std::optional<std::string> shoppableLink;
    // A product record (JSON object), taken over as the backend sends it.
    std::optional<nlohmann::json> dynamicProduct;
    bool allowComments = true;
    bool isVisible = true;
    bool isLocked = false;
    bool hasQuiz = false;
    // Kept as the backend writes it.
    std::optional<std::string> dueDate;
    std::int64_t views = 0;
    std::vector<VideoTranslation> translations;
    std::optional<std::string> descriptiveSubtitlesUrl;
    std::optional<std::string> audioDescriptionUrl;
    bool requiresPoa = false;
    std::int64_t poaIntervalSeconds = 240;
    bool isAiGenerated = false;
    bool isSyntheticAudio = false;

    bool operator==(const Fields&) const = default;
  };

  struct Changes {
    std::optional<std::string> id;
    std::optional<std::int64_t> likes;
    std::optional<bool> isLiked;
    std::optional<std::int64_t> commentsCount;
  };

  explicit VideoModel(Fields fields) : fields_(std::move(fields)) {}

  // Throws ModelDecodeError on a value of the wrong JSON type.
  static VideoModel fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  // Each change given replaces its field; everything else is kept.
  VideoModel copyWith(const Changes& changes) const;

  const std::string& id() const { return fields_.id; }
  const std::string& url() const { return fields_.url; }
  const std::optional<std::string>& thumbnailUrl() const { return fields_.thumbnailUrl; }
  const std::string& title() const { return fields_.title; }
  std::int64_t likes() const { return fields_.likes; }
  bool isLiked() const { return fields_.isLiked; }
  std::int64_t commentsCount() const { return fields_.commentsCount; }
  const std::vector<std::string>& tags() const { return fields_.tags; }
  const std::optional<std::string>& creatorId() const { return fields_.creatorId; }
  const std::optional<std::string>& creatorName() const { return fields_.creatorName; }
  const std::optional<std::string>& shoppableLink() const { return fields_.shoppableLink; }
  const std::optional<nlohmann::json>& dynamicProduct() const { return fields_.dynamicProduct; }
  bool allowComments() const { return fields_.allowComments; }
  bool isVisible() const { return fields_.isVisible; }
  bool isLocked() const { return fields_.isLocked; }
  bool hasQuiz() const { return fields_.hasQuiz; }
  const std::optional<std::string>& dueDate() const { return fields_.dueDate; }
  std::int64_t views() const { return fields_.views; }
  const std::vector<VideoTranslation>& translations() const { return fields_.translations; }
  const std::optional<std::string>& descriptiveSubtitlesUrl() const { return fields_.descriptiveSubtitlesUrl; }
  const std::optional<std::string>& audioDescriptionUrl() const { return fields_.audioDescriptionUrl; }
  bool requiresPoa() const { return fields_.requiresPoa; }
  std::int64_t poaIntervalSeconds() const { return fields_.poaIntervalSeconds; }
  bool isAiGenerated() const { return fields_.isAiGenerated; }
  bool isSyntheticAudio() const { return fields_.isSyntheticAudio; }
  const Fields& fields() const { return fields_; }

  bool operator==(const VideoModel&) const = default;

 private:
  Fields fields_;
};

std::ostream& operator<<(std::ostream& out, const VideoModel& video);

}  // namespace quorlen::app
