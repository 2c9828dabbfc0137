#pragma once

#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

namespace quorlen::app {

// One language version of a video: transcript, subtitles and dubbed audio.
class VideoTranslation {
 public:
  struct Fields {
    std::string lang;
    std::string transcript;
    std::string subtitlesUrl;
    std::string audioUrl;

    bool operator==(const Fields&) const = default;
  };

  explicit VideoTranslation(Fields fields) : fields_(std::move(fields)) {}

  // Subtitles come as "subtitlesUrl" or, from older records, "subtitleUrl".
  static VideoTranslation fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;

  const std::string& lang() const { return fields_.lang; }
  const std::string& transcript() const { return fields_.transcript; }
  const std::string& subtitlesUrl() const { return fields_.subtitlesUrl; }
  const std::string& audioUrl() const { return fields_.audioUrl; }
  const Fields& fields() const { return fields_; }

  bool operator==(const VideoTranslation&) const = default;

 private:
  Fields fields_;
};

std::ostream& operator<<(std::ostream& out, const VideoTranslation& translation);

}  // namespace quorlen::app
