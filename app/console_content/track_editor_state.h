#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/models/track_model.h"

namespace quorlen::app {

// What the track editor works on while it is open: the six fields, the
// active flag, the targeted employees and the ordered videos. Built once when
// the editor opens from the track (none to create one) and the console's
// employee and video lists of that moment; nothing is sent before save.
//
// Rows of the video list are identified by their position, so a video stored
// twice gives two independent rows.
class TrackEditorState {
 public:
  struct Employee {
    std::string id;
    std::string name;
  };
  struct AvailableVideo {
    std::string id;        // database id, may be empty
    std::string publicId;  // may be empty
    std::string title;
  };
  struct Entry {
    std::string videoId;  // the public id
    std::string mongoId;  // empty when unknown
    std::string title;
    std::int64_t order = 0;
  };
  enum class Problem { None, NoTitle, NoVideo };

  static TrackEditorState open(const std::optional<TrackModel>& track, const std::vector<nlohmann::json>& employees,
                               const std::vector<std::shared_ptr<nlohmann::json>>& videos);

  bool editing() const { return trackId_.has_value(); }
  const std::optional<std::string>& trackId() const { return trackId_; }

  std::string title;
  std::string description;
  std::string thumbnail;
  std::string bonus;
  std::string deadline;
  std::string departments;
  bool isActive = true;

  const std::vector<Employee>& employees() const { return employees_; }
  const std::vector<AvailableVideo>& available() const { return available_; }
  const std::vector<Entry>& entries() const { return entries_; }
  const std::vector<std::string>& targetedUsers() const { return targetedUsers_; }

  bool isTargeted(const std::string& employeeId) const;
  // Ticking appends the id; unticking removes its first occurrence.
  void setTargeted(const std::string& employeeId, bool targeted);

  // Whether any entry carries the video's public id.
  bool isPicked(const AvailableVideo& video) const;
  // Picking appends an entry numbered after the existing ones (orders left
  // as they are); unpicking removes every entry of the video and renumbers.
  void setPicked(const AvailableVideo& video, bool picked);

  // Moves the entry at `from` so that it lands before the entry that was at
  // `to` (`to` counted before the move; the list's size puts it last), then
  // renumbers 1..n. Out-of-range positions change nothing.
  void moveEntry(std::size_t from, std::size_t to);
  void removeEntry(std::size_t index);

  // The title is checked before the videos.
  Problem problem() const;
  // The request body, keys in the order the backend's form uses.
  nlohmann::ordered_json body() const;

  // Decimal digits with an optional sign; surrounding blanks ignored.
  static std::optional<std::int64_t> wholeNumber(std::string_view text);
  // Split at commas, trimmed, empty pieces dropped.
  static std::vector<std::string> splitDepartments(std::string_view text);

 private:
  void renumber();

  std::optional<std::string> trackId_;
  std::vector<Employee> employees_;
  std::vector<AvailableVideo> available_;
  std::vector<Entry> entries_;
  std::vector<std::string> targetedUsers_;
};

}  // namespace quorlen::app
