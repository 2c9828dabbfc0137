#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quorlen::app {

class AppLocalizations;

// One in-app notification, held as the backend sent it; only its read state
// is ever written, and only in this copy. No Gtk types: the page reads its
// sentence, age and read state from here.
//
// Values of another type than expected count as absent: a "read" that is
// not a JSON true or a "readBy" that is not a list is unread, a "createdAt"
// that is not a date text has no age, an "_id" that is not a non-empty text
// is no id.
class NotificationRecord {
 public:
  explicit NotificationRecord(nlohmann::json record);

  const nlohmann::json& json() const { return record_; }
  std::string type() const;
  std::optional<std::string> id() const;
  // The sender's picture address when present and not empty.
  std::optional<std::string> senderPicture() const;

  // "mention_all" is read when "readBy" holds the user's id; every other
  // type when "read" is true.
  bool isReadBy(const std::string& userId) const;
  // For "mention_all", adds the user's id to "readBy" (made a list when it is
  // none) unless it is there; for the others sets "read" to true.
  void markReadBy(const std::string& userId);
  // Puts back the read state of `before` (a copy of this record).
  void restoreReadState(const NotificationRecord& before);

  // The row's sentence in the set's language.
  std::string sentence(const AppLocalizations& l10n) const;
  // "<n>m" under an hour (negative for a time ahead of `now`), "<n>h" under a
  // day, else "<n>d", each counted in whole units; none without a readable
  // "createdAt".
  std::optional<std::string> age(std::chrono::system_clock::time_point now) const;

 private:
  nlohmann::json record_;
};

}  // namespace quorlen::app
