#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

namespace quorlen::app {

// One passage of a training video that a tutor answer cites.
class AiSource {
 public:
  struct Fields {
    std::string videoId;
    std::string videoTitle;
    // Seconds from the start of the video.
    std::int64_t timestampInVideo = 0;

    bool operator==(const Fields&) const = default;
  };

  explicit AiSource(Fields fields) : fields_(std::move(fields)) {}

  // A fractional second (12.5) or a value of another type rejects the source.
  static AiSource fromJson(const nlohmann::json& json);
  // {"videoId", "videoTitle", "timestampInVideo"}, the second as an integer.
  nlohmann::ordered_json toJson() const;

  const std::string& videoId() const { return fields_.videoId; }
  const std::string& videoTitle() const { return fields_.videoTitle; }
  std::int64_t timestampInVideo() const { return fields_.timestampInVideo; }

  bool operator==(const AiSource&) const = default;

 private:
  Fields fields_;
};

std::ostream& operator<<(std::ostream& out, const AiSource& source);

}  // namespace quorlen::app
