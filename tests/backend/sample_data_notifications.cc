/*
 * Serves demo notifications from memory through four routes of a test backend. Each handler takes
 * the user id from the bearer token, answers 401 when there is none, and then holds one mutex
 * while it reads or changes that user's JSON array. The stored records are what the list reply
 * sends, so a mark made by one request shows in the next list and in the unread status. Direct
 * records keep their state in "read", while "mention_all" records keep it per user in "readBy".
 */
#include "tests/backend/sample_data_notifications.h"

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorlen::test {
namespace notification_demo {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kBearerPrefix = "Bearer demo-token-";

std::string createdMinutesAgo(int minutes) {
  std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::minutes(minutes));
  std::tm utc{};
  gmtime_r(&t, &utc);
  // The text is 24 characters long, so 32 leaves room for the terminator. The ".000" is literal
  // because time_t holds whole seconds.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return text;
}

Json sender(const char* username, const char* picture = "") {
  return Json{{"username", username}, {"profilePicture", picture}};
}

// A null `from` leaves the "sender" key out instead of sending null, as the reminder and reward
// entries do. The key order here is the order in the reply, since ordered_json keeps insertion
// order.
Json notification(const std::string& id, const char* type, Json from, int minutesAgo, bool read) {
  Json record{{"_id", id}, {"type", type}, {"read", read}};
  if (!from.is_null()) record["sender"] = std::move(from);
  record["createdAt"] = createdMinutesAgo(minutesAgo);
  return record;
}

Json mentionAll(const std::string& id, Json from, int minutesAgo, bool read, Json readBy) {
  Json record = notification(id, "mention_all", std::move(from), minutesAgo, read);
  record["readBy"] = std::move(readBy);
  return record;
}

class NotificationDemo {
 public:
  NotificationDemo() {
    // Nothing sorts the lists, so entries must be written newest first. The two "mention_all"
    // records have "read" and "readBy" at odds on purpose of coverage: n-bruno-3 is unread for
    // b2b-user despite read = true, and n-bruno-8 is read despite read = false.
    lists_["b2b-user"] = Json::array({
        notification("n-bruno-1", "like", sender("carla", "https://picsum.photos/seed/carla/200"), 5, false),
        notification("n-bruno-2", "deadline_reminder", nullptr, 42, false),
        mentionAll("n-bruno-3", sender("diego"), 95, true, Json::array({"b2b-mgr"})),
        notification("n-bruno-4", "comment", sender("eva"), 180, false),
        notification("n-bruno-5", "reward", nullptr, 60 * 20, false),
        notification("n-bruno-6", "follow", sender("fabio"), 60 * 26, true),
        notification("n-bruno-7", "mention", sender("gabi"), 60 * 50, false),
        mentionAll("n-bruno-8", sender("carla"), 60 * 72, false, Json::array({"b2b-user"})),
        notification("n-bruno-9", "badge_unlocked", sender("hugo"), 60 * 24 * 5, true),
        notification("n-bruno-10", "like", sender(""), 60 * 24 * 9, true),
    });
    lists_["social-user"] = Json::array({
        notification("n-ana-1", "comment", sender("marcos"), 12, false),
        notification("n-ana-2", "like", sender("marcos"), 60 * 30, true),
    });
    lists_["social-mgr"] = Json::array({
        mentionAll("n-marcos-1", sender("ana"), 30, false, Json::array()),
    });
  }

  Reply list(const RecordedRequest& request) {
    auto id = caller(request);
    if (!id) return unauthorized();
    std::lock_guard lock(mutex_);
    return Reply::json(200, own(*id));
  }

  // Searches the caller's own list alone, so another user's notification id gives the same 404 as
  // an unknown one. Marking a record twice answers 200 both times.
  Reply markOne(const RecordedRequest& request) {
    auto id = caller(request);
    if (!id) return unauthorized();
    std::lock_guard lock(mutex_);
    for (Json& record : own(*id)) {
      if (record["_id"] != request.params.at("id")) continue;
      markRead(record, *id);
      return Reply::json(200, Json{{"message", "Notificação marcada como lida."}});
    }
    return Reply::json(404, Json{{"error", "Notificação não encontrada."}});
  }

  Reply markAll(const RecordedRequest& request) {
    auto id = caller(request);
    if (!id) return unauthorized();
    std::lock_guard lock(mutex_);
    for (Json& record : own(*id)) markRead(record, *id);
    return Reply::json(200, Json{{"message", "Todas as notificações marcadas como lidas."}});
  }

  Reply status(const RecordedRequest& request) {
    auto id = caller(request);
    if (!id) return unauthorized();
    std::lock_guard lock(mutex_);
    bool direct = false;
    bool everyone = false;
    // With the initial data b2b-user gets direct = true (n-bruno-1) and everyone = true
    // (n-bruno-3). For social-mgr only everyone is true, and after markAll both are false.
    for (const Json& record : own(*id)) {
      if (record["type"] == "mention_all") {
        everyone = everyone || !readBy(record, *id);
      } else {
        direct = direct || record["read"] != true;
      }
    }
    return Reply::json(200, Json{{"direct", direct}, {"everyone", everyone}, {"any", direct || everyone}});
  }

 private:
  static std::optional<std::string> caller(const RecordedRequest& request) {
    auto header = request.header("Authorization");
    // rfind with position 0 matches at the start only. Any non-empty id after the prefix is
    // accepted, known or not.
    if (!header || header->rfind(kBearerPrefix, 0) != 0) return std::nullopt;
    std::string id = header->substr(std::string(kBearerPrefix).size());
    if (id.empty()) return std::nullopt;
    return id;
  }

  static Reply unauthorized() { return Reply::json(401, Json{{"error", "Token inválido ou expirado."}}); }

  // A record whose "readBy" is absent or not an array counts as unread.
  static bool readBy(const Json& record, const std::string& userId) {
    auto it = record.find("readBy");
    if (it == record.end() || !it->is_array()) return false;
    for (const Json& entry : *it) {
      if (entry == userId) return true;
    }
    return false;
  }

  static void markRead(Json& record, const std::string& userId) {
    if (record["type"] != "mention_all") {
      record["read"] = true;
      return;
    }
    // Keeps each user id in "readBy" at most once, however often the record is marked.
    if (readBy(record, userId)) return;
    // operator[] inserts null for an absent key, so this one test covers both a missing and a
    // mistyped "readBy" before push_back.
    if (!record["readBy"].is_array()) record["readBy"] = Json::array();
    record["readBy"].push_back(userId);
  }

  // Call with mutex_ held, and use the reference only while holding it. A user seen for the first
  // time gets a null entry from the map, which becomes an empty array so that the list reply is []
  // and not null.
  Json& own(const std::string& userId) {
    Json& list = lists_[userId];
    if (!list.is_array()) list = Json::array();
    return list;
  }

  // Guards lists_. The constructor fills the map without it because no handler exists yet.
  std::mutex mutex_;
  std::map<std::string, Json> lists_;
};

}  // namespace
}  // namespace notification_demo

void installNotificationSampleData(TestBackend& backend) {
  // Each handler copies this pointer, so the four share one state that lives as long as any of
  // them.
  auto demo = std::make_shared<notification_demo::NotificationDemo>();
  backend.onHandler("GET", "/notifications", [demo](const RecordedRequest& r) { return demo->list(r); });
  backend.onHandler("PATCH", "/notifications/:id/read", [demo](const RecordedRequest& r) { return demo->markOne(r); });
  backend.onHandler("POST", "/notifications/read-all", [demo](const RecordedRequest& r) { return demo->markAll(r); });
  backend.onHandler("GET", "/notifications/unread-status",
                    [demo](const RecordedRequest& r) { return demo->status(r); });
}

}  // namespace quorlen::test
