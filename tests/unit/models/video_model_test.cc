/*
 * Checks how a video record is decoded from several spellings of its keys, written under one fixed
 * set of keys, and copied with changes. Two table tests decode small records to settle which key
 * wins and what a missing one becomes. fullVideo() then feeds the round-trip and copy tests, which
 * compare whole values so that a field lost on the way is noticed. Decoding normalises: a creator
 * object becomes a plain name and a tag becomes a flag, and the written form must decode to an
 * equal video.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/models/model_decode_error.h"
#include "app/core/models/video_model.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using nlohmann::literals::operator""_json;
using OptText = std::optional<std::string>;

// The order of preference is "public_id" over "id", "titulo" over "title" and "userId" over
// "creatorId", with null passing on to the next key. Without a title the Portuguese placeholder is
// used, and without an id the empty string.
TEST(VideoModel, AlternativeKeysAndTheAuthorName) {
  struct Case {
    const char* record;
    const char* id;
    const char* title;
    OptText creatorId;
    OptText creatorName;
  };
  // Two rows are easy to break. With "public_id" present, the number in "id" is not an error,
  // because the losing key is not checked. An empty "creator" object still hides "creatorName", so
  // the name is absent, whereas a null "creator" lets "bob" through.
  const std::vector<Case> cases = {
      {R"({"id": "abc", "title": "T"})", "abc", "T", {}, {}},
      {R"({"public_id": "p", "id": "abc", "titulo": "Título", "title": "T"})", "p", "Título", {}, {}},
      {R"({"public_id": null, "id": "abc", "titulo": null, "title": "T"})", "abc", "T", {}, {}},
      {R"({"public_id": "p", "id": 5})", "p", "Sem título", {}, {}},
      {R"({"userId": "u", "creatorId": "c"})", "", "Sem título", "u", {}},
      {R"({"creatorId": "c"})", "", "Sem título", "c", {}},
      {R"({"creator": {"username": "ana"}, "creatorName": "bob"})", "", "Sem título", {}, "ana"},
      {R"({"creator": {}, "creatorName": "bob"})", "", "Sem título", {}, {}},
      {R"({"creator": null, "creatorName": "bob"})", "", "Sem título", {}, "bob"},
      {R"({"creatorName": "bob"})", "", "Sem título", {}, "bob"},
  };
  // The record's text is added to each check, as the line number is the same for every row.
  for (const auto& c : cases) {
    VideoModel video = VideoModel::fromJson(json::parse(c.record));
    EXPECT_EQ(video.id(), c.id) << c.record;
    EXPECT_EQ(video.title(), c.title) << c.record;
    EXPECT_EQ(video.creatorId(), c.creatorId) << c.record;
    EXPECT_EQ(video.creatorName(), c.creatorName) << c.record;
  }
}

// An explicit flag decides, even false against the tag. Only a missing or null flag falls back to
// looking for the tag, which must match as a whole: "ai" and "generated" as two tags do not count.
TEST(VideoModel, AiGeneratedFlagFallsBackToTheTag) {
  struct Case {
    const char* record;
    bool expected;
  };
  const std::vector<Case> cases = {
      {R"({"tags": ["ai_generated"]})", true},
      {R"({"tags": ["ai_generated"], "isAiGenerated": false})", false},
      {R"({"tags": ["ai_generated"], "isAiGenerated": null})", true},
      {R"({"tags": ["ai", "generated"]})", false},
      {R"({"isAiGenerated": true})", true},
      {R"({})", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VideoModel::fromJson(json::parse(c.record)).isAiGenerated(), c.expected) << c.record;
  // A plain text is not treated as a list of one tag, even though it spells the very tag being
  // looked for.
  EXPECT_THROW(VideoModel::fromJson(R"({"tags": "ai_generated"})"_json), ModelDecodeError);
}

TEST(VideoModel, TranslationSubtitlesAreReadFromEitherKeyAndWrittenUnderOne) {
  // The first entry has only "subtitleUrl"; the second has both keys with different addresses, to
  // show which one wins.
  VideoModel video = VideoModel::fromJson(R"({"translations": [
      {"lang": "en", "subtitleUrl": "https://cdn.test/en.vtt"},
      {"lang": "es", "subtitlesUrl": "https://cdn.test/es.vtt", "subtitleUrl": "https://cdn.test/old.vtt",
       "audioUrl": "https://cdn.test/es.mp3", "transcript": "Hola"}
  ]})"_json);
  ASSERT_EQ(video.translations().size(), 2u);
  // The address read from "subtitleUrl" is written as "subtitlesUrl". The missing transcript and
  // audio address come out as empty texts, not as null or absent keys.
  EXPECT_EQ(video.translations()[0].toJson().dump(),
            R"({"lang":"en","transcript":"","subtitlesUrl":"https://cdn.test/en.vtt","audioUrl":""})");
  // "subtitlesUrl" wins, so old.vtt is ignored.
  EXPECT_EQ(video.translations()[1].subtitlesUrl(), "https://cdn.test/es.vtt");
  EXPECT_EQ(video.translations()[1].audioUrl(), "https://cdn.test/es.mp3");
}

// Mixes the alternative keys on purpose: the id, title, author and subtitles each use a form that
// decoding has to translate. "isAiGenerated" is left out, so that flag can only come from the
// "ai_generated" tag.
VideoModel fullVideo() {
  return VideoModel::fromJson(R"({
    "public_id": "vid1", "url": "https://cdn.test/v.mp4", "thumbnailUrl": "https://cdn.test/v.jpg",
    "titulo": "Segurança", "likes": 12, "isLiked": true, "commentsCount": 4, "tags": ["ai_generated", "nr10"],
    "userId": "u1", "creator": {"username": "ana"}, "shoppableLink": "https://shop.test/p",
    "dynamicProduct": {"name": "Luva", "price": 19.9, "sizes": ["P", "M"]},
    "allowComments": false, "isVisible": false, "isLocked": true, "hasQuiz": true, "dueDate": "2024-06-30",
    "views": 99, "translations": [{"lang": "en", "transcript": "Safety", "subtitleUrl": "https://cdn.test/en.vtt"}],
    "descriptiveSubtitlesUrl": "https://cdn.test/d.vtt", "audioDescriptionUrl": "https://cdn.test/ad.mp3",
    "requiresPoa": true, "poaIntervalSeconds": 120, "isSyntheticAudio": true
  })"_json);
}

TEST(VideoModel, WriterAndReaderAreInverse) {
  VideoModel video = fullVideo();
  // Written keys differ from those read: the "creator" object becomes "creatorName", and
  // "isAiGenerated" appears although the source had only the tag. The list below fixes their order
  // too.
  nlohmann::ordered_json written = video.toJson();
  std::vector<std::string> keys;
  for (const auto& item : written.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"public_id",
                                            "url",
                                            "thumbnailUrl",
                                            "titulo",
                                            "likes",
                                            "isLiked",
                                            "commentsCount",
                                            "tags",
                                            "userId",
                                            "creatorName",
                                            "shoppableLink",
                                            "dynamicProduct",
                                            "allowComments",
                                            "isVisible",
                                            "isLocked",
                                            "hasQuiz",
                                            "dueDate",
                                            "views",
                                            "translations",
                                            "descriptiveSubtitlesUrl",
                                            "audioDescriptionUrl",
                                            "requiresPoa",
                                            "poaIntervalSeconds",
                                            "isAiGenerated",
                                            "isSyntheticAudio"}));
  EXPECT_EQ(written["creatorName"], "ana");
  // Equality here depends on each written key being one the reader accepts. Writing a name the
  // reader does not know would silently give the default and fail this line.
  EXPECT_EQ(VideoModel::fromJson(written), video);
  // Through text too, as the offline library stores it.
  EXPECT_EQ(VideoModel::fromJson(json::parse(written.dump())), video);

  // The same with nothing set, so the written form of each default, including absent values, must
  // read back as that default and not as an error.
  VideoModel empty = VideoModel::fromJson(json::object());
  EXPECT_EQ(VideoModel::fromJson(empty.toJson()), empty);
}

TEST(VideoModel, CopyWithKeepsEverythingElse) {
  VideoModel video = fullVideo();
  // Changes the count and the flag together, 12 to 13 and true to false, and leaves the rest to be
  // carried over.
  VideoModel liked = video.copyWith({.likes = 13, .isLiked = false});
  VideoModel::Fields expected = video.fields();
  expected.likes = 13;
  expected.isLiked = false;
  EXPECT_EQ(liked.fields(), expected);
  // The AI flag was derived from a tag and the audio flag was read directly; a copy has to carry
  // both.
  EXPECT_TRUE(liked.isAiGenerated());
  EXPECT_TRUE(liked.isSyntheticAudio());

  VideoModel renamed = video.copyWith({.id = "offline-7", .commentsCount = 5});
  // Rebuilt from the original, not from the earlier expectation, because copyWith leaves its
  // source alone: likes must be 12 again here.
  expected = video.fields();
  expected.id = "offline-7";
  expected.commentsCount = 5;
  EXPECT_EQ(renamed.fields(), expected);
  // With nothing given, the copy equals its source.
  EXPECT_EQ(video.copyWith({}), video);
}

}  // namespace
}  // namespace quorlen::app
