/*
 * Reads single fields out of a video's JSON record without keeping any state. A missing field or
 * one of the wrong type mostly yields a default or no value, so callers can pass a record as it
 * came. audience() combines isVisible() with listSize(), while textList() is the stricter reader
 * that reports a malformed list.
 */
#include "app/console_content/company_video_record.h"

namespace quorlen::app {
namespace {

// Does not convert: a title stored as the number 42 counts as none.
std::optional<std::string> companyRecordText(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return std::nullopt;
  auto found = record.find(key);
  if (found == record.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// `absent` also stands in for a value of the wrong type, so "isVisible": "false", being a text,
// still reads as true.
bool companyRecordFlag(const nlohmann::json& record, const char* key, bool absent) {
  if (!record.is_object()) return absent;
  auto found = record.find(key);
  if (found == record.end() || !found->is_boolean()) return absent;
  return found->get<bool>();
}

}  // namespace

std::string CompanyVideoRecord::publicId(const nlohmann::json& record) {
  return companyRecordText(record, "public_id").value_or("");
}

std::optional<std::string> CompanyVideoRecord::shownTitle(const nlohmann::json& record) {
  return companyRecordText(record, "titulo");
}

// Unlike shownTitle(), this falls back to "title": a record with only "title": "Intro" sorts under
// "Intro" but has no shown title. An empty "titulo" counts as present and stops the fallback.
std::string CompanyVideoRecord::sortTitle(const nlohmann::json& record) {
  if (auto title = companyRecordText(record, "titulo")) return *title;
  return companyRecordText(record, "title").value_or("");
}

std::vector<std::string> CompanyVideoRecord::tags(const nlohmann::json& record) {
  std::vector<std::string> tags;
  if (!record.is_object()) return tags;
  auto found = record.find("tags");
  if (found == record.end() || !found->is_array()) return tags;
  // Entries that are not texts keep their place in JSON form, so 7 becomes "7".
  for (const auto& tag : *found) tags.push_back(tag.is_string() ? tag.get<std::string>() : tag.dump());
  return tags;
}

bool CompanyVideoRecord::isVisible(const nlohmann::json& record) {
  return companyRecordFlag(record, "isVisible", true);
}

bool CompanyVideoRecord::allowComments(const nlohmann::json& record) {
  return companyRecordFlag(record, "allowComments", true);
}

bool CompanyVideoRecord::hasQuiz(const nlohmann::json& record) { return companyRecordFlag(record, "hasQuiz", false); }

// An empty list means nothing is stored; no value means the field is malformed. One wrong entry
// rejects the whole list, so ["a", 3] does not come back as just "a".
std::optional<std::vector<std::string>> CompanyVideoRecord::textList(const nlohmann::json& record, const char* key) {
  std::vector<std::string> texts;
  if (!record.is_object()) return texts;
  auto found = record.find(key);
  if (found == record.end() || found->is_null()) return texts;
  if (!found->is_array()) return std::nullopt;
  for (const auto& entry : *found) {
    if (!entry.is_string()) return std::nullopt;
    texts.push_back(entry.get<std::string>());
  }
  return texts;
}

std::size_t CompanyVideoRecord::listSize(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return 0;
  auto found = record.find(key);
  return found != record.end() && found->is_array() ? found->size() : 0;
}

// Hidden outranks the lists: an invisible record aimed at two departments is Hidden. For a visible
// one, a single entry in one of the lists is enough for Restricted.
CompanyVideoRecord::Audience CompanyVideoRecord::audience(const nlohmann::json& record) {
  if (!isVisible(record)) return Audience::Hidden;
  for (const char* key : {"restrictedToUsers", "targetedDepartments", "targetedRegions"}) {
    if (listSize(record, key) > 0) return Audience::Restricted;
  }
  return Audience::Public;
}

bool CompanyVideoRecord::hasDueDate(const nlohmann::json& record) {
  if (!record.is_object()) return false;
  auto found = record.find("dueDate");
  // Tests presence only; the value is not checked to be a date.
  return found != record.end() && !found->is_null();
}

std::optional<std::string> CompanyVideoRecord::storedPrerequisite(const nlohmann::json& record) {
  if (!record.is_object()) return std::nullopt;
  auto found = record.find("prerequisiteVideoId");
  if (found == record.end()) return std::nullopt;
  if (found->is_string()) return found->get<std::string>();
  // Integer ids become text, so 17 and "17" give the same result.
  if (found->is_number_integer()) return found->dump();
  return std::nullopt;
}

// True for any value but null, so it can hold where storedPrerequisite() returns none, as with
// 17.5. Check that result before using it.
bool CompanyVideoRecord::hasPrerequisite(const nlohmann::json& record) {
  if (!record.is_object()) return false;
  auto found = record.find("prerequisiteVideoId");
  return found != record.end() && !found->is_null();
}

}  // namespace quorlen::app
