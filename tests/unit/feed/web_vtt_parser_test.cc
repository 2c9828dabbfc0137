/*
 * Pins down which WebVTT text the parser accepts, how it turns it into cues with millisecond
 * times, and how a cue is looked up by playback position. Parsing is all or nothing: it gives the
 * cues in file order, or throws when a timing line can't be read. The lookup works on the parsed
 * list and relies on that order where cues overlap.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/feed/web_vtt_parser.h"

namespace quorlen::app {
namespace {

using std::chrono::milliseconds;

struct ParseCase {
  const char* name;
  const char* file;
  std::vector<SubtitleCue> cues;
};

TEST(WebVttParserTest, ReadsTheAcceptedForm) {
  // Times are summed to milliseconds: 01:02:03.004 is 3600000 + 120000 + 3000 + 4 = 3723004. A
  // blank line doesn't end a cue by itself, so "depois" joins the text before it with a single
  // line break. "intro-2" also follows a blank line, but it stands directly before a timing line
  // and is dropped as an identifier. A file without cues, even an empty one, gives an empty list
  // and no error.
  const std::vector<ParseCase> cases = {
      {"two cues",
       "WEBVTT\n\n00:00:01.000 --> 00:00:04.000\nPrimeira linha\nSegunda linha\n\n00:00:05.000 --> 00:00:06.500\n"
       "Última",
       {{milliseconds(1000), milliseconds(4000), "Primeira linha\nSegunda linha"},
        {milliseconds(5000), milliseconds(6500), "Última"}}},
      {"carriage returns and blanks around lines",
       "WEBVTT\r\n\r\n  00:00:01.000-->00:00:02.000  \r\n  Olá, operário!\r\n",
       {{milliseconds(1000), milliseconds(2000), "Olá, operário!"}}},
      {"hours and minutes count",
       "WEBVTT\n\n01:02:03.004 --> 01:02:05.000\nx",
       {{milliseconds(3723004), milliseconds(3725000), "x"}}},
      {"a timing line right after a timing line drops the first cue",
       "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n00:00:03.000 --> 00:00:04.000\nsó a segunda",
       {{milliseconds(3000), milliseconds(4000), "só a segunda"}}},
      {"text before the first timing line is not a cue",
       "WEBVTT\nKind: captions\nLanguage: pt\n\n00:00:01.000 --> 00:00:02.000\ncue",
       {{milliseconds(1000), milliseconds(2000), "cue"}}},
      {"cue identifiers are skipped",
       "WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.000\num\n\nintro-2\n00:00:03.000 --> 00:00:04.000\ndois",
       {{milliseconds(1000), milliseconds(2000), "um"}, {milliseconds(3000), milliseconds(4000), "dois"}}},
      {"NOTE, STYLE and REGION blocks never become cue text",
       "WEBVTT\n\nSTYLE\n::cue { color: lime }\n\nREGION\nid:fred\n\n00:00:01.000 --> 00:00:02.000\num\n\n"
       "NOTE revisar\nesta tradução\n\n00:00:03.000 --> 00:00:04.000\ndois\n\nNOTE\nfim",
       {{milliseconds(1000), milliseconds(2000), "um"}, {milliseconds(3000), milliseconds(4000), "dois"}}},
      {"a cue's text may span a blank line",
       "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nantes\n\ndepois",
       {{milliseconds(1000), milliseconds(2000), "antes\ndepois"}}},
      {"overlapping cues keep file order",
       "WEBVTT\n\n00:00:02.000 --> 00:00:05.000\nB\n\n00:00:01.000 --> 00:00:03.000\nA",
       {{milliseconds(2000), milliseconds(5000), "B"}, {milliseconds(1000), milliseconds(3000), "A"}}},
      {"empty file", "", {}},
      {"header only", "WEBVTT\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WebVttParser::parse(c.file), c.cues);
  }
}

TEST(WebVttParserTest, AnUnreadableTimeRejectsTheWholeFile) {
  // All three parts and the milliseconds are required, and nothing may follow the end time. The
  // first case has a good cue ahead of the bad line, which shows that cues already read are not
  // returned. The overlong digits must be rejected rather than overflow into some other time.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"a cue setting after the end time",
       "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nbom\n\n00:00:03.000 --> 00:00:04.000 line:0 align:start\nruim"},
      {"no hours", "WEBVTT\n\n00:01.000 --> 00:02.000\nx"},
      {"no milliseconds", "WEBVTT\n\n00:00:01 --> 00:00:02.000\nx"},
      {"letters in a part", "WEBVTT\n\n00:0a:01.000 --> 00:00:02.000\nx"},
      {"a negative part", "WEBVTT\n\n-1:00:01.000 --> 00:00:02.000\nx"},
      {"an empty end time", "WEBVTT\n\n00:00:01.000 -->\nx"},
      {"absurdly long digits", "WEBVTT\n\n99999999999999999999:00:01.000 --> 00:00:02.000\nx"},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(WebVttParser::parse(file), WebVttParser::Error);
  }
}

TEST(WebVttParserTest, FindsTheFirstCueCoveringAPosition) {
  // A covers 1000 to 4000, B 3000 to 6000 and C 5000 to 6500, so each neighbouring pair overlaps.
  const std::vector<SubtitleCue> cues = WebVttParser::parse(
      "WEBVTT\n\n00:00:01.000 --> 00:00:04.000\nA\n\n00:00:03.000 --> 00:00:06.000\nB\n\n"
      "00:00:05.000 --> 00:00:06.500\nC");
  // Both ends belong to a cue: 1000 and 4000 still give A, and 6501 is past C. In an overlap the
  // earlier cue in the list wins, so 3500 gives A although B has begun, and 6000 gives B although
  // C has.
  const std::vector<std::pair<int, const char*>> cases = {
      {0, nullptr}, {999, nullptr}, {1000, "A"}, {3500, "A"},     {4000, "A"},
      {4500, "B"},  {6000, "B"},    {6500, "C"}, {6501, nullptr},
  };
  for (const auto& [at, text] : cases) {
    SCOPED_TRACE(at);
    const SubtitleCue* cue = WebVttParser::cueAt(cues, milliseconds(at));
    // A null text stands for a position that no cue covers, where the lookup returns a null
    // pointer.
    if (!text) {
      EXPECT_EQ(cue, nullptr);
    } else {
      ASSERT_NE(cue, nullptr);
      EXPECT_EQ(cue->text(), text);
    }
  }
}

}  // namespace
}  // namespace quorlen::app
