/*
 * Filters a list of shared video records by search text and then orders what is left. The query is
 * trimmed and lower-cased once, each record is tested against that needle, and the survivors are
 * reversed, sorted by title or returned as they stand. The work is done on a new vector of shared
 * pointers, so the JSON records themselves are not copied.
 */
#include "app/console_content/process_library_videos.h"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "app/console_content/company_video_record.h"
#include "app/console_content/natural_sort_key.h"

namespace quorlen::app {
namespace {

std::string libraryLower(const std::string& text) {
  // g_utf8_strdown needs valid UTF-8, so other bytes get ASCII lowering and stay searchable.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    std::string result = text;
    for (char& c : result) c = g_ascii_tolower(c);
    return result;
  }
  gchar* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string result(lowered);
  g_free(lowered);
  return result;
}

std::string libraryTrim(const std::string& text) {
  const char* blanks = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool libraryMatches(const nlohmann::json& record, const std::string& needle) {
  if (libraryLower(CompanyVideoRecord::sortTitle(record)).find(needle) != std::string::npos) return true;
  for (const std::string& tag : CompanyVideoRecord::tags(record)) {
    if (libraryLower(tag).find(needle) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::vector<std::shared_ptr<nlohmann::json>> processLibraryVideos(
    const std::vector<std::shared_ptr<nlohmann::json>>& videos, const std::string& searchQuery,
    const std::string& sortBy) {
  std::vector<std::shared_ptr<nlohmann::json>> listed;
  const std::string needle = libraryLower(libraryTrim(searchQuery));
  if (needle.empty()) {
    listed = videos;
  } else {
    for (const auto& video : videos) {
      // A null entry is dropped by a search but kept when the needle is empty.
      if (video && libraryMatches(*video, needle)) listed.push_back(video);
    }
  }
  if (sortBy == "newest") return listed;
  if (sortBy == "oldest") {
    std::reverse(listed.begin(), listed.end());
    return listed;
  }
  const bool descending = sortBy == "title_desc";
  std::vector<std::pair<NaturalSortKey, std::shared_ptr<nlohmann::json>>> keyed;
  keyed.reserve(listed.size());
  for (auto& video : listed) {
    // The title is read before the pointer is moved out; a null entry sorts under an empty title.
    keyed.emplace_back(NaturalSortKey(video ? CompanyVideoRecord::sortTitle(*video) : std::string()), std::move(video));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
    // Descending swaps the operands instead of reversing the result, so equal titles keep their
    // incoming order both ways.
    return descending ? NaturalSortKey::compare(b.first, a.first) < 0 : NaturalSortKey::compare(a.first, b.first) < 0;
  });
  listed.clear();
  for (auto& entry : keyed) listed.push_back(std::move(entry.second));
  return listed;
}

}  // namespace quorlen::app
