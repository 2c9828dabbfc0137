/*
 * Checks what a notification shows and how its read state changes, working on the raw JSON record
 * that NotificationRecord wraps. Sentences, ages and read state are tested as tables, with odd
 * input next to the normal rows, since a malformed field must lead to a fallback and not to an
 * exception. Read state has two forms: "mention_all" keeps a list of readers in "readBy", while
 * the other types tested use the single flag "read". Marking and restoring are then tested on both
 * forms, comparing the whole JSON to show that nothing else moved.
 */
#include "app/learning/notification_record.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "app/core/models/iso_date_time.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Both pairs start with a text, so the JSON library builds an object from this list and not an
// array. The sender may be any JSON value, null included, which the table uses for malformed
// senders.
json withSender(const char* type, json sender) { return json{{"type", type}, {"sender", std::move(sender)}}; }

// Each sentence depends on type, language and sender name. A type without a sentence of its own
// gets the general "interacted with you". The Spanish "like" puts a word before the name, so the
// name has to be placed inside a pattern and cannot simply be put in front.
TEST(NotificationRecordTest, SentenceTableInEveryLanguage) {
  struct Case {
    json record;
    const char* language;
    std::string sentence;
  };
  const json ana = {{"username", "ana"}};
  const std::vector<Case> cases = {
      {withSender("like", ana), "pt", "ana curtiu seu vídeo."},
      {withSender("like", ana), "en", "ana liked your video."},
      {withSender("like", ana), "es", "A ana le gustó tu video."},
      {withSender("like", ana), "fr", "ana a aimé votre vidéo."},
      {withSender("comment", ana), "pt", "ana comentou no seu vídeo."},
      {withSender("follow", ana), "es", "ana comenzó a seguirte."},
      {withSender("mention", ana), "fr", "ana vous a mentionné dans un commentaire."},
      {withSender("mention_all", ana), "es", "ana mencionó a @everyone en un comentario."},
      {withSender("badge_unlocked", ana), "pt", "ana interagiu com você."},
      {withSender("badge_unlocked", ana), "en", "ana interacted with you."},
      // No type at all is a type outside the table too.
      {json{{"sender", ana}}, "fr", "ana a interagi avec vous."},
      // Reward and reminder never name anyone.
      {withSender("reward", ana), "es", "¡Recibiste una recompensa por ver el video!"},
      {json{{"type", "deadline_reminder"}}, "pt", "Lembrete: Você possui um treinamento pendente com prazo próximo!"},
      // Nobody to name: the language's "someone".
      {withSender("like", json{{"username", ""}}), "pt", "Alguém curtiu seu vídeo."},
      {json{{"type", "like"}}, "es", "A Alguien le gustó tu video."},
      {withSender("follow", json{{"username", 7}}), "fr", "Quelqu'un a commencé à vous suivre."},
      {withSender("comment", nullptr), "en", "Someone commented on your video."},
      // The name is the user's text, never a pattern of ours.
      {withSender("like", json{{"username", "{name}"}}), "pt", "{name} curtiu seu vídeo."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.dump() + " " + c.language);
    // A missing sender, a null one, an empty name and a numeric name must all end in the
    // language's word for "someone".
    EXPECT_EQ(NotificationRecord(c.record).sentence(lookupAppLocalizations(Locale(c.language))), c.sentence);
  }
}

// Minutes are used up to 59, hours up to 23, then days, each cut down and not rounded: 47h59min is
// still "1d".
TEST(NotificationRecordTest, AgesCountWholeUnitsCutDown) {
  const auto created = *IsoDateTime::parse("2025-03-05T12:00:00Z");
  // The age is asked for at a system clock time, so the parsed time is carried over by its
  // distance from the epoch. With base equal to the creation time, each row's offset is exactly
  // the age.
  const std::chrono::system_clock::time_point base{created.time_since_epoch()};
  const NotificationRecord record(json{{"type", "like"}, {"createdAt", "2025-03-05T12:00:00Z"}});
  struct Case {
    std::chrono::system_clock::duration later;
    std::string age;
  };
  // Times ahead of now stay in minutes however large they get: five hours ahead gives -300m, not
  // -5h. Cutting towards zero makes 30 seconds ahead "0m", without a minus sign.
  const std::vector<Case> cases = {
      {0s, "0m"},
      {59min + 59s, "59m"},
      {60min, "1h"},
      {23h + 59min, "23h"},
      {24h, "1d"},
      {47h + 59min, "1d"},
      {24h * 9 + 5h, "9d"},
      // Ahead of now: minus minutes, cut towards zero.
      {-30s, "0m"},
      {-90s, "-1m"},
      {-5h, "-300m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    EXPECT_EQ(record.age(base + c.later), c.age);
  }
  // An offset is honoured: 13:00 at +02:00 is an hour before 12:00 UTC.
  EXPECT_EQ(NotificationRecord(json{{"createdAt", "2025-03-05T13:00:00+02:00"}}).age(base), "1h");
  // None of these is a usable time: null, a number, a word, a day that does not exist (30
  // February) and an empty text. Each gives no age rather than a wrong one.
  for (const json& createdAt : {json(nullptr), json(12), json("ontem"), json("2025-02-30T10:00:00Z"), json("")}) {
    SCOPED_TRACE(createdAt.dump());
    EXPECT_EQ(NotificationRecord(json{{"type", "like"}, {"createdAt", createdAt}}).age(base), std::nullopt);
  }
  EXPECT_EQ(NotificationRecord(json{{"type", "like"}}).age(base), std::nullopt);
}

TEST(NotificationRecordTest, ReadStateByType) {
  struct Case {
    json record;
    bool read;
  };
  // In the last row the list holds a number and a longer id beginning with "u1". The number must
  // be passed over without an error, and only a whole match counts.
  const std::vector<Case> cases = {
      {json{{"type", "like"}, {"read", true}}, true},
      {json{{"type", "like"}, {"read", false}}, false},
      {json{{"type", "like"}}, false},
      {json{{"type", "like"}, {"read", nullptr}}, false},
      // Another type than a flag counts as unread.
      {json{{"type", "like"}, {"read", "true"}}, false},
      {json{{"type", "like"}, {"read", 1}}, false},
      // "readBy" says nothing for the other types.
      {json{{"type", "comment"}, {"readBy", json::array({"u1"})}}, false},
      // "mention_all" goes by "readBy" only, whatever "read" says.
      {json{{"type", "mention_all"}, {"read", true}, {"readBy", json::array({"u2"})}}, false},
      {json{{"type", "mention_all"}, {"read", true}}, false},
      {json{{"type", "mention_all"}, {"read", false}, {"readBy", json::array({"u2", "u1"})}}, true},
      {json{{"type", "mention_all"}, {"readBy", "u1"}}, false},
      {json{{"type", "mention_all"}, {"readBy", json::array({1, "u1x"})}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.dump());
    // The reader is "u1" in each row, so lists naming only "u2" mean unread.
    EXPECT_EQ(NotificationRecord(c.record).isReadBy("u1"), c.read);
  }
}

TEST(NotificationRecordTest, MarkingReadAndTakingItBack) {
  // "read" is true here although the type ignores it, and "readBy" is absent, so marking has to
  // create the list.
  NotificationRecord all(json{{"_id", "n1"}, {"type", "mention_all"}, {"read", true}});
  const NotificationRecord before = all;
  all.markReadBy("u1");
  // Marking twice must not add the id a second time.
  all.markReadBy("u1");
  EXPECT_EQ(all.json()["readBy"], json::array({"u1"})) << "appended once";
  EXPECT_TRUE(all.isReadBy("u1"));
  all.restoreReadState(before);
  // The record had no "readBy" before, so restoring has to remove the key again; an empty list
  // left behind would fail this comparison.
  EXPECT_EQ(all.json(), before.json());

  // A "readBy" that is not a list is replaced by a new one, and its old text "u9" is not carried
  // into it.
  NotificationRecord odd(json{{"type", "mention_all"}, {"readBy", "u9"}});
  odd.markReadBy("u1");
  EXPECT_EQ(odd.json()["readBy"], json::array({"u1"}));

  // "read" holds a text here. Marking overwrites it with true, and restoring must bring back the
  // very text "no", not a false derived from it.
  NotificationRecord like(json{{"_id", "n2"}, {"type", "like"}, {"read", "no"}, {"sender", {{"username", "ana"}}}});
  const NotificationRecord likeBefore = like;
  like.markReadBy("u1");
  EXPECT_EQ(like.json()["read"], true);
  EXPECT_FALSE(like.json().contains("readBy"));
  like.restoreReadState(likeBefore);
  EXPECT_EQ(like.json(), likeBefore.json());
}

// An empty text or a value of another type counts as absent, so callers need only test for a
// value.
TEST(NotificationRecordTest, IdAndPictureOnlyAsNonEmptyTexts) {
  EXPECT_EQ(NotificationRecord(json{{"_id", "n1"}}).id(), "n1");
  for (const json& id : {json(nullptr), json(""), json(5)}) {
    EXPECT_EQ(NotificationRecord(json{{"_id", id}}).id(), std::nullopt) << id.dump();
  }
  EXPECT_EQ(NotificationRecord(json::object()).id(), std::nullopt);
  EXPECT_EQ(NotificationRecord(json{{"sender", {{"profilePicture", "http://x/p.png"}}}}).senderPicture(),
            "http://x/p.png");
  EXPECT_EQ(NotificationRecord(json{{"sender", {{"profilePicture", ""}}}}).senderPicture(), std::nullopt);
  // A sender that is a bare text has no picture, and looking for one in it must not throw.
  EXPECT_EQ(NotificationRecord(json{{"sender", "ana"}}).senderPicture(), std::nullopt);
}

}  // namespace
}  // namespace quorlen::app
