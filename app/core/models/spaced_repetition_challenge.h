#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorlen::app {

// The learner's active review question about a training video already
// watched. Options are identified by their position, from 0.
class SpacedRepetitionChallenge {
 public:
  struct Fields {
    std::string scheduleId;
    std::string videoId;
    std::string videoTitle;
    std::string questionText;
    std::vector<std::string> options;
    // Sent by some servers; nothing on screen relies on it.
    std::optional<std::int64_t> correctOptionIndex;
    std::string explanation;
    // Review level, shown against a maximum of 4.
    std::int64_t intervalTier = 1;

    bool operator==(const Fields&) const = default;
  };

  explicit SpacedRepetitionChallenge(Fields fields) : fields_(std::move(fields)) {}

  // Any value of the wrong type (a tier of 2.0, a number among the options)
  // rejects the whole challenge with ModelDecodeError.
  static SpacedRepetitionChallenge fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;

  const std::string& scheduleId() const { return fields_.scheduleId; }
  const std::string& videoId() const { return fields_.videoId; }
  const std::string& videoTitle() const { return fields_.videoTitle; }
  const std::string& questionText() const { return fields_.questionText; }
  const std::vector<std::string>& options() const { return fields_.options; }
  const std::optional<std::int64_t>& correctOptionIndex() const { return fields_.correctOptionIndex; }
  const std::string& explanation() const { return fields_.explanation; }
  std::int64_t intervalTier() const { return fields_.intervalTier; }
  const Fields& fields() const { return fields_; }

  bool operator==(const SpacedRepetitionChallenge&) const = default;

 private:
  Fields fields_;
};

std::ostream& operator<<(std::ostream& out, const SpacedRepetitionChallenge& challenge);

}  // namespace quorlen::app
