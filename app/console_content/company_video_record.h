#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorlen::app {

// Reads a company video record (one object of GET /videos as the console
// keeps it) by key, with the defaults the console's video views share. The
// record is never copied or changed here.
class CompanyVideoRecord {
 public:
  enum class Audience { Public, Restricted, Hidden };

  // "public_id", or "" when absent or not a text.
  static std::string publicId(const nlohmann::json& record);
  // "titulo" when it is a text: rows show their own fallback otherwise.
  static std::optional<std::string> shownTitle(const nlohmann::json& record);
  // The title searched and ordered: "titulo", else "title", else "".
  static std::string sortTitle(const nlohmann::json& record);
  // Every element of "tags" as text (a non-text element in its JSON form).
  static std::vector<std::string> tags(const nlohmann::json& record);
  // True when absent.
  static bool isVisible(const nlohmann::json& record);
  static bool allowComments(const nlohmann::json& record);
  // False when absent.
  static bool hasQuiz(const nlohmann::json& record);
  // A text list under `key` ("restrictedToUsers", "targetedDepartments",
  // "targetedRegions"): empty when absent or null, none when it is not a list
  // of texts.
  static std::optional<std::vector<std::string>> textList(const nlohmann::json& record, const char* key);
  // The length of the list under `key`, 0 when it is not a list.
  static std::size_t listSize(const nlohmann::json& record, const char* key);
  static Audience audience(const nlohmann::json& record);
  // A non-null "dueDate".
  static bool hasDueDate(const nlohmann::json& record);
  // "prerequisiteVideoId" as it is sent back untouched: a text as it is, a
  // whole number as its digits; none for anything else.
  static std::optional<std::string> storedPrerequisite(const nlohmann::json& record);
  // A non-null "prerequisiteVideoId".
  static bool hasPrerequisite(const nlohmann::json& record);
};

}  // namespace quorlen::app
