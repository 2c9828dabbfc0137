#pragma once

#include <optional>
#include <string>

namespace quorlen::app {

// A language, optionally narrowed to a country ("pt", "pt_BR"). The app
// itself only ever uses language codes.
class Locale {
 public:
  explicit Locale(std::string languageCode, std::optional<std::string> countryCode = std::nullopt);

  const std::string& languageCode() const { return languageCode_; }
  const std::optional<std::string>& countryCode() const { return countryCode_; }
  // "pt" or "pt_BR".
  std::string toString() const;

  bool operator==(const Locale&) const = default;

 private:
  std::string languageCode_;
  std::optional<std::string> countryCode_;
};

}  // namespace quorlen::app
