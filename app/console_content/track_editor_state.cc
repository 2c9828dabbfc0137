/*
 * Turns a stored track and the console's employee and video lists into editable text fields and
 * ordered rows, then turns those back into the JSON body of a save. The static open builds
 * everything up front; picking, moving and removing edit the rows, and the checks and the body
 * read whatever results. Bonus and deadline stay raw text until the body parses them. A row's
 * position is what moves and removals go by, while its order number is what gets sent, and the two
 * are brought back in line after a move or removal.
 */
#include "app/console_content/track_editor_state.h"

#include <algorithm>
#include <charconv>

#include "platform/text/text_trim.h"

namespace quorlen::app {
namespace {

// Reads leniently, so one odd record can't stop the editor from opening: a string comes back as
// is, a number as its JSON text (42 gives "42"), and a missing key, null or other type gives "".
std::string trackEditorText(const nlohmann::json& record, const char* key) {
  auto found = record.find(key);
  if (found == record.end()) return "";
  if (found->is_string()) return found->get<std::string>();
  if (found->is_number()) return found->dump();
  return "";
}

}  // namespace

TrackEditorState TrackEditorState::open(const std::optional<TrackModel>& track,
                                        const std::vector<nlohmann::json>& employees,
                                        const std::vector<std::shared_ptr<nlohmann::json>>& videos) {
  TrackEditorState state;
  for (const nlohmann::json& employee : employees) {
    if (!employee.is_object()) continue;
    std::string name = trackEditorText(employee, "fullName");
    if (name.empty()) name = trackEditorText(employee, "username");
    state.employees_.push_back({trackEditorText(employee, "_id"), std::move(name)});
  }
  for (const std::shared_ptr<nlohmann::json>& video : videos) {
    if (!video || !video->is_object()) continue;
    std::string title = trackEditorText(*video, "titulo");
    if (title.empty()) title = "Sem título";
    state.available_.push_back({trackEditorText(*video, "_id"), trackEditorText(*video, "public_id"), title});
  }
  // A new track keeps the member defaults, so it is active and has no id, which is what makes
  // editing() false. The 100 matches the fallback body() uses for an unreadable bonus.
  if (!track) {
    state.bonus = "100";
    return state;
  }
  state.trackId_ = track->id();
  state.title = track->title();
  state.description = track->description();
  state.thumbnail = track->thumbnail();
  state.bonus = std::to_string(track->rewardCoinsBonus());
  if (track->deadlineDays()) state.deadline = std::to_string(*track->deadlineDays());
  for (std::size_t i = 0; i < track->targetedDepartments().size(); ++i) {
    if (i > 0) state.departments += ", ";
    state.departments += track->targetedDepartments()[i];
  }
  state.isActive = track->isActive();
  state.targetedUsers_ = track->targetedUsers();
  for (const TrackVideoModel& stored : track->videos()) {
    // The stored order is kept as it came; rows get 1..n only once something is moved or removed.
    Entry entry{stored.video().id(), "", stored.video().title(), stored.order()};
    // Available videos may have an empty public id too, so without this test a row lacking one
    // would take the database id of an unrelated video.
    if (!entry.videoId.empty()) {
      auto match = std::find_if(state.available_.begin(), state.available_.end(),
                                [&](const AvailableVideo& video) { return video.publicId == entry.videoId; });
      if (match != state.available_.end()) entry.mongoId = match->id;
    }
    state.entries_.push_back(std::move(entry));
  }
  return state;
}

bool TrackEditorState::isTargeted(const std::string& employeeId) const {
  return std::find(targetedUsers_.begin(), targetedUsers_.end(), employeeId) != targetedUsers_.end();
}

void TrackEditorState::setTargeted(const std::string& employeeId, bool targeted) {
  if (targeted) {
    if (!isTargeted(employeeId)) targetedUsers_.push_back(employeeId);
    return;
  }
  auto found = std::find(targetedUsers_.begin(), targetedUsers_.end(), employeeId);
  if (found != targetedUsers_.end()) targetedUsers_.erase(found);
}

bool TrackEditorState::isPicked(const AvailableVideo& video) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& entry) { return entry.videoId == video.publicId; });
}

void TrackEditorState::setPicked(const AvailableVideo& video, bool picked) {
  if (picked) {
    if (isPicked(video)) return;
    // With three rows present the new one gets order 4.
    entries_.push_back({video.publicId, video.id, video.title, static_cast<std::int64_t>(entries_.size()) + 1});
    return;
  }
  std::erase_if(entries_, [&](const Entry& entry) { return entry.videoId == video.publicId; });
  // Closes the gaps: removing the middle of 1, 2, 3 leaves 1, 3, which becomes 1, 2.
  renumber();
}

void TrackEditorState::moveEntry(std::size_t from, std::size_t to) {
  if (from >= entries_.size() || to > entries_.size()) return;
  // Erasing the row shifts later ones down by one. With A, B, C, from 0 and to 2, the target
  // becomes 1; erasing A leaves B, C, and inserting at 1 gives B, A, C, so A lands before C.
  if (from < to) --to;
  Entry moved = std::move(entries_[from]);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(from));
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  renumber();
}

void TrackEditorState::removeEntry(std::size_t index) {
  if (index >= entries_.size()) return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  renumber();
}

void TrackEditorState::renumber() {
  for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i].order = static_cast<std::int64_t>(i) + 1;
}

TrackEditorState::Problem TrackEditorState::problem() const {
  if (text::trimBlanks(title).empty()) return Problem::NoTitle;
  if (entries_.empty()) return Problem::NoVideo;
  return Problem::None;
}

nlohmann::ordered_json TrackEditorState::body() const {
  nlohmann::ordered_json body;
  body["title"] = text::trimBlanks(title);
  body["description"] = text::trimBlanks(description);
  body["thumbnail"] = text::trimBlanks(thumbnail);
  body["rewardCoinsBonus"] = wholeNumber(bonus).value_or(100);
  if (auto days = wholeNumber(deadline)) {
    body["deadlineDays"] = *days;
  } else {
    body["deadlineDays"] = nullptr;
  }
  body["targetedDepartments"] = splitDepartments(departments);
  body["targetedUsers"] = targetedUsers_;
  nlohmann::ordered_json refs = nlohmann::ordered_json::array();
  for (const Entry& entry : entries_) {
    nlohmann::ordered_json ref;
    // The database id is preferred; the public id stands in when no available video matched or the
    // match had no id.
    ref["videoId"] = entry.mongoId.empty() ? entry.videoId : entry.mongoId;
    ref["order"] = entry.order;
    refs.push_back(std::move(ref));
  }
  body["videos"] = std::move(refs);
  body["isActive"] = isActive;
  return body;
}

std::optional<std::int64_t> TrackEditorState::wholeNumber(std::string_view text) {
  const std::string trimmed = text::trimBlanks(text);
  std::string_view digits = trimmed;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  // from_chars accepts a leading minus but no plus, so the sign was taken off and only a minus is
  // put back: "+5" parses as "5". Parsing with the minus attached also lets the smallest 64-bit
  // value through.
  std::string signedDigits = (negative ? "-" : "") + std::string(digits);
  auto [end, error] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
  // Digits too large for 64 bits end here as no value, so body() sends 100 for the bonus or null
  // for the deadline.
  if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) return std::nullopt;
  return value;
}

std::vector<std::string> TrackEditorState::splitDepartments(std::string_view text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // The last piece has no comma and runs to the end, which puts start one past the size and stops
  // the loop. "a,,b" gives a and b; an empty text gives one empty piece, which is dropped.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string piece = text::trimBlanks(text.substr(start, comma - start));
    if (!piece.empty()) names.push_back(std::move(piece));
    start = comma + 1;
  }
  return names;
}

}  // namespace quorlen::app
