#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quorlen::app {

// The manager's sign-off record inside a track's progress. Nothing shows it;
// reading it checks that the progress is well-formed.
class ManagerSignoffModel {
 public:
  struct Fields {
    bool approved = false;
    // Whatever the backend sends, in text form (an id, a populated user).
    std::optional<std::string> approvedBy;
    std::optional<std::string> approvedAt;
    std::string notes;
    bool pendingSignoff = false;

    bool operator==(const Fields&) const = default;
  };

  explicit ManagerSignoffModel(Fields fields) : fields_(std::move(fields)) {}

  static ManagerSignoffModel fromJson(const nlohmann::json& json);

  bool approved() const { return fields_.approved; }
  const std::optional<std::string>& approvedBy() const { return fields_.approvedBy; }
  const std::optional<std::string>& approvedAt() const { return fields_.approvedAt; }
  const std::string& notes() const { return fields_.notes; }
  bool pendingSignoff() const { return fields_.pendingSignoff; }
  const Fields& fields() const { return fields_; }

  bool operator==(const ManagerSignoffModel&) const = default;

 private:
  Fields fields_;
};

}  // namespace quorlen::app
