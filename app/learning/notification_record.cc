/*
 * Reads the fields of a notification straight from its JSON on each call, through two lookups that
 * turn a missing or wrongly typed member into "absent" instead of an exception. Read state lives
 * in two places depending on the type: a list of user ids for "mention_all", a flag for the rest.
 * A caller that may need to undo copies the record, calls markReadBy and later passes the copy to
 * restoreReadState.
 */
#include "app/learning/notification_record.h"

#include <algorithm>
#include <utility>

#include "app/core/l10n/app_localizations.h"
#include "app/core/models/iso_date_time.h"

namespace quorlen::app {
namespace {

// The pointer refers into the given object, so it must not be kept across a change to that object.
const nlohmann::json* notificationMember(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> notificationText(const nlohmann::json& object, const char* key) {
  const nlohmann::json* value = notificationMember(object, key);
  // The type is tested first because get<std::string>() throws on a value that is not a string.
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

bool readByHolds(const nlohmann::json& record, const std::string& userId) {
  const nlohmann::json* readBy = notificationMember(record, "readBy");
  if (!readBy || !readBy->is_array()) return false;
  return std::any_of(readBy->begin(), readBy->end(), [&](const nlohmann::json& entry) {
    // Entries that are not strings are passed over instead of throwing.
    return entry.is_string() && entry.get<std::string>() == userId;
  });
}

// The pattern's "{name}" replaced by the name once; a name that itself holds
// "{name}" stays as typed.
std::string withSenderName(const char* pattern, const std::string& name) {
  std::string text = pattern;
  constexpr std::string_view kPlaceholder = "{name}";
  if (auto at = text.find(kPlaceholder); at != std::string::npos) text.replace(at, kPlaceholder.size(), name);
  return text;
}

}  // namespace

NotificationRecord::NotificationRecord(nlohmann::json record) : record_(std::move(record)) {}

std::string NotificationRecord::type() const { return notificationText(record_, "type").value_or(""); }

std::optional<std::string> NotificationRecord::id() const {
  auto id = notificationText(record_, "_id");
  if (!id || id->empty()) return std::nullopt;
  return id;
}

std::optional<std::string> NotificationRecord::senderPicture() const {
  const nlohmann::json* sender = notificationMember(record_, "sender");
  auto picture = sender ? notificationText(*sender, "profilePicture") : std::nullopt;
  if (!picture || picture->empty()) return std::nullopt;
  return picture;
}

bool NotificationRecord::isReadBy(const std::string& userId) const {
  // This split by type must match the one in markReadBy, or a record just marked would still read
  // as unread.
  if (type() == "mention_all") return readByHolds(record_, userId);
  const nlohmann::json* read = notificationMember(record_, "read");
  return read && read->is_boolean() && read->get<bool>();
}

void NotificationRecord::markReadBy(const std::string& userId) {
  // On a JSON string, number or list, operator[] with a key would throw, so such a record is left
  // unchanged and stays unread.
  if (!record_.is_object()) return;
  if (type() != "mention_all") {
    record_["read"] = true;
    return;
  }
  if (readByHolds(record_, userId)) return;
  // operator[] inserts a null when the key is missing; the next line turns that, or any other
  // value that is not a list, into an empty list.
  nlohmann::json& readBy = record_["readBy"];
  if (!readBy.is_array()) readBy = nlohmann::json::array();
  readBy.push_back(userId);
}

void NotificationRecord::restoreReadState(const NotificationRecord& before) {
  if (!record_.is_object()) return;
  // Both keys are restored whatever the type. A key the earlier copy lacks is erased, so a record
  // that had no "read" before marking has none afterwards, rather than a false.
  for (const char* key : {"read", "readBy"}) {
    if (const nlohmann::json* value = notificationMember(before.record_, key)) {
      record_[key] = *value;
    } else {
      record_.erase(key);
    }
  }
}

std::string NotificationRecord::sentence(const AppLocalizations& l10n) const {
  const nlohmann::json* sender = notificationMember(record_, "sender");
  // A missing sender, a missing username and an empty one all lead to the same substitute name
  // below.
  std::string name = sender ? notificationText(*sender, "username").value_or("") : "";
  if (name.empty()) name = l10n.notifSomeone();
  using Message = AppLocalizations::Message;
  const std::string kind = type();
  if (kind == "reward") return l10n.notifReward();
  if (kind == "deadline_reminder") return l10n.notifDeadlineReminder();
  // A type not matched below, including the empty one, keeps this general message.
  Message message = Message::notifOther;
  if (kind == "like") message = Message::notifLike;
  if (kind == "comment") message = Message::notifComment;
  if (kind == "follow") message = Message::notifFollow;
  if (kind == "mention") message = Message::notifMention;
  if (kind == "mention_all") message = Message::notifMentionAll;
  return withSenderName(l10n.pattern(message), name);
}

std::optional<std::string> NotificationRecord::age(std::chrono::system_clock::time_point now) const {
  auto createdText = notificationText(record_, "createdAt");
  if (!createdText) return std::nullopt;
  std::optional<DateTime> created = IsoDateTime::parse(*createdText);
  if (!created) return std::nullopt;
  // Whole units, cut towards zero, so a time ahead of now gives minus minutes.
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()) - created->time_since_epoch();
  // The bounds use the cut values: 59 minutes 59 seconds gives "59m", 60 minutes "1h", and 47
  // hours 47 / 24 = "1d". A time 30 seconds ahead gives "0m", one 90 seconds ahead "-1m".
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(elapsed).count();
  if (minutes < 60) return std::to_string(minutes) + "m";
  const auto hours = std::chrono::duration_cast<std::chrono::hours>(elapsed).count();
  if (hours >= 24) return std::to_string(hours / 24) + "d";
  return std::to_string(hours) + "h";
}

}  // namespace quorlen::app
