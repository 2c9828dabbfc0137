/*
 * Checks how ISO 8601 text becomes an instant and how an instant becomes text again, both as UTC
 * and as the day texts shown on screens. The fixture fixes the process time zone before each test
 * and puts the old one back afterwards, because texts without an offset depend on it. Most checks
 * run over tables of inputs, and each failure message carries the text that caused it.
 */
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/models/date_text.h"
#include "app/core/models/iso_date_time.h"

namespace quorlen::app {
namespace {

// Local time is three hours behind UTC for the texts without an offset.
class IsoDateTimeTest : public ::testing::Test {
 protected:
  // The old value is copied into a string, since the pointer from getenv may stop being valid once
  // setenv changes the variable.
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    // In a POSIX zone string the number is what must be added to local time to reach UTC, so a
    // plain 3 lies west of Greenwich. No daylight saving name follows it, so the offset is the
    // same all year.
    setenv("TZ", "BRT3", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      // An empty TZ is not the same as an absent one, so a variable that was not set before is
      // removed instead of being set to "".
      unsetenv("TZ");
    }
    // The C library keeps its own zone state, so it has to reread TZ or later tests in this
    // process could still run in the test zone.
    tzset();
  }

 private:
  // Stays empty when TZ was not set before the test.
  std::optional<std::string> saved_;
};

TEST_F(IsoDateTimeTest, ReadsTheIsoFormsAndWritesUtc) {
  struct Case {
    const char* text;
    const char* utc;
  };
  // Output has three fraction digits, or six when the microseconds need them; a seventh digit is
  // cut, not rounded. Offsets are subtracted: 10:30:15-0330 becomes 14:00:15Z. Without an offset
  // the text is local, so the date 2024-05-01 is local midnight, 03:00Z. Years above 9999 carry a
  // sign and six digits.
  const std::vector<Case> cases = {
      {"2024-05-01T10:30:15Z", "2024-05-01T10:30:15.000Z"},
      {"2024-05-01T10:30:15.250Z", "2024-05-01T10:30:15.250Z"},
      {"2024-05-01T10:30:15.123456Z", "2024-05-01T10:30:15.123456Z"},
      {"2024-05-01T10:30:15.1234567Z", "2024-05-01T10:30:15.123456Z"},
      {"2024-05-01T10:30:15,5Z", "2024-05-01T10:30:15.500Z"},
      {"2024-05-01 10:30:15z", "2024-05-01T10:30:15.000Z"},
      {"2024-05-01t10:30Z", "2024-05-01T10:30:00.000Z"},
      {"2024-05-01T10Z", "2024-05-01T10:00:00.000Z"},
      {"2024-05-01T10:30:15 Z", "2024-05-01T10:30:15.000Z"},
      {"2024-05-01T10:30:15+02:00", "2024-05-01T08:30:15.000Z"},
      {"2024-05-01T10:30:15-0330", "2024-05-01T14:00:15.000Z"},
      {"2024-05-01T23:30:00-03", "2024-05-02T02:30:00.000Z"},
      {"20240501T103015Z", "2024-05-01T10:30:15.000Z"},
      {"20240501", "2024-05-01T03:00:00.000Z"},
      {"2024-05-01", "2024-05-01T03:00:00.000Z"},
      {"2024-05-01T10:30:15", "2024-05-01T13:30:15.000Z"},
      {"2024-05-01T10:30:15.750", "2024-05-01T13:30:15.750Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00.000Z"},
      {"1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999Z"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00.000Z"},
      {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59.000Z"},
      {"+012345-01-01T00:00:00Z", "+012345-01-01T00:00:00.000Z"},
  };
  for (const auto& c : cases) {
    auto parsed = IsoDateTime::parse(c.text);
    // Stops the test on a failed parse, because the next line dereferences the result.
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(IsoDateTime::format(*parsed), c.utc) << c.text;
  }
}

TEST_F(IsoDateTimeTest, RejectsMalformedAndImpossibleTimes) {
  // Separators must be used throughout or not at all, so 2024-0501 and 10:3015 fail although
  // 20240501T103015Z is read. Hour 24, second 60 and days missing from the calendar are refused,
  // not carried over into the next unit.
  for (const char* text : {"",
                           "2024",
                           "2024-05",
                           "2024-5-01",
                           "2024-13-01",
                           "2024-00-10",
                           "2023-02-29",
                           "2024-04-31",
                           "2024-05-01T24:00:00Z",
                           "2024-05-01T10:60Z",
                           "2024-05-01T10:30:60Z",
                           "2024-05-01T10:30:15+24:00",
                           "2024-05-01T10:30:15.Z",
                           "2024-05-01T10:30:15Zx",
                           "2024-0501",
                           "2024-05-01T10:3015Z",
                           "2024-05-01T",
                           "2024-05-01X10:00",
                           " 2024-05-01",
                           "2024-05-01T10:30:15+2",
                           "yesterday",
                           "31/12/2024",
                           "2024-05-01T10:30:15.5.5Z"}) {
    EXPECT_FALSE(IsoDateTime::parse(text)) << text;
  }
}

TEST_F(IsoDateTimeTest, FormatThenParseGivesTheSameInstant) {
  using std::chrono::microseconds;
  // The values cover a count below zero and a lone trailing microsecond: 1'714'559'415'000'001 is
  // 2024-05-01T10:30:15.000001Z, which would come back changed if the text stopped at
  // milliseconds.
  for (DateTime time : {IsoDateTime::now(), DateTime(microseconds(-1)), DateTime(microseconds(1'714'559'415'000'001)),
                        DateTime(microseconds(0))}) {
    auto text = IsoDateTime::format(time);
    EXPECT_EQ(IsoDateTime::parse(text), time) << text;
  }
}

// One rule for the dates the screens show: zone-less timestamps are UTC and
// are shown in the local day; dates alone stay the day they name.
TEST_F(IsoDateTimeTest, ScreenDatesReadZonelessTimesAsUtcAndKeepDatesAlone) {
  // The field asWritten expects the date as it stands in the text, with no zone conversion, so it
  // can differ from day.
  struct Case {
    const char* zone;
    const char* text;
    const char* day;
    const char* dayMonthTime;
    const char* dayTime;
    const char* shortDay;
    const char* asWritten;
  };
  // Unlike IsoDateTime::parse, these functions take a time without an offset as UTC. In BRT3,
  // 2024-03-01T02:00:00.250 moves back three hours to 29/02/2024 23:00:00, while its written day
  // stays 01/03/2024. A date alone yields no time part, even from dayMonthTime and dayTime.
  const std::vector<Case> cases = {
      // Three hours behind UTC: a certification at 23:30 UTC stays on its
      // day where it is written, and is the evening of that day locally.
      {"BRT3", "2024-03-05T23:30:00Z", "05/03/2024", "05/03 20:30", "05/03/2024 20:30:00", "5/3/2024", "05/03/2024"},
      {"BRT3", "2024-03-05T23:30:00", "05/03/2024", "05/03 20:30", "05/03/2024 20:30:00", "5/3/2024", "05/03/2024"},
      {"BRT3", "2024-03-01T02:00:00.250", "29/02/2024", "29/02 23:00", "29/02/2024 23:00:00", "29/2/2024",
       "01/03/2024"},
      {"BRT3", "2024-03-05T10:00:00+02:00", "05/03/2024", "05/03 05:00", "05/03/2024 05:00:00", "5/3/2024",
       "05/03/2024"},
      {"BRT3", "2025-03-07", "07/03/2025", "07/03", "07/03/2025", "7/3/2025", "07/03/2025"},
      // One hour ahead of UTC.
      {"CET-1", "2024-12-31T23:30:00", "01/01/2025", "01/01 00:30", "01/01/2025 00:30:00", "1/1/2025", "31/12/2024"},
      {"CET-1", "2024-12-31T23:30:00Z", "01/01/2025", "01/01 00:30", "01/01/2025 00:30:00", "1/1/2025", "31/12/2024"},
      {"CET-1", "2025-03-07", "07/03/2025", "07/03", "07/03/2025", "7/3/2025", "07/03/2025"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.text);
    // Replaces the zone chosen by SetUp for this case; TearDown still restores the value saved
    // before the test.
    setenv("TZ", c.zone, 1);
    tzset();
    EXPECT_EQ(DateText::day(c.text), c.day);
    EXPECT_EQ(DateText::dayMonthTime(c.text), c.dayMonthTime);
    EXPECT_EQ(DateText::dayTime(c.text), c.dayTime);
    EXPECT_EQ(DateText::shortDay(c.text), c.shortDay);
    EXPECT_EQ(DateText::dayAsWritten(c.text), c.asWritten);
  }
  // The day-first form that the screens show is not accepted as input, and a well-formed text with
  // an impossible day gives no value.
  for (const char* text : {"", "yesterday", "31/12/2024", "2024-02-30T10:00:00Z"}) {
    EXPECT_FALSE(DateText::day(text)) << text;
    EXPECT_FALSE(DateText::dayMonthTime(text)) << text;
  }
}

}  // namespace
}  // namespace quorlen::app
