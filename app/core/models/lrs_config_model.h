#pragma once

#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

namespace quorlen::app {

// The company's learning record store (xAPI) connection. The password only
// travels between the backend and the console: keep it in memory, never on
// disk or in a log.
class LrsConfigModel {
 public:
  struct Fields {
    std::string lrsEndpoint;
    std::string authUsername;
    std::string authPassword;
    bool isEnabled = false;

    bool operator==(const Fields&) const = default;
  };

  explicit LrsConfigModel(Fields fields) : fields_(std::move(fields)) {}

  static LrsConfigModel fromJson(const nlohmann::json& json);
  // For the backend only: holds the password.
  nlohmann::ordered_json toJson() const;

  const std::string& lrsEndpoint() const { return fields_.lrsEndpoint; }
  const std::string& authUsername() const { return fields_.authUsername; }
  const std::string& authPassword() const { return fields_.authPassword; }
  bool isEnabled() const { return fields_.isEnabled; }
  const Fields& fields() const { return fields_; }

  bool operator==(const LrsConfigModel&) const = default;

 private:
  Fields fields_;
};

// Debug description; the password is masked.
std::ostream& operator<<(std::ostream& out, const LrsConfigModel& config);

}  // namespace quorlen::app
